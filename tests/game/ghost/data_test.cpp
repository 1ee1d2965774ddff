/*
 * Checks which values in the ghost level's data stop it from loading and which odd ones it must
 * accept. The tests edit the fixture's own copy of the data as text, write it back and only then
 * load the scene, because the edit has no effect on a level that is already built. The last test
 * loads good data and adds a faulty object to the running level instead.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <utility>

#include "engine/core/error.h"
#include "tests/game/ghost/ghost_fixture.h"

namespace ghosttest {
namespace {

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct BadData {
    const char* name;
    const char* file;  // under the test data
    const char* from;
    const char* to;
    const char* expected;  // in the error
    // An optional second replacement in the same file, for faults that need two edits; null means
    // there is none.
    const char* from2 = nullptr;
    const char* to2 = nullptr;
};

class GhostDataTest : public GhostTest, public ::testing::WithParamInterface<BadData> {};

TEST_P(GhostDataTest, RefusedWhenTheLevelLoads) {
    // Without this, the fixture's TearDown would fail the test for any log line above "info".
    expectErrors_ = true;
    const BadData& c = GetParam();
    std::string text = ReadFile(data_.path() / c.file);
    const size_t at = text.find(c.from);
    // Stops here when the data no longer has the text, since the unedited level would load and
    // hide the real cause.
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, std::string(c.from).size(), c.to);
    // The search runs over the text as already edited. EffectOnTheGhostItself needs both steps:
    // the first adds a particle system to the ghost's own object, the second points the ghost's
    // particleSystem field at it.
    if (c.from2) {
        const size_t at2 = text.find(c.from2);
        ASSERT_NE(at2, std::string::npos) << c.from2;
        text.replace(at2, std::string(c.from2).size(), c.to2);
    }
    WriteData(c.file, text);
    try {
        world().LoadSceneNow("Ghost");
        FAIL() << "loaded";
    } catch (const engine::DataError& e) {
        // The error must contain the expected field name, so a load refused for some other reason
        // doesn't pass.
        EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Fields, GhostDataTest,
    ::testing::Values(
        BadData{"PossesTimeZero", "scenes/Ghost.json", R"("possesTime": 6)", R"("possesTime": 0)",
                "possesTime"},
        BadData{"GhostLayerOutOfRange", "templates/GhostLevel.json", R"("ghostLayer": 3)",
                R"("ghostLayer": 40)", "ghostLayer"},
        BadData{
            "EffectOnTheGhostItself", "templates/GhostLevel.json",
            R"({"type": "GhostBehaviour", "id": "ghost",)",
            R"({"type": "ParticleSystem", "id": "ownEffect"}, {"type": "GhostBehaviour", "id": "ghost",)",
            "particleSystem", R"("particleSystem": "effect")", R"("particleSystem": "ownEffect")"},
        BadData{"NegativeDollDelay", "templates/GhostLevel.json", R"("hip": "speakerHip"})",
                R"("hip": "speakerHip", "dollDelay": -1})", "dollDelay"},
        BadData{"NegativeCamSpeed", "scenes/Ghost.json", R"("ghostCam": "ghostCam"})",
                R"("ghostCam": "ghostCam", "camSpeed": -2})", "camSpeed"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only values that would break the game are refused: a negative speed walks the ghost backwards
// and a negative person timer has run out as soon as it starts.
TEST_F(GhostTest, NegativeSpeedAndPersonTimerLoadAndPlay) {
    std::string text = ReadFile(data_.path() / "scenes/Ghost.json");
    for (auto [from, to] :
         {std::pair{R"("playerMovementSpeed": 3)", R"("playerMovementSpeed": -3)"},
          std::pair{R"("possesTime": 6)", R"("possesTime": -1)"}})
        text.replace(text.find(from), std::string(from).size(), to);
    WriteData("scenes/Ghost.json", text);
    StartLevel();
    GhostBehaviour& g = ghost();
    EXPECT_FLOAT_EQ(g.speed, -3);
    g.transform().SetPosition({0, 0, -10});
    // Turned by 90 degrees the ghost faces +x, so walking backwards lowers x.
    g.Rotate(90);
    for (int i = 0; i < 30; ++i) {
        g.MoveWithTouch();
        Frames(1);
    }
    // 30 frames of 1/60 s at speed -3 give -1.5.
    EXPECT_NEAR(g.transform().position().x, -30 * 3.0f / 60, 1e-3);

    Possess("Ann");
    // A time of -1 is already over when it starts, so two frames are enough for the ghost to be
    // itself again, with the person's timer image empty.
    Frames(2);
    EXPECT_TRUE(g.InGhostForm());
    EXPECT_FLOAT_EQ(Fill("Ann"), 0);
}

TEST_F(GhostTest, PossesableWithoutItsComponentIsReportedOnContact) {
    expectErrors_ = true;
    StartLevel();
    engine::GameObject& stranger = world().CreateObject("Stranger");
    // The tag marks the object as a person to the ghost, but no PossesableBehaviour is added to go
    // with it.
    stranger.SetTag("Possesable");
    stranger.transform().SetPosition({-20, 0, -20});
    auto& c = stranger.AddComponent<engine::SphereCollider>();
    c.SetRadius(0.5f);
    // One unit short of the stranger's centre, which brings the ghost into contact with its
    // collider of radius 0.5.
    PlaceGhost({-20, 0, -21});
    Frames(2);
    EXPECT_FALSE(ghost().HasCandidate());
    bool reported = false;
    // A single log line has to name both the object and the component it lacks; two lines with one
    // name each don't count.
    for (const std::string& line : LogMessages())
        if (line.find("Stranger") != std::string::npos &&
            line.find("PossesableBehaviour") != std::string::npos)
            reported = true;
    EXPECT_TRUE(reported);
}

}  // namespace
}  // namespace ghosttest
