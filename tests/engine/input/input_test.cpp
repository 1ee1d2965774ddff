/*
 * Checks what a game sees of pointer and key input from frame to frame. Events are queued, by a
 * script player or directly, and running a frame turns them into the state that the checks read.
 * Queueing therefore has to come before the frame that should see it.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/input/input.h"
#include "engine/input/input_script.h"
#include "tests/support/test_world.h"

namespace {

using engine::InputEvent;
using engine::Vector2;

class InputTest : public test::WorldTest {};

TEST_F(InputTest, ScriptPlaysAtItsFramesAndStateLastsUntilTheNextChange) {
    auto& input = world().Service<engine::Input>();
    // At one frame a second, a step at T seconds applies in frame T + 1.
    engine::InputScriptPlayer script(
        engine::ParseInputSteps("1 down 100 200\n2 key W\n3 move 150 200\n5 move 160 210\n5 up",
                                "test"),
        1.0f);
    struct Expect {
        bool held, pressed, released, keyW;
        Vector2 position;
    };
    // The steps at 1, 2, 3 and 5 s land in frames 2, 3, 4 and 6. Frame 5 has no step and keeps the
    // held pointer and its position, while the press, the release and the key each last a single
    // frame.
    const Expect frames[] = {
        {false, false, false, false, {0, 0}},     {true, true, false, false, {100, 200}},
        {true, false, false, true, {100, 200}},   {true, false, false, false, {150, 200}},
        {true, false, false, false, {150, 200}},  {false, false, true, false, {160, 210}},
        {false, false, false, false, {160, 210}},
    };
    for (size_t i = 0; i < std::size(frames); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        script.BeforeFrame(world(), i + 1);
        Frames(1);
        const Expect& e = frames[i];
        EXPECT_EQ(input.pointerHeld(), e.held);
        EXPECT_EQ(input.pointerPressedThisFrame(), e.pressed);
        EXPECT_EQ(input.pointerReleasedThisFrame(), e.released);
        EXPECT_EQ(input.KeyPressedThisFrame("W"), e.keyW);
        EXPECT_EQ(input.pointerPosition(), e.position);
    }
    EXPECT_TRUE(script.finished());
}

TEST_F(InputTest, PressAndReleaseInOneFrameAreBothSeen) {
    auto& input = world().Service<engine::Input>();
    // All three are queued before one frame runs, so the press must still be seen although the
    // pointer ends that frame up.
    input.QueuePress({1, 1});
    input.QueueRelease({2, 2});
    input.QueueRelease({3, 3});  // a second release only moves the pointer
    Frames(1);
    EXPECT_TRUE(input.pointerPressedThisFrame());
    EXPECT_TRUE(input.pointerReleasedThisFrame());
    EXPECT_FALSE(input.pointerHeld());
    EXPECT_EQ(input.pointerPosition(), Vector2(3, 3));
}

}  // namespace
