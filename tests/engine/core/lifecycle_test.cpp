/*
 * Pins down when the engine calls a behaviour's hooks and when destruction and scene changes take
 * effect. Tests build objects in code or from JSON, step whole frames and compare the shared hook
 * log with an exact sequence. Many clear the log between steps, so each expectation covers just
 * the action before it. Others check queries, handles and error texts around the same events.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/data/asset_database.h"
#include "engine/data/object_template.h"
#include "tests/engine/core/hook_recorder.h"
#include "tests/support/test_world.h"

using test::HookLog;
using test::HookRecorder;
using ::testing::ElementsAre;

namespace {

class Lifecycle : public test::WorldTest {
protected:
    // The log is a static shared by the tests in this process, so entries from an earlier test
    // would break the exact comparisons unless it is cleared here.
    Lifecycle() {
        HookRecorder::Register();
        HookLog().clear();
    }
    // On an active object Awake and OnEnable have already run when AddComponent returns, so they
    // are logged under "?" and not under the label. On an inactive object the label is set in time
    // for both.
    HookRecorder& AddRecorder(engine::GameObject& go, const std::string& label) {
        auto& r = go.AddComponent<HookRecorder>();
        r.label = label;
        return r;
    }
};

// Awake and OnEnable run as a pair for one component before the next one wakes, parent before
// child. In the next frame the Starts of a, b and c all come before the first Update, and the
// Updates before the first LateUpdate. The second frame shows that Start does not repeat.
TEST_F(Lifecycle, TemplateCopyRunsAwakeThenEnablePerComponentAtOnceAndStartNextFrame) {
    WriteData("templates/Pair.json", R"({"format": 1, "type": "Template", "root": {
        "name": "Parent", "components": [
            {"type": "HookRecorder", "label": "a"}, {"type": "HookRecorder", "label": "b"}],
        "children": [{"name": "Child", "components": [{"type": "HookRecorder", "label": "c"}]}]}})");
    auto& tmpl = world().assets().Load<engine::ObjectTemplate>("templates/Pair");
    world().Instantiate(tmpl);
    EXPECT_THAT(HookLog(), ElementsAre("a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable", "c.Awake",
                                       "c.OnEnable"));
    HookLog().clear();
    Frames(1);
    EXPECT_THAT(HookLog(), ElementsAre("a.Start", "b.Start", "c.Start", "a.Update", "b.Update",
                                       "c.Update", "a.LateUpdate", "b.LateUpdate", "c.LateUpdate"));
    HookLog().clear();
    Frames(1);
    EXPECT_THAT(HookLog(), ElementsAre("a.Update", "b.Update", "c.Update", "a.LateUpdate",
                                       "b.LateUpdate", "c.LateUpdate"));
}

TEST_F(Lifecycle, DisabledBehaviourIsAwokenButNotEnabledOrTicked) {
    auto& go = world().CreateObject("Go");
    auto& r = go.AddComponent<HookRecorder>();
    r.label = "r";
    // Drops the Awake and OnEnable that AddComponent has just run, which is why OnDisable is the
    // one entry left below.
    HookLog().clear();
    r.SetEnabled(false);
    Frames(2);
    EXPECT_THAT(HookLog(), ElementsAre("r.OnDisable"));
    HookLog().clear();
    // Start was held back while the behaviour was disabled: OnEnable comes from this call, Start
    // from the frame after it.
    r.SetEnabled(true);
    Frames(1);
    EXPECT_THAT(HookLog(), ElementsAre("r.OnEnable", "r.Start", "r.Update", "r.LateUpdate"));
}

// The "enabled" value must be applied before the hooks run: "off" gets Awake alone, with no
// OnEnable, Start or Update, and does not keep "on" from its full sequence.
TEST_F(Lifecycle, ABehaviourDisabledInDataWakesWithoutEnabling) {
    LoadScene(R"([{"name": "Go", "components": [
        {"type": "HookRecorder", "label": "off", "enabled": false},
        {"type": "HookRecorder", "label": "on"}]}])");
    Frames(1);
    EXPECT_THAT(HookLog(), ElementsAre("off.Awake", "on.Awake", "on.OnEnable", "on.Start",
                                       "on.Update", "on.LateUpdate"));
}

TEST_F(Lifecycle, DeactivatingAParentDisablesItsChildrenAndReactivatingEnablesThem) {
    auto& parent = world().CreateObject("Parent");
    auto& child = world().CreateObject("Child", &parent.transform());
    AddRecorder(parent, "p");
    AddRecorder(child, "c");
    Frames(1);
    HookLog().clear();
    parent.SetActive(false);
    EXPECT_FALSE(child.activeInHierarchy());
    // The child's own flag is untouched; it is inactive through its parent alone, which is why
    // activating the parent is enough to bring it back.
    EXPECT_TRUE(child.activeSelf());
    Frames(1);
    EXPECT_THAT(HookLog(), ElementsAre("p.OnDisable", "c.OnDisable"));
    HookLog().clear();
    parent.SetActive(true);
    // No frame is stepped here, so OnEnable has to run inside SetActive, and Awake must not run a
    // second time.
    EXPECT_THAT(HookLog(), ElementsAre("p.OnEnable", "c.OnEnable"));
}

// Adding a component to an inactive object runs no hook at all. The first activation then runs
// Awake and OnEnable at once, without waiting for a frame.
TEST_F(Lifecycle, ComponentsOfAnInactiveObjectWakeWhenItIsFirstActivated) {
    auto& go = world().CreateObject("Go");
    go.SetActive(false);
    AddRecorder(go, "r");
    EXPECT_TRUE(HookLog().empty());
    go.SetActive(true);
    EXPECT_THAT(HookLog(), ElementsAre("r.Awake", "r.OnEnable"));
}

TEST_F(Lifecycle, DestroyTakesEffectAtTheEndOfTheFrameAndDisablesFirst) {
    auto& go = world().CreateObject("Doomed");
    auto& child = world().CreateObject("Child", &go.transform());
    auto& r = AddRecorder(go, "d");
    AddRecorder(child, "c");
    engine::Handle<HookRecorder> handle(&r);
    engine::Handle<engine::GameObject> goHandle(&go);
    Frames(1);
    HookLog().clear();

    // Destroyed from Update: the rest of this frame still runs on the object.
    struct Killer : engine::Behaviour {
        // A handle can be tested once its object is gone, so a later Update would skip the call
        // instead of using a dead object.
        engine::Handle<engine::GameObject> victim;
        void Update() override {
            if (victim) world().Destroy(*victim);
        }
    };
    world().CreateObject("Killer").AddComponent<Killer>().victim = goHandle;
    Frames(1);  // Killer starts this frame and destroys in Update
    // Killer was created last, so d and c have updated before it destroys their object. Both still
    // get LateUpdate, then both are disabled before either is destroyed, and the child goes with
    // its parent.
    EXPECT_THAT(HookLog(), ElementsAre("d.Update", "c.Update", "d.LateUpdate", "c.LateUpdate",
                                       "d.OnDisable", "c.OnDisable", "d.OnDestroy", "c.OnDestroy"));
    EXPECT_FALSE(handle);
    EXPECT_FALSE(goHandle);
    EXPECT_EQ(world().FindByName("Child"), nullptr);
}

// Destroy has two stages: queries skip the object at once, but handles stay valid until the frame
// ends. After that a handle tests false and get() gives null, while Require() and access through a
// Ref throw.
TEST_F(Lifecycle, DestroyedObjectsLeaveQueriesAtOnceAndHandlesReadEmptyAfterwards) {
    auto& go = world().CreateObject("Go");
    auto& r = AddRecorder(go, "r");
    engine::Handle<HookRecorder> handle(&r);
    engine::Ref<HookRecorder> ref(&r);
    world().Destroy(go);
    EXPECT_EQ(world().FindFirstComponent<HookRecorder>(), nullptr);
    EXPECT_TRUE(handle);  // removal waits for the end of the frame
    Frames(1);
    EXPECT_FALSE(handle);
    EXPECT_EQ(handle.get(), nullptr);
    EXPECT_THROW(handle.Require(), engine::EmptyReferenceError);
    EXPECT_THROW(ref->label, engine::EmptyReferenceError);
}

// The scene leaves peer out, so using it must throw, and the text must name both the object and
// the field for whoever wrote the data.
TEST_F(Lifecycle, EmptyRequiredReferenceNamesItsComponentAndField) {
    LoadScene(R"([{"name": "Holder", "components": [{"type": "HookRecorder", "label": "h"}]}])");
    auto* r = world().FindFirstComponent<HookRecorder>();
    ASSERT_NE(r, nullptr);
    try {
        (void)r->peer->label;
        FAIL() << "expected an error";
    } catch (const engine::EmptyReferenceError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("'Holder'"));
        EXPECT_THAT(e.what(), ::testing::HasSubstr("HookRecorder.peer"));
    }
}

TEST_F(Lifecycle, AnExceptionInAHookIsLoggedWithItsPlaceAndTheFrameGoesOn) {
    struct Thrower : engine::Behaviour {
        void Update() override { throw std::runtime_error("boom"); }
    };
    // Made before "Good", so its Update throws first and g.Update proves that the frame went on.
    world().CreateObject("Bad").AddComponent<Thrower>();
    AddRecorder(world().CreateObject("Good"), "g");
    HookLog().clear();
    Frames(1);
    EXPECT_THAT(HookLog(), ElementsAre("g.Start", "g.Update", "g.LateUpdate"));
    auto logs = LogMessages();
    // One frame, one throw, one message.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_THAT(logs[0], ::testing::HasSubstr("'Bad'"));
    EXPECT_THAT(logs[0], ::testing::HasSubstr("Update failed: boom"));
}

TEST_F(Lifecycle, SceneLoadReplacesTheSceneAtTheEndOfTheFrameAndKeepsSurvivors) {
    WriteData("scenes/Next.json",
              R"({"format": 1, "type": "Scene", "objects": [{"name": "InNext"}]})");
    LoadScene(R"([{"name": "Keeper", "components": [{"type": "HookRecorder", "label": "k"}]},
                  {"name": "Temp", "components": [{"type": "HookRecorder", "label": "t"}]}])");
    auto* keeper = world().FindByName("Keeper");
    ASSERT_NE(keeper, nullptr);
    world().DontDestroyOnLoad(*keeper);
    Frames(1);
    HookLog().clear();
    // Takes a scene name, here the file written above as scenes/Next.json, while the fixture's
    // LoadScene takes the JSON objects themselves.
    world().LoadScene("Next");
    EXPECT_NE(world().FindByName("Temp"), nullptr);  // not yet
    Frames(1);
    EXPECT_EQ(world().FindByName("Temp"), nullptr);
    EXPECT_NE(world().FindByName("InNext"), nullptr);
    EXPECT_NE(world().FindByName("Keeper"), nullptr);
    EXPECT_EQ(world().sceneName(), "Next");
    // The old scene still runs its hooks in this frame, so the log holds more than the two entries
    // named here.
    EXPECT_THAT(HookLog(), ::testing::IsSupersetOf({"t.OnDisable", "t.OnDestroy"}));
    EXPECT_THAT(HookLog(), ::testing::Not(::testing::Contains("k.OnDisable")));
}

TEST_F(Lifecycle, QueriesSeeLiveObjectsInHierarchyOrder) {
    auto& a = world().CreateObject("A");
    auto& b = world().CreateObject("B", &a.transform());
    auto& c = world().CreateObject("C");
    AddRecorder(b, "b");
    // C is tagged before B, yet the lookup below returns B: the place in the hierarchy decides,
    // not the order of tagging.
    AddRecorder(c, "c").gameObject().SetTag("Player");
    b.SetTag("Player");
    EXPECT_EQ(world().FindFirstComponent<HookRecorder>()->label, "b");
    EXPECT_EQ(world().FindWithTag("Player"), &b);
    // B stays active itself but drops out of the queries through its parent, leaving C as the one
    // match.
    a.SetActive(false);
    EXPECT_EQ(world().FindFirstComponent<HookRecorder>()->label, "c");
    EXPECT_EQ(world().FindWithTag("Player"), &c);
    std::vector<HookRecorder*> all;
    world().FindComponents(all);
    EXPECT_EQ(all.size(), 1u);
}

}  // namespace
