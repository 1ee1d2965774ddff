/*
 * Runs a test's world over temporary data and save folders. The constructor fills only the config;
 * the first `world()` call builds from it, so config edits come earlier. The world is destroyed
 * before its folders.
 */
#include "tests/support/test_world.h"

#include <fstream>
#include <random>

#include "engine/core/trace.h"
#include "engine/data/scene_builder.h"

namespace test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device rd;
    for (;;) {
        path_ = fs::temp_directory_path() / ("ghost-test-" + std::to_string(rd()));
        // False means the folder already exists, so another number is drawn; other errors throw.
        if (fs::create_directory(path_)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // Taking an error code keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
}

void TempDir::Write(const std::string& relative, const std::string& text) const {
    fs::path p = path_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << text;
}

WorldTest::WorldTest() {
    config_.dataRoot = data_.str();
    config_.persistentRoot = save_.str();
    config_.logToStderr = false;
    config_.randomSeed = 1;
    config_.sceneBuilder = engine::MakeSceneBuilder;
}

engine::World& WorldTest::world() {
    if (!world_) world_ = std::make_unique<engine::World>(config_);
    return *world_;
}

void WorldTest::LoadScene(const std::string& objectsJson, const std::string& name) {
    // The text is spliced in unchecked, so pass a whole list: `[]` gives `"objects": []`.
    WriteData("scenes/" + name + ".json",
              R"({"format": 1, "type": "Scene", "objects": )" + objectsJson + "}");
    world().LoadSceneNow(name);
}

std::vector<std::string> WorldTest::LogMessages() {
    std::vector<std::string> out;
    for (auto& r : world().trace().OfKind("log")) out.push_back(r["text"].get<std::string>());
    return out;
}

}  // namespace test
