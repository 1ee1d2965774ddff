/*
 * Takes a panel through Show, SetShown, Hide and SetHidden and compares what each step leaves
 * behind: the state, subscriber calls, log lines, the JSON hook lists, the virtual hooks, animator
 * triggers and whether the panel object is active. The controller sits on the object "Victory" and
 * points to a separate object, "ResultPanel". With an animator, the ends of its Show and Hide
 * states call SetShown and SetHidden; without one, the test has to call them. The last two tests
 * fit a rectangle to the screen's safe area.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animation/animation_types.h"
#include "engine/core/game_object.h"
#include "engine/core/trace.h"
#include "engine/core/world.h"
#include "engine/ui/screen.h"
#include "engine/ui/ui_types.h"
#include "game/ui/base_ui.h"
#include "game/ui/safe_area_helper.h"
#include "game/ui/ui_types.h"
#include "tests/support/test_world.h"

namespace {

// Records the callback-list calls it receives.
class HookProbe : public engine::Behaviour {
public:
    static void Reflect(engine::TypeBuilder<HookProbe>& t) {
        // Makes Mark reachable by name, since the callback lists in the scene give a target id, a
        // method name and an argument.
        t.Operation("Mark", &HookProbe::Mark);
    }
    void Mark(const std::string& what) { marks.push_back(what); }
    std::vector<std::string> marks;
};

// A panel that counts the calls of its virtual hooks.
class CountingUI : public BaseUI {
public:
    // These grow on repeated calls too, even when the state stays as it was, so they can run ahead
    // of the recorded state changes.
    int showing = 0, shown = 0, hiding = 0, hidden = 0;

protected:
    void OnShowing() override { ++showing; }
    void OnShown() override { ++shown; }
    void OnHiding() override { ++hiding; }
    void OnHidden() override { ++hidden; }
};

class Panels : public test::WorldTest {
protected:
    Panels() {
        // Types have to be registered before a scene or asset names them, which is why this
        // happens in the constructor and not in Load. The two probe classes are registered with
        // their base types like the rest.
        engine::RegisterUiTypes();
        engine::RegisterAnimationTypes();
        RegisterGameUiTypes();
        auto& r = engine::TypeRegistry::Global();
        r.Register<HookProbe, engine::Behaviour>("HookProbe");
        r.Register<CountingUI, BaseUI>("CountingUI");
        // Show and Hide animations of half a second; each tells the panel when it ends.
        WriteData("anim/Panel.json", R"({"format": 1, "type": "AnimatorController",
            "parameters": [{"name": "Showing", "type": "Trigger"},
                           {"name": "Hiding", "type": "Trigger"}],
            "defaultState": "Hidden",
            "states": [{"name": "Hidden"}, {"name": "Show", "length": 0.5}, {"name": "Shown"},
                       {"name": "Hide", "length": 0.5}],
            "transitions": [
                {"from": "Hidden", "to": "Show",
                 "conditions": [{"parameter": "Showing", "mode": "If"}]},
                {"from": "Show", "to": "Shown", "hasExitTime": true},
                {"from": "Shown", "to": "Hide",
                 "conditions": [{"parameter": "Hiding", "mode": "If"}]},
                {"from": "Hide", "to": "Hidden", "hasExitTime": true}]})");
    }

    // The panel controller "ui" (a CountingUI) on object "Victory", its rectangle
    // "ResultPanel", and a probe on the hooks.
    void Load(bool withAnimator, bool panelActive = true) {
        // The animator is placed on the panel's object, while its state events reach the
        // controller on the other object through the id "ui".
        const std::string animator = withAnimator ? R"(, {"type": "Animator", "id": "anim",
                  "controller": "@anim/Panel",
                  "stateEvents": [
                      {"state": "Show", "callbacks": [{"target": "ui", "method": "SetShown"}]},
                      {"state": "Hide", "callbacks": [{"target": "ui", "method": "SetHidden"}]}]})"
                                                  : "";
        // Builds a callback list with one entry, which makes the probe record the given word. Each
        // of the four hooks gets a different word, so the marks show which ones ran and in what
        // order.
        auto hook = [](const char* what) {
            return std::string(R"([{"target": "p", "method": "Mark", "arg": ")") + what + "\"}]";
        };
        LoadScene(R"([{"name": "Probe", "components": [{"type": "HookProbe", "id": "p"}]},
            {"id": "panel", "name": "ResultPanel", "active": )" +
                  std::string(panelActive ? "true" : "false") +
                  R"(, "components": [{"type": "RectTransform", "id": "rect"})" + animator +
                  R"(]},
            {"name": "Victory", "components": [{"type": "CountingUI", "id": "ui",
                "_parentPanel": "rect", )" +
                  (withAnimator ? std::string(R"("_animator": "anim", )") : "") +
                  R"("_hook": {"OnShowing": )" + hook("showing") + R"(, "OnShown": )" +
                  hook("shown") + R"(, "OnHiding": )" + hook("hiding") + R"(, "OnHidden": )" +
                  hook("hidden") + "}}]}]");
        // Can only be added once the scene has created the controller. A test that adds its own
        // listener does so after this one.
        ui().OnStateChanged.AddListener([this](UIState s) { changes.push_back(s); });
    }

    CountingUI& ui() { return *world().FindFirstComponent<CountingUI>(); }
    // Tests ask for the panel while it is switched off as well as on, and walking the scene's root
    // objects by name finds it in both cases. A missing panel throws instead of giving a null to
    // follow.
    engine::GameObject& panel() {
        for (engine::GameObject* root : world().sceneRoots())
            if (root->name() == "ResultPanel") return *root;
        throw engine::NotFoundError("ResultPanel");
    }
    std::vector<std::string> Hooks() { return world().FindFirstComponent<HookProbe>()->marks; }
    // Reads the world's trace in order, so a trigger set twice is listed twice even if it caused
    // one transition.
    std::vector<std::string> Triggers() {
        std::vector<std::string> out;
        for (auto& r : world().trace().OfKind("animator.trigger"))
            out.push_back(r["trigger"].get<std::string>());
        return out;
    }

    // States reported to the listener that Load adds, in order. Setting the state it already has
    // adds no entry.
    std::vector<UIState> changes;
};

TEST_F(Panels, ShowTwiceChangesStateOnceButTriggersAndCallsTheHookTwice) {
    Load(true, false);
    // The second call splits the work in two. State, subscribers, log and the JSON hook list
    // respond to a change and so run once, while the animator trigger and the virtual OnShowing
    // run on both calls.
    ui().Show();
    ui().Show();
    EXPECT_EQ(ui().CurrentState(), UIState::Showing);
    EXPECT_EQ(changes, std::vector<UIState>{UIState::Showing});
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"ResultPanel Showing"});
    EXPECT_EQ(Hooks(), std::vector<std::string>{"showing"});
    EXPECT_EQ(Triggers(), (std::vector<std::string>{"Showing", "Showing"}));
    EXPECT_EQ(ui().showing, 2);
    EXPECT_TRUE(panel().activeSelf());
}

TEST_F(Panels, TheAnimationsEndsDriveAWholeCycle) {
    Load(true, false);
    ui().Show();
    // The Show state lasts 0.5 s, 30 frames. After 10 it is still playing; after 40 it has ended
    // and its event has called SetShown.
    Frames(10);
    EXPECT_EQ(ui().CurrentState(), UIState::Showing);
    Frames(30);
    EXPECT_EQ(ui().CurrentState(), UIState::Shown);
    ui().Hide();
    EXPECT_TRUE(panel().activeSelf());  // stays up while the hide animation plays
    // Hide lasts another 30 frames, so 40 are enough for its event to call SetHidden, which is the
    // step that switches the panel off.
    Frames(40);
    EXPECT_EQ(ui().CurrentState(), UIState::Hidden);
    EXPECT_FALSE(panel().activeSelf());
    EXPECT_EQ(changes, (std::vector<UIState>{UIState::Showing, UIState::Shown, UIState::Hiding,
                                             UIState::Hidden}));
    EXPECT_EQ(LogMessages(),
              (std::vector<std::string>{"ResultPanel Showing", "ResultPanel Shown",
                                        "ResultPanel Hiding", "ResultPanel Hidden"}));
    EXPECT_EQ(Hooks(), (std::vector<std::string>{"showing", "shown", "hiding", "hidden"}));
    EXPECT_EQ(Triggers(), (std::vector<std::string>{"Showing", "Hiding"}));
    EXPECT_EQ(ui().showing + ui().shown + ui().hiding + ui().hidden, 4);
}

TEST_F(Panels, SetHiddenFromDefaultReportsAndDeactivatesThePanel) {
    // The panel is loaded active here, unlike in most of these tests, so that switching it off can
    // be seen.
    Load(true);
    ui().SetHidden();
    EXPECT_EQ(ui().CurrentState(), UIState::Hidden);
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"ResultPanel Hidden"});
    EXPECT_EQ(Hooks(), std::vector<std::string>{"hidden"});
    EXPECT_FALSE(panel().activeSelf());
    EXPECT_EQ(ui().hidden, 1);
    ui().SetHidden();  // again: no notification, the other steps still run
    EXPECT_EQ(LogMessages().size(), 1u);
    EXPECT_EQ(ui().hidden, 2);
}

TEST_F(Panels, APanelWithoutAnAnimatorIsDrivenByCallingTheEndsDirectly) {
    Load(false, false);
    ui().Show();
    EXPECT_TRUE(panel().activeSelf());
    // Sixty frames are twice the length of the Show animation, enough to prove that time alone
    // does not move the state on.
    Frames(60);
    EXPECT_EQ(ui().CurrentState(), UIState::Showing);  // nothing will call SetShown
    ui().SetShown();
    // Hide changes the state but leaves the panel active, with or without an animator. Only the
    // later SetHidden switches it off.
    ui().Hide();
    EXPECT_TRUE(panel().activeSelf());
    ui().SetHidden();
    EXPECT_FALSE(panel().activeSelf());
    EXPECT_EQ(changes, (std::vector<UIState>{UIState::Showing, UIState::Shown, UIState::Hiding,
                                             UIState::Hidden}));
    EXPECT_EQ(Hooks(), (std::vector<std::string>{"showing", "shown", "hiding", "hidden"}));
    EXPECT_TRUE(Triggers().empty());
}

TEST_F(Panels, NotificationsRunSubscribersThenLogThenHooks) {
    Load(false);
    std::vector<std::string> order;
    // Runs in the middle of the notification and notes how far it has come: zero log lines and
    // zero marks mean that neither had happened yet. Once Show returns, both counts are 1.
    ui().OnStateChanged.AddListener([&](UIState) {
        order.push_back("subscriber, log lines " + std::to_string(LogMessages().size()) +
                        ", hooks " + std::to_string(Hooks().size()));
    });
    ui().Show();
    EXPECT_EQ(order, std::vector<std::string>{"subscriber, log lines 0, hooks 0"});
    EXPECT_EQ(LogMessages().size(), 1u);
    EXPECT_EQ(Hooks().size(), 1u);
}

TEST_F(Panels, ASubscriberThatSubscribesOthersRunsSafelyAndTheNewOnesHearTheNextChange) {
    Load(false, false);
    std::vector<std::string> heard;
    // The length makes the callback's copy of the string own heap memory. If growing the list
    // destroyed the callback while it runs, using the string afterwards would touch freed memory,
    // which a short string stored in place might hide.
    const std::string name = "first subscriber, with a name too long for small storage";
    ui().OnStateChanged.AddListener([this, &heard, name](UIState s) {
        // Enough new subscribers to move the list while this one still runs.
        if (s == UIState::Showing)
            for (int i = 0; i < 64; ++i)
                ui().OnStateChanged.AddListener([&heard](UIState) { heard.push_back("new"); });
        // Comes after the 64 additions on purpose, as this is where the captured string has to be
        // still alive.
        heard.push_back(name + " " + UIStateName(s));
    });
    ui().Show();
    // The newcomers stay silent for the change during which they were added.
    EXPECT_EQ(heard, std::vector<std::string>{name + " Showing"});
    heard.clear();
    ui().SetShown();
    // The first subscriber plus 64 new ones make 65, since it adds no more on Shown. An assertion
    // that stops the test is needed, because front() on an empty vector is undefined.
    ASSERT_EQ(heard.size(), 65u);
    EXPECT_EQ(heard.front(), name + " Shown");
    EXPECT_EQ(changes, (std::vector<UIState>{UIState::Showing, UIState::Shown}));
}

TEST_F(Panels, InitActivatesTheControllersOwnObjectOnly) {
    Load(false, false);
    engine::GameObject& own = ui().gameObject();
    // Both objects are now off, the panel's since loading. Init may switch on only the
    // controller's own object; the panel waits for Show.
    own.SetActive(false);
    CountingUI* panelUi = nullptr;
    std::vector<CountingUI*> all;
    // The controller is fetched through the object held since before it was switched off, not by
    // another search of the world.
    own.GetComponents(all);
    panelUi = all.at(0);
    panelUi->Init();
    EXPECT_TRUE(own.activeSelf());
    EXPECT_FALSE(panel().activeSelf());
}

TEST_F(Panels, APanelWithoutItsRectangleIsALoadError) {
    try {
        // The component leaves out its rectangle reference. The failure must come while the scene
        // loads, before anything calls Show on the panel.
        LoadScene(R"([{"name": "Victory", "components": [{"type": "VictoryUI"}]}])");
        FAIL() << "loaded";
    } catch (const engine::DataError& e) {
        std::string m = e.what();
        EXPECT_NE(m.find("scenes/Test.json"), std::string::npos) << m;
        EXPECT_NE(m.find("_parentPanel"), std::string::npos) << m;
    }
}

TEST_F(Panels, SafeAreaHelperAnchorsItsRectangleToTheSafeArea) {
    world().Service<engine::Screen>().SetSize(1000, 2000);
    // Given as x, y, width and height. On a 1000 by 2000 screen this makes the lower anchor
    // (50/1000, 100/2000) = (0.05, 0.05) and the upper one (950/1000, 1900/2000) = (0.95, 0.95).
    world().Service<engine::Screen>().SetSafeArea({50, 100, 900, 1800});
    LoadScene(R"([{"name": "Safe", "components": [{"type": "RectTransform"},
                                                   {"type": "SafeAreaHelper"}]}])");
    Frames(1);
    auto& helper = *world().FindFirstComponent<SafeAreaHelper>();
    auto& rect = *helper.gameObject().GetComponent<engine::RectTransform>();
    EXPECT_EQ(rect.anchorMin(), engine::Vector2(0.5f, 0.5f));  // left alone until asked
    helper.ApplySafeArea();
    EXPECT_NEAR(rect.anchorMin().x, 0.05f, 1e-6);
    EXPECT_NEAR(rect.anchorMin().y, 0.05f, 1e-6);
    EXPECT_NEAR(rect.anchorMax().x, 0.95f, 1e-6);
    EXPECT_NEAR(rect.anchorMax().y, 0.95f, 1e-6);
}

// Kept fitted, it follows the safe area as the screen reports it later or anew (a browser
// page's insets come after the first frame and change with its size).
TEST_F(Panels, SafeAreaHelperKeptFittedFollowsTheSafeAreaAsItChanges) {
    engine::Screen& screen = world().Service<engine::Screen>();
    screen.SetSize(1000, 2000);
    LoadScene(R"([{"name": "Safe", "components": [{"type": "RectTransform"},
                   {"type": "SafeAreaHelper", "keepFitted": true}]}])");
    Frames(1);
    auto& rect = *world()
                      .FindFirstComponent<SafeAreaHelper>()
                      ->gameObject()
                      .GetComponent<engine::RectTransform>();
    // No safe area has been set yet, so the whole screen counts as safe. Anchors of 0 and 1
    // instead of the default 0.5 show that the helper fitted the rectangle without a call to
    // ApplySafeArea.
    EXPECT_EQ(rect.anchorMin(), engine::Vector2(0, 0));
    EXPECT_EQ(rect.anchorMax(), engine::Vector2(1, 1));
    // Only the vertical margins change: 100/2000 = 0.05 below and 1900/2000 = 0.95 above, picked
    // up by the next frame.
    screen.SetSafeArea({0, 100, 1000, 1800});
    Frames(1);
    EXPECT_NEAR(rect.anchorMin().y, 0.05f, 1e-6);
    EXPECT_NEAR(rect.anchorMax().y, 0.95f, 1e-6);
    screen.SetSize(500, 1000);  // a new size starts with the whole screen safe
    Frames(1);
    EXPECT_EQ(rect.anchorMin(), engine::Vector2(0, 0));
    EXPECT_EQ(rect.anchorMax(), engine::Vector2(1, 1));
}

}  // namespace
