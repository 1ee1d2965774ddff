// The scripted input format: what it accepts and how it refuses the rest.

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/world.h"
#include "engine/input/input_script.h"

namespace {

using engine::InputScriptPlayer;
using engine::InputStep;
using engine::ParseInputSteps;
using engine::ReadInputStepsFile;

// Eight lines of text give six steps: the comment and the blank line yield none, yet they still
// count towards the line numbers. The carriage return at the end of one line and the spaces round
// the last step must not disturb the parsed values.
TEST(InputScript, ReadsEveryStepKind) {
    const auto steps = ParseInputSteps(
        "# a comment\n"
        "0.5 down 540 400\r\n"
        "\n"
        "0.75 move 600.5 410\n"
        "2 up\n"
        "2 key U\n"
        "3 hide\n"
        "  5   show  ",
        "script");
    // Stops the test on a wrong count, because the checks below index the list up to steps[5].
    ASSERT_EQ(steps.size(), 6u);
    EXPECT_EQ(steps[0].kind, InputStep::Kind::Down);
    EXPECT_DOUBLE_EQ(steps[0].time, 0.5);
    EXPECT_FLOAT_EQ(steps[0].position.x, 540);
    EXPECT_EQ(steps[0].line, 2);
    EXPECT_EQ(steps[1].kind, InputStep::Kind::Move);
    EXPECT_FLOAT_EQ(steps[1].position.x, 600.5f);
    EXPECT_EQ(steps[2].kind, InputStep::Kind::Up);
    EXPECT_EQ(steps[3].key, "U");
    EXPECT_EQ(steps[4].kind, InputStep::Kind::Hide);
    EXPECT_EQ(steps[5].kind, InputStep::Kind::Show);
    EXPECT_EQ(steps[5].line, 8);
}

TEST(InputScript, RefusesBadLinesNamingTheLine) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // 1e300 and -1e39 are finite as doubles but too large for a float, whose limit is about
    // 3.4e38, so as coordinates they are refused with another message than 'inf'.
    const Case cases[] = {
        {"1 jump", "script:1: unknown step 'jump'"},
        {"x down 1 2", "script:1: time 'x' is not a finite number"},
        {"nan down 1 2", "script:1: time 'nan' is not a finite number"},
        {"1e999 down 1 2", "script:1: time '1e999' is not a finite number"},
        {"-1 up", "script:1: a time cannot be negative"},
        {"1 down 1 2\n0.5 up", "script:2: time 0.5 comes before"},
        {"1 down 1", "script:1: expected 'T down X Y'"},
        {"1 down 1 2 3", "script:1: expected 'T down X Y'"},
        {"1 down 1 inf", "script:1: Y 'inf' is not a finite number"},
        {"1 down 1 2\n2 down 3 4", "script:2: down while the finger is already down"},
        {"1 move 1 2", "script:1: move while the finger is up"},
        {"1 up", "script:1: up while the finger is already up"},
        {"1 key", "script:1: expected 'T key K'"},
        {"1 key ../x", "script:1: key name '../x' must be letters and digits"},
        {"1 hide\n2 hide", "script:2: hide while the game is already hidden"},
        {"1 show", "script:1: show while the game is not hidden"},
        {"1", "script:1: a time needs a step"},
        {"1 up extra", "script:1: expected 'T up'"},
        {"1e300 key U", "script:1: time '1e300' is beyond the longest run"},
        {"1 down 1e300 2", "script:1: X '1e300' is out of range"},
        {"1 down 2 -1e39", "script:1: Y '-1e39' is out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseInputSteps(c.text, "script");
            // Reached when nothing was thrown. The failure is recorded without leaving the loop,
            // so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

// Frames count from 1, and frame N starts at (N - 1) * dt. At 60 frames a second 0.5 s is 30
// frames in, which is the start of frame 31; 0.51 s is 30.6 frames in and waits for the next
// start, frame 32.
TEST(InputScript, AStepAppliesInTheFirstFrameThatStartsAtItsTime) {
    const float dt = 1.0f / 60.0f;
    EXPECT_EQ(InputScriptPlayer::FrameOf(0, dt), 1u);
    EXPECT_EQ(InputScriptPlayer::FrameOf(0.5, dt), 31u);
    EXPECT_EQ(InputScriptPlayer::FrameOf(0.51, dt), 32u);
    EXPECT_EQ(InputScriptPlayer::FrameOf(1, 0.5f), 3u);
    // A time beyond any run is a frame that never comes, not an overflow.
    EXPECT_EQ(InputScriptPlayer::FrameOf(1e80, dt), std::numeric_limits<uint64_t>::max());
}

TEST(InputScript, HideAndShowGoToTheFrontEndAtTheirFrames) {
    std::vector<std::pair<uint64_t, bool>> calls;
    // The callback captures this by reference and the loop below counts with it, so each call is
    // recorded with the frame then being prepared.
    uint64_t frame = 0;
    InputScriptPlayer player(ParseInputSteps("1 hide\n3 show", "script"), 1.0f,
                             [&](engine::World&, bool shown) { calls.emplace_back(frame, shown); });
    engine::World world;
    for (frame = 1; frame <= 5; ++frame) player.BeforeFrame(world, frame);
    // At one second a frame, the step at 1 s falls in frame 2 and the one at 3 s in frame 4. The
    // other frames must call nothing.
    const std::vector<std::pair<uint64_t, bool>> expected = {{2, false}, {4, true}};
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(player.finished());
}

// An unreadable file raises the same exception type as a bad line, with the path in its message.
TEST(InputScript, AMissingFileIsAClearError) {
    try {
        ReadInputStepsFile("/nonexistent/steps.txt");
        ADD_FAILURE() << "read";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/steps.txt"), std::string::npos);
    }
}

}  // namespace
