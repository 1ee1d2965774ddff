// The shipped level data: every file loads, the game starts from the loader scene, and every
// level of both level lists builds, all without a single error or warning.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/headless_runner.h"
#include "engine/core/trace.h"
#include "engine/core/world.h"
#include "engine/data/asset_database.h"
#include "engine/data/object_template.h"
#include "game/framework/controller_hub.h"
#include "game/progress/level_controller.h"
#include "tests/game/content/shipped_data_test.h"

namespace {

namespace fs = std::filesystem;

// A world over a copy of the shipped data.
class ContentTest : public test::ShippedDataTest {
protected:
    // Warnings and errors logged so far.
    std::vector<std::string> Complaints() {
        // Built from the trace of the current world, so it covers only what that world has logged.
        std::vector<std::string> out;
        for (const auto& r : world().trace().OfKind("log")) {
            const std::string level = r.value("level", "");
            const std::string text = r.value("text", "");
            // Anything but "info" counts, so a record with no level at all is reported too, as ":
            // text".
            if (level == "info") continue;
            out.push_back(level + ": " + text);
        }
        return out;
    }

    // "levels/Level01" etc., from the game scene's level controller, main list then repeats.
    static std::vector<std::string> LevelAssets(const std::string& list) {
        // Read straight from the shipped file, not through the world under test, so the expected
        // list does not depend on the code being checked.
        std::ifstream in(fs::path(GHOST_DATA_DIR) / "scenes" / "Game Scene.json");
        const nlohmann::json scene = nlohmann::json::parse(in);
        for (const auto& object : scene["objects"])
            for (const auto& c : object.value("components", nlohmann::json::array()))
                if (c.value("type", "") == "BaseLevelController") {
                    // The first controller found decides. `c` is const, so indexing cannot add a
                    // missing key: `list` has to name one that is there.
                    std::vector<std::string> out;
                    // A reference has one character in front of the asset path; without it the
                    // string compares equal to the path() of the loaded content. An empty
                    // reference would throw here.
                    for (const auto& ref : c[list]) out.push_back(ref.get<std::string>().substr(1));
                    return out;
                }
        // With no controller in the scene the list is empty, which the caller's ASSERT_FALSE turns
        // into a failure.
        return {};
    }
};

TEST_F(ContentTest, EveryDataFileLoads) {
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(GHOST_DATA_DIR)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
        // The asset name is the path below the data folder, without extension and with forward
        // slashes on every platform: levels/Level01.json gives "levels/Level01".
        const std::string relative =
            fs::relative(entry.path(), GHOST_DATA_DIR).replace_extension().generic_string();
        std::ifstream in(entry.path());
        // Malformed JSON throws here, so scene files have their syntax checked too although they
        // are skipped below.
        const nlohmann::json doc = nlohmann::json::parse(in);
        const std::string type = doc.value("type", "");
        SCOPED_TRACE(relative);
        ++files;
        if (type == "Scene") continue;  // loaded below, with the game running
        EXPECT_NO_THROW(world().assets().LoadAny(relative));
    }
    // A wrong or empty data folder would otherwise pass with nothing loaded.
    EXPECT_GT(files, 20);
    // Catches loads that log a problem instead of throwing; comparing with an empty list makes a
    // failure print the messages.
    EXPECT_EQ(Complaints(), std::vector<std::string>{});
}

TEST_F(ContentTest, TheLoaderStartsTheGameScene) {
    world().LoadSceneNow("Loader");
    Frames(120);
    EXPECT_EQ(world().sceneName(), "Game Scene");
    EXPECT_EQ(Complaints(), std::vector<std::string>{});
    EXPECT_NO_THROW(ControllerHub::Get<BaseLevelController>());
}

TEST_F(ContentTest, EveryLevelBuilds) {
    const std::vector<std::string> main = LevelAssets("allLevels");
    const std::vector<std::string> repeat = LevelAssets("levelsToRepeatAfterCompletion");
    ASSERT_FALSE(main.empty());
    ASSERT_FALSE(repeat.empty());
    struct Case {
        int number;
        // Position within its own list, while `number` runs on across both.
        int index;
        std::string asset;
    };
    std::vector<Case> cases;
    for (size_t i = 0; i < main.size(); ++i)
        cases.push_back({static_cast<int>(i) + 1, static_cast<int>(i), main[i]});
    // With 20 main levels the first repeat is number 21, index 0. Level 1 has index 0 as well, so
    // the number is all that tells the two apart in the save.
    for (size_t i = 0; i < repeat.size(); ++i)
        cases.push_back({static_cast<int>(main.size() + i) + 1, static_cast<int>(i), repeat[i]});
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.number) + " (" + c.asset + ")");
        // The previous level's world goes first, so the one that reads this save starts fresh and
        // its log holds this level's complaints alone.
        world_.reset();
        save_.Write("level.dat", "{\"currentLevelIndex\":" + std::to_string(c.index) +
                                     ",\"currentLevelNo\":" + std::to_string(c.number) +
                                     ",\"levelIndicesToRepeat\":[]}");
        world().LoadSceneNow("Game Scene");
        Frames(240);
        const BaseLevelController& levels = ControllerHub::Get<BaseLevelController>();
        // Stops the whole test, since the next line dereferences the content.
        ASSERT_NE(levels.currentLevelContent.get(), nullptr);
        EXPECT_EQ(levels.currentLevelContent->path(), c.asset);
        EXPECT_EQ(Complaints(), std::vector<std::string>{});
    }
}

}  // namespace
