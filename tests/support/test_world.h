#pragma once

// Shared test fixture: a quiet world over a temporary data folder and save folder, with helpers
// to write level data files from JSON text.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/core/world.h"

namespace test {

// A fresh temporary folder, removed when the fixture goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    // Writes `text` to `relative` inside the folder, making parent folders.
    void Write(const std::string& relative, const std::string& text) const;

private:
    std::filesystem::path path_;
};

class WorldTest : public ::testing::Test {
protected:
    WorldTest();
    // Creates the world on first use, so a test can write data before.
    engine::World& world();
    // Writes a data file under the world's data root ("scenes/Test.json" etc.).
    void WriteData(const std::string& relative, const std::string& json) {
        data_.Write(relative, json);
    }
    // Writes "scenes/<name>.json" holding `objects` (a JSON list) and loads it now.
    void LoadScene(const std::string& objectsJson, const std::string& name = "Test");
    // Steps frames at 60 frames a second.
    void Frames(int n) { world().RunFrames(n); }
    // Log lines written so far, one message each.
    std::vector<std::string> LogMessages();

    TempDir data_;
    TempDir save_;
    engine::WorldConfig config_;
    std::unique_ptr<engine::World> world_;
};

}  // namespace test
