/*
 * Checks screen rectangles, canvas scaling, pointer routing and button callback lists on scenes
 * written as JSON. Queued presses, drags and releases take effect when frames run; the element
 * that gets them runs its callback list, which calls a Recorder in the scene, and that appends to
 * gCalls. Tests then compare gCalls with the calls they expect, in order. The list is shared by
 * the whole file, so it is cleared before each test and again between taps that are checked
 * separately.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/trace.h"
#include "engine/input/input.h"
#include "engine/ui/event_system.h"
#include "engine/ui/screen.h"
#include "engine/ui/ui_elements.h"
#include "engine/ui/ui_types.h"
#include "tests/support/test_world.h"

namespace {

using engine::Vector2;

std::vector<std::string> gCalls;

// Records the calls that callback lists make.
class Recorder : public engine::Behaviour {
public:
    // The strings here are the names that "method" uses in the scene JSON, so renaming one breaks
    // the scenes below.
    static void Reflect(engine::TypeBuilder<Recorder>& t) {
        t.Operation("Note", &Recorder::Note)
            .Operation("Count", &Recorder::Count)
            .Operation("Fail", &Recorder::Fail);
    }
    void Note(std::string what) { gCalls.push_back(what); }
    void Count(int n) { gCalls.push_back("count " + std::to_string(n)); }
    void Fail() { throw engine::InvalidOperationError("refused"); }
};

// Screen 1080x1920 and a canvas of the same reference size: canvas units are pixels.
// A full-screen touch surface; a 200x100 button in the middle with a label; a cover over the
// button's right half that catches the pointer but handles nothing.
const char* kUi = R"([
  {"name": "Events", "components": [{"type": "EventSystem"}]},
  {"name": "Log", "id": "log", "components": [{"type": "Recorder"}]},
  {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [1080, 1920]}],
   "children": [
    {"name": "Surface", "components": [
      {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
      {"type": "Image", "color": [1, 1, 1, 0]},
      {"type": "TouchSurface",
       "onPress": [{"target": "log", "method": "Note", "arg": "press"}],
       "onDrag": [{"target": "log", "method": "Note", "arg": "drag"}],
       "onRelease": [{"target": "log", "method": "Note", "arg": "release"}]}]},
    {"name": "Button", "id": "button", "components": [
      {"type": "RectTransform", "sizeDelta": [200, 100]},
      {"type": "Image"},
      {"type": "Button", "onClick": [{"target": "log", "method": "Note", "arg": "click"}]}],
     "children": [{"name": "Label", "components": [
      {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0.5, 1], "sizeDelta": [0, 0]},
      {"type": "Text", "text": "GO"}]}]},
    {"name": "Cover", "components": [
      {"type": "RectTransform", "anchoredPosition": [50, 0], "sizeDelta": [100, 100]},
      {"type": "Image"}]}]}])";

class UiTest : public test::WorldTest {
protected:
    void SetUp() override {
        // Scenes name component types as strings, so both registrations come before a test loads
        // one.
        engine::RegisterUiTypes();
        engine::TypeRegistry::Global().Register<Recorder, engine::Behaviour>("Recorder");
        gCalls.clear();
    }
    engine::Input& input() { return world().Service<engine::Input>(); }
    // Null when nothing is selected. The scene needs an EventSystem, since the current one is
    // dereferenced.
    engine::GameObject* selected() {
        return engine::EventSystem::current(world())->currentSelectedGameObject();
    }
    // Press and release get a frame each, so the press is handled before the release is queued.
    void Tap(Vector2 down, Vector2 up) {
        input().QueuePress(down);
        Frames(1);
        input().QueueRelease(up);
        Frames(1);
    }
};

TEST_F(UiTest, RectanglesFollowAnchorsPivotAndCanvasScale) {
    LoadScene(kUi);
    auto* button = world().FindByName("Button")->GetComponent<engine::RectTransform>();
    // Centred: (1080 - 200) / 2 = 440 and (1920 - 100) / 2 = 910. The label's anchors span the
    // left half of the button, hence its width of 100 below.
    EXPECT_EQ(button->ScreenRect(), engine::Rect(440, 910, 200, 100));
    auto* label = world().FindByName("Label")->GetComponent<engine::RectTransform>();
    EXPECT_EQ(label->ScreenRect(), engine::Rect(440, 910, 100, 100));

    button->SetPivot({0, 0});
    button->SetAnchoredPosition({10, 20});
    EXPECT_EQ(button->anchoredPosition(), Vector2(10, 20));
    // With the pivot at its corner, the button starts at the screen centre plus the offset: 540 +
    // 10 and 960 + 20.
    EXPECT_EQ(button->ScreenRect(), engine::Rect(550, 980, 200, 100));

    // Half the pixels: the same layout at half the size.
    world().Service<engine::Screen>().SetSize(540, 960);
    // No frame runs after the resize, so the rectangle has to reflect the new size as soon as it
    // is asked for.
    EXPECT_EQ(button->ScreenRect(), engine::Rect(275, 490, 100, 50));
    // The 600-wide safe area does not fit the 540-wide screen and is refused.
    EXPECT_THROW(world().Service<engine::Screen>().SetSafeArea({0, 0, 600, 100}),
                 engine::InvalidOperationError);
}

// Canvas units per screen pixel: matched to the width, or fitted inside the screen, which on
// a screen wider than the reference matches its height.
TEST_F(UiTest, AFittedCanvasMatchesWhicheverSideKeepsTheReferenceOnTheScreen) {
    LoadScene(kUi);
    auto& canvas = *world().FindFirstComponent<engine::Canvas>();
    canvas.matchWidthOrHeight = 0;
    struct Case {
        int width, height;
        // The fitted value is the smaller of width / 1080 and height / 1920: at 1280x720 those are
        // about 1.185 and 0.375, so 0.375; at 1080x2400 they are 1 and 1.25, so 1.
        float byWidth, fitted;
    };
    for (const Case& c : {Case{540, 960, 0.5f, 0.5f}, Case{1080, 2400, 1, 1},
                          Case{1280, 720, 1280.0f / 1080, 0.375f},
                          Case{768, 1024, 768.0f / 1080, 1024.0f / 1920}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        world().Service<engine::Screen>().SetSize(c.width, c.height);
        canvas.fitInside = false;
        EXPECT_NEAR(canvas.scaleFactor(), c.byWidth, 1e-5f);
        canvas.fitInside = true;
        EXPECT_NEAR(canvas.scaleFactor(), c.fitted, 1e-5f);
    }
}

TEST_F(UiTest, PressGoesToTheTopmostElementUnderThePointer) {
    LoadScene(kUi);
    struct Case {
        const char* where;
        Vector2 down, up;
        std::vector<std::string> calls;
        const char* selection;
    };
    // The cases share one scene and the selection carries over. The second leaves Button selected,
    // so the third passes only if pressing the cover, which spans x 540 to 640, clears it. The
    // last shows that the press alone selects, while a click also needs the release on the button.
    const Case cases[] = {
        {"empty screen: the touch surface", {100, 100}, {300, 120}, {"press", "release"}, ""},
        {"button's left half, on its label", {460, 960}, {470, 950}, {"click"}, "Button"},
        {"button's right half under the cover: swallowed", {600, 960}, {600, 960}, {}, ""},
        {"released off the button: no click", {460, 960}, {100, 100}, {}, "Button"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        gCalls.clear();
        Tap(c.down, c.up);
        EXPECT_EQ(gCalls, c.calls);
        EXPECT_EQ(selected() ? selected()->name() : "", c.selection);
    }

    // A hidden button lets the press through to what lies below.
    world().FindByName("Button")->SetActive(false);
    gCalls.clear();
    // This point is left of the cover, and the label is hidden along with its parent, so the
    // surface is next below.
    Tap({460, 960}, {460, 960});
    EXPECT_EQ(gCalls, (std::vector<std::string>{"press", "release"}));
}

TEST_F(UiTest, DragReachesThePressedElementAndReleaseComesWherever) {
    LoadScene(kUi);
    input().QueuePress({100, 100});
    Frames(1);
    input().QueueDrag({450, 950});  // over the button now: still the surface's drag
    Frames(1);
    Frames(1);  // no movement, no drag
    // The release is 10 pixels away from the last drag on each axis, yet no second drag call is
    // expected: the move arrives as part of the release.
    input().QueueRelease({460, 960});
    Frames(1);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"press", "drag", "release"}));
    EXPECT_TRUE(input().pointerReleasedThisFrame());
    EXPECT_EQ(input().pointerPosition(), Vector2(460, 960));
}

TEST_F(UiTest, NoEventSystemMeansNoRoutingAndOneWarning) {
    std::string ui = kUi;
    // 23 is the length of the text cut out; the Events object stays, with an empty component list.
    ui.replace(ui.find(R"({"type": "EventSystem"})"), 23, "");
    LoadScene(ui);
    // Tapping twice shows that the warning is not repeated for each press.
    Tap({100, 100}, {100, 100});
    Tap({100, 100}, {100, 100});
    EXPECT_TRUE(gCalls.empty());
    int warnings = 0;
    for (auto& m : LogMessages()) warnings += m.find("no EventSystem") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

TEST_F(UiTest, ButtonClickRunsItsListAndTextChangesAreTraced) {
    LoadScene(R"([
      {"name": "Log", "id": "log", "components": [{"type": "Recorder"}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Title", "id": "title", "components": [{"type": "RectTransform"},
          {"type": "Text", "text": "Hi"}]},
        {"name": "Go", "components": [{"type": "RectTransform"}, {"type": "Image"},
          {"type": "Button", "onClick": [
            {"target": "log", "method": "Count", "arg": 1},
            {"target": "title", "method": "SetText", "arg": "Bye"},
            {"target": "log", "method": "Fail"},
            {"target": "log", "method": "Count", "arg": 2}]}]}]}])");
    auto* go = world().FindByName("Go")->GetComponent<engine::Button>();
    // A failing call stops the list there and reaches the caller naming the call.
    try {
        // The click is made directly on the button, so this scene needs no EventSystem. Count 1
        // and SetText run, Fail throws, and the second Count is not reached.
        go->Click();
        ADD_FAILURE() << "the failing call did not reach the caller";
    } catch (const engine::Error& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("Fail failed: refused"));
    }
    EXPECT_EQ(gCalls, (std::vector<std::string>{"count 1"}));
    EXPECT_EQ(world().FindByName("Title")->GetComponent<engine::Text>()->text(), "Bye");
    auto texts = world().trace().OfKind("ui.text");
    // One entry: the text change made by the click is traced, the initial "Hi" is not.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]["text"], "Bye");

    // A destroyed target is skipped, the rest still runs.
    world().Destroy(*world().FindByName("Log"));
    Frames(1);
    gCalls.clear();
    // Fail's target is the destroyed object too, so this click is expected not to throw.
    go->Click();
    EXPECT_TRUE(gCalls.empty());
}

}  // namespace
