#include <gtest/gtest.h>

#include <string>

#include "engine/input/input.h"
#include "tests/support/test_world.h"

namespace {

using engine::InputEvent;
using engine::Vector2;

TEST(InputScript, ParsesEventsAndSkipsBlankLines) {
    const auto script = engine::ParseInputScript(
        "{\"frame\": 2, \"press\": [10, 20]}\r\n\n"
        "  \n{\"frame\": 2, \"key\": \"W\"}\n{\"frame\": 5, \"drag\": [15.5, 20]}\n"
        "{\"release\": [16, 21], \"frame\": 9}",
        "run.jsonl");
    ASSERT_EQ(script.size(), 4u);
    EXPECT_EQ(script[0].frame, 2u);
    EXPECT_EQ(script[0].event.kind, InputEvent::Kind::Press);
    EXPECT_EQ(script[0].event.position, Vector2(10, 20));
    EXPECT_EQ(script[1].event.key, "W");
    EXPECT_EQ(script[2].event.position, Vector2(15.5f, 20));
    EXPECT_EQ(script[3].event.kind, InputEvent::Kind::Release);
    EXPECT_EQ(script[3].frame, 9u);
}

TEST(InputScript, FaultsNameTheLineAndWhatIsWrong) {
    const std::pair<const char*, const char*> cases[] = {
        {"{\"frame\": 1, \"press\": [0, 0]}\n{\"frame\": 2, \"drag\": [1, 1]\n",
         "line 2: not valid JSON"},
        {"[1, 2]", "line 1: each line must be a JSON object"},
        {"{\"press\": [0, 0]}", "missing \"frame\""},
        {"{\"frame\": 0, \"press\": [0, 0]}", "frames start at 1"},
        {"{\"frame\": -3, \"press\": [0, 0]}", "frames start at 1"},
        {"{\"frame\": 1.5, \"press\": [0, 0]}", "whole number"},
        {"{\"frame\": \"1\", \"press\": [0, 0]}", "whole number"},
        {"{\"frame\": 4, \"key\": \"W\"}\n{\"frame\": 3, \"key\": \"U\"}",
         "line 2: frame 3 comes after frame 4"},
        {"{\"frame\": 1, \"drag\": [0, 0]}", "drag while the pointer is up"},
        {"{\"frame\": 1, \"release\": [0, 0]}", "release while the pointer is up"},
        {"{\"frame\": 1, \"press\": [0, 0]}\n{\"frame\": 1, \"press\": [0, 0]}",
         "line 2: press while"},
        {"{\"frame\": 1, \"tap\": [0, 0]}", "unknown key \"tap\""},
        {"{\"frame\": 1, \"press\": [0, 0], \"key\": \"W\"}", "exactly one of"},
        {"{\"frame\": 1}", "exactly one of"},
        {"{\"frame\": 1, \"key\": \"\"}", "the name of a key"},
        {"{\"frame\": 1, \"key\": 7}", "the name of a key"},
        {"{\"frame\": 1, \"press\": [0]}", "[x, y]"},
        {"{\"frame\": 1, \"press\": [\"a\", 0]}", "[x, y]"},
        {"{\"frame\": 1, \"press\": [1e30, 0]}", "out of range"},
        {"{\"frame\": 1, \"press\": [1e400, 0]}", "not valid JSON"},
    };
    for (auto [text, expected] : cases) {
        SCOPED_TRACE(text);
        try {
            engine::ParseInputScript(text, "run.jsonl");
            ADD_FAILURE() << "parsed";
        } catch (const engine::DataError& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find("run.jsonl"), std::string::npos) << m;
            EXPECT_NE(m.find(expected), std::string::npos) << m;
        }
    }
    EXPECT_THROW(engine::ReadInputScriptFile("/nonexistent/run.jsonl"), engine::DataError);
}

class InputTest : public test::WorldTest {};

TEST_F(InputTest, ScriptPlaysAtItsFramesAndStateLastsUntilTheNextChange) {
    auto& input = world().Service<engine::Input>();
    input.SetScript(engine::ParseInputScript(
        "{\"frame\": 2, \"press\": [100, 200]}\n{\"frame\": 3, \"key\": \"W\"}\n"
        "{\"frame\": 4, \"drag\": [150, 200]}\n{\"frame\": 6, \"release\": [160, 210]}",
        "test"));
    struct Expect {
        bool held, pressed, released, keyW;
        Vector2 position;
    };
    const Expect frames[] = {
        {false, false, false, false, {0, 0}},     {true, true, false, false, {100, 200}},
        {true, false, false, true, {100, 200}},   {true, false, false, false, {150, 200}},
        {true, false, false, false, {150, 200}},  {false, false, true, false, {160, 210}},
        {false, false, false, false, {160, 210}},
    };
    for (size_t i = 0; i < std::size(frames); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        Frames(1);
        const Expect& e = frames[i];
        EXPECT_EQ(input.pointerHeld(), e.held);
        EXPECT_EQ(input.pointerPressedThisFrame(), e.pressed);
        EXPECT_EQ(input.pointerReleasedThisFrame(), e.released);
        EXPECT_EQ(input.KeyPressedThisFrame("W"), e.keyW);
        EXPECT_EQ(input.pointerPosition(), e.position);
    }
    EXPECT_TRUE(input.scriptFinished());
}

TEST_F(InputTest, PressAndReleaseInOneFrameAreBothSeen) {
    auto& input = world().Service<engine::Input>();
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
