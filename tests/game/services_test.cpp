/*
 * Runs the haptic, analytics and demo-level components inside a test world and checks what they
 * leave behind. The haptic tests read back pulses with their frame numbers, the analytics tests
 * load a small importer scene and compare the order of trace records, and the demo test steps
 * through a short level list. Preferences and data files are put in place before the step that
 * reads them, and frames are then run, because patterns, service start-up and object removal need
 * them to take effect.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/analytics/social_app_events.h"
#include "engine/core/world.h"
#include "engine/platform/preferences.h"
#include "game/analytics/facebook_init.h"
#include "game/haptics/haptic_manager.h"
#include "game/progress/demo_level_controller.h"
#include "tests/game/game_test.h"

using ::testing::ElementsAre;
using Pulse = std::pair<std::string, uint64_t>;

namespace gametest {
namespace {

TEST_F(GameTest, HapticPatternsPlayTheirPulsesWhileThePreferenceAllows) {
    struct Case {
        int stored;  // -1: key missing
        bool on;
    };
    // A missing key counts as on, but of the stored values here just 1 does: 2 reads as off, like
    // 0. A plain non-zero test would fail the last case.
    for (const Case& c : {Case{-1, true}, Case{1, true}, Case{0, false}, Case{2, false}}) {
        SCOPED_TRACE(c.stored);
        // Dropping the world gives each case an empty trace; otherwise pulses from the case before
        // would enter the comparison.
        world_.reset();
        world();
        if (c.stored >= 0) world().preferences().SetInt("HapticEnabled", c.stored);
        HapticManager& haptics = HapticManager::Instance();
        EXPECT_EQ(haptics.IsHapticEnabled(), c.on);
        // The 2 is a pulse count, while 0.25f acts as a length in seconds: pulses at 0, 0.1 and
        // 0.2 s fit into it, which at 60 frames a second means frames 0, 6 and 12. A count of 0
        // gives no pulse at all.
        haptics.PlayCoroutineHaptic(HapticKind::Success, 2, 0.1f);      // frames 0 and 6
        haptics.PlayCoroutineHaptic(HapticKind::Warning, 0.25f, 0.1f);  // 0, 6, 12
        haptics.PlayCoroutineHaptic(HapticKind::Selection, 1, 0.0f);
        haptics.PlayCoroutineHaptic(HapticKind::Failure, 0, 0.1f);
        Frames(30);
        // Pulses that share a frame keep the order of the calls, so Success comes before Warning
        // in frames 0 and 6.
        if (c.on)
            EXPECT_THAT(Pulses(), ElementsAre(Pulse{"Success", 0}, Pulse{"Warning", 0},
                                              Pulse{"Selection", 0}, Pulse{"Success", 6},
                                              Pulse{"Warning", 6}, Pulse{"Warning", 12}));
        else
            EXPECT_THAT(Pulses(), ElementsAre());
    }
}

TEST_F(GameTest, SwitchingThePreferenceAffectsTheRestOfAPattern) {
    world();
    HapticManager::Instance().PlayCoroutineHaptic(HapticKind::HeavyImpact, 3, 0.1f);
    Frames(3);
    // This falls between the first pulse and the second, due in frame 6. The preference is
    // honoured pulse by pulse, so those due in frames 6 and 12 are dropped.
    world().preferences().SetInt("HapticEnabled", 0);
    Frames(30);
    EXPECT_THAT(Pulses(), ElementsAre(Pulse{"HeavyImpact", 0}));
}

TEST_F(GameTest, HapticManagerIsMadeOnDemandAndADuplicateRemovesItself) {
    world();
    HapticManager& first = HapticManager::Instance();
    EXPECT_EQ(first.gameObject().name(), "HapticManager");
    EXPECT_EQ(&HapticManager::Instance(), &first);
    engine::GameObject& second = world().CreateObject("Second");
    second.AddComponent<HapticManager>();
    // The duplicate takes its whole game object with it once a frame has run, so the reference
    // `second` must not be used after this.
    Frames(1);
    EXPECT_EQ(world().FindByName("Second"), nullptr);
    EXPECT_EQ(&HapticManager::Instance(), &first);
}

class Analytics : public GameTest {
protected:
    void LoadImporter(const std::string& token, bool agentInScene = false) {
        std::string agent =
            agentInScene ? R"(, {"name": "Agent", "components": [{"type": "PlayAnalyticsAgent",
                                 "gameKey": "k", "secretKey": "s", "build": "scene"}]})"
                         : "";
        // The token is pasted into the JSON as it stands, so it must not contain quotes or
        // backslashes.
        LoadScene(R"([{"name": "Importer", "components": [{"type": "AnalyticsImporter",
            "analyticsTemplate": "@templates/Analytics", "_androidToken": ")" +
                  token + R"(", "_iosToken": "ios"}]})" + agent + "]");
    }
    // (service, event) of every analytics record so far.
    std::vector<std::string> Steps() {
        std::vector<std::string> out;
        for (auto& r : world().trace().OfKind("analytics"))
            out.push_back(r["service"].get<std::string>() + " " + r["event"].get<std::string>());
        return out;
    }
};

TEST_F(Analytics, ThreeServicesStartInOrderOnTheFirstFrame) {
    LoadImporter("app-token-1");
    // Loading the scene starts no service yet; the records appear once frames run.
    EXPECT_THAT(Steps(), ElementsAre());
    Frames(3);
    auto steps = Steps();
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps[0], "attribution start");
    EXPECT_EQ(steps[1], "social initialiseRequested");
    EXPECT_EQ(steps[2], "play initialise");
    EXPECT_THAT(steps, testing::Contains("social activateApp"));
    EXPECT_TRUE(world().FindByName("InstallAttribution")->survivesSceneLoads());
    EXPECT_TRUE(world().FindByName("FacebookInit")->survivesSceneLoads());
    EXPECT_NE(world().FindByName("Game Analytics"), nullptr);
    for (const std::string& line : LogMessages())
        EXPECT_EQ(line.find("app-token-1"), std::string::npos) << line;
}

TEST_F(Analytics, EmptyTokenSkipsOnlyInstallAttribution) {
    LoadImporter("", true);
    Frames(3);
    auto steps = Steps();
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps[0], "social initialiseRequested");
    EXPECT_EQ(steps[1], "play initialise");
    EXPECT_EQ(world().FindByName("InstallAttribution"), nullptr);
    EXPECT_EQ(world().FindByName("Game Analytics"), nullptr);  // the scene's agent serves
}

TEST_F(Analytics, HidingTheGameStopsTheClockAndShowingItRunsAtNormalSpeed) {
    LoadImporter("t");
    Frames(2);
    // Half speed beforehand tells two behaviours apart: showing the game sets the scale to 1 and
    // does not bring back the 0.5.
    world().time().timeScale = 0.5f;
    auto& sdk = world().Service<engine::SocialAppEvents>();
    // The argument says whether the game is shown, so false hides it.
    sdk.RaiseHideGame(false);
    EXPECT_EQ(world().time().timeScale, 0.0f);
    const double clock = world().time().time;
    Frames(5);
    EXPECT_EQ(world().time().time, clock);
    sdk.RaiseHideGame(true);
    EXPECT_EQ(world().time().timeScale, 1.0f);
}

TEST_F(Analytics, FailedSocialInitialisationIsLogged) {
    // This must come before the scene loads, so that the social service finds its data gone when
    // it initialises.
    std::filesystem::remove(data_.path() / "analytics/SocialAppEvents.json");
    LoadImporter("t");
    Frames(3);
    EXPECT_THAT(LogMessages(), testing::Contains(FacebookInit::kInitFailedMessage));
    EXPECT_THAT(Steps(), testing::Not(testing::Contains("social activateApp")));
}

TEST_F(GameTest, DemoSwitcherWrapsBothWays) {
    for (const char* name : {"A", "B", "C"})
        WriteData(
            std::string("demo/") + name + ".json",
            std::string(
                R"({"format": 1, "type": "DemoLevelData", "LevelTemplate": "@templates/Level)") +
                std::to_string(name[0] - 'A' + 1) + "\"}");
    LoadScene(R"([{"name": "Demo", "components": [{"type": "DemoLevelController", "Levels": [
        "@demo/A", "@demo/B", "@demo/C"]}]}])");
    auto& demo = *world().FindFirstComponent<DemoLevelController>();
    EXPECT_EQ(LevelOnScreen(), "Level 1");
    EXPECT_EQ(demo.instantiatedLevel()->transform().position(), engine::Vector3(1, 0, 0));
    // Stepping back from the first level wraps to the last, and the step forward then wraps to the
    // first again.
    demo._PreviousLevel();
    Frames(1);
    EXPECT_EQ(LevelOnScreen(), "Level 3");
    demo._NextLevel();
    Frames(1);
    EXPECT_EQ(LevelOnScreen(), "Level 1");
    EXPECT_EQ(LiveLevelRoots(), 1);
    // The list is now B and C. Stepping back from a level that is not in it lands on the last
    // entry, C, which is Level 3.
    demo.Levels.erase(demo.Levels.begin());  // the level shown is no longer listed
    demo._PreviousLevel();
    Frames(1);
    EXPECT_EQ(LevelOnScreen(), "Level 3");
}

}  // namespace
}  // namespace gametest
