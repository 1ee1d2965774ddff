/*
 * Plays small animator controllers written as JSON in a test world and checks parameters,
 * transitions, state hooks and events frame by frame. Hooks and receivers are created by the
 * engine from the data, so they report through one shared list of strings, which the fixture
 * empties before each test. State entries and event times are read from the trace instead. The
 * fixture registers the types first, because the controllers refer to them by name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animation/animation_types.h"
#include "engine/animation/animator.h"
#include "engine/core/trace.h"
#include "tests/support/test_world.h"

namespace {

using engine::Animator;

// The order of entries is the order of calls across all objects, and the tests rely on it.
std::vector<std::string> gEvents;

// A state hook that writes what it sees, tagged with its label and owner.
class RecordingHook : public engine::StateBehaviour {
public:
    // Makes the label settable from controller data. A key that is not declared this way fails the
    // load, as the misspelled one in the bad data cases does.
    static void Reflect(engine::TypeBuilder<RecordingHook>& t) {
        t.Field("label", &RecordingHook::label);
    }
    std::string label;
    // Belongs to one hook instance. The exit entry prints it, so instances shared between
    // animators would mix their counts.
    int updates = 0;

    void OnStateEnter(Animator& a, const engine::AnimatorStateInfo& info) override {
        // The suffix is added only if the info passed in describes the state being entered.
        gEvents.push_back("enter " + label + " " + a.gameObject().name() +
                          (info.IsName("Hit") ? " Hit" : ""));
    }
    void OnStateUpdate(Animator& a, const engine::AnimatorStateInfo&) override {
        ++updates;
        gEvents.push_back("update " + label + " " + a.gameObject().name());
    }
    void OnStateExit(Animator& a, const engine::AnimatorStateInfo&) override {
        gEvents.push_back("exit " + label + " " + a.gameObject().name() + " after " +
                          std::to_string(updates));
    }
};

// Receives the end event of a state on the animated object.
class EndReceiver : public engine::Behaviour {
public:
    static void Reflect(engine::TypeBuilder<EndReceiver>& t) {
        // Publishes the method under a name, which is how end events and callback lists in the
        // data find it.
        t.Operation("OnHitDone", &EndReceiver::OnHitDone);
    }
    void OnHitDone() { gEvents.push_back("end " + gameObject().name()); }
};

// Hit can be entered from any state by its trigger and leaves by itself when its 0.5 s are over,
// which is 30 frames at 60 per second. Idle is listed first and is where the animator starts.
const char* kGuard = R"({"format": 1, "type": "AnimatorController",
  "parameters": [{"name": "Hit", "type": "Trigger"}, {"name": "HitIndex", "type": "Int"},
                 {"name": "Blend", "type": "Float", "defaultFloat": 0.5}],
  "states": [{"name": "Idle"},
             {"name": "Hit", "length": 0.5, "endEvents": ["OnHitDone"],
              "behaviours": [{"type": "RecordingHook", "label": "h"}]}],
  "transitions": [{"from": "Any", "to": "Hit", "conditions": [{"parameter": "Hit", "mode": "If"}]},
                  {"from": "Hit", "to": "Idle", "hasExitTime": true}]})";

class AnimationTest : public test::WorldTest {
protected:
    void SetUp() override {
        // Must come before any controller is loaded. The base type given with each registration
        // matters as well: a receiver registered as a plain behaviour is refused where a state
        // hook is expected.
        engine::RegisterAnimationTypes();
        auto& r = engine::TypeRegistry::Global();
        r.Register<RecordingHook, engine::StateBehaviour>("RecordingHook");
        r.Register<EndReceiver, engine::Behaviour>("EndReceiver");
        gEvents.clear();
        WriteData("anim/Guard.json", kGuard);
    }

    // Loads one animated object per name, all with the guard controller.
    Animator& LoadGuard(std::vector<std::string> names = {"Guard"}) {
        std::string objects;
        for (auto& n : names)
            objects += (objects.empty() ? "" : ",") + std::string(R"({"name": ")") + n +
                       R"(", "components": [{"type": "Animator", "controller": "@anim/Guard"},
                           {"type": "EndReceiver"}]})";
        LoadScene("[" + objects + "]");
        // With several names the first one is returned; the others are there to show that
        // animators do not influence each other.
        return *world().FindByName(names.front())->GetComponent<Animator>();
    }

    // Counts entries into a state over the whole trace and for every animator in the world.
    int Entries(const std::string& state) {
        int n = 0;
        for (auto& r : world().trace().OfKind("animator.state")) n += r["state"] == state;
        return n;
    }
};

TEST_F(AnimationTest, ParametersUseDeclaredDefaultsAndIgnoreUndeclaredNames) {
    Animator& a = LoadGuard();
    static const int Blend = Animator::StringToHash("Blend");
    // One of the strings is put together at run time, so the hashes can only agree through the
    // content and not through a shared pointer.
    EXPECT_EQ(Blend, Animator::StringToHash(std::string("Bl") + "end"));
    EXPECT_FLOAT_EQ(a.GetFloat(Blend), 0.5f);
    a.SetInteger("HitIndex", 1);
    EXPECT_EQ(a.GetInteger("HitIndex"), 1);
    a.SetFloat("HitIndex", 3.0f);  // wrong type: reported, ignored
    a.SetFloat("Nope", 1.0f);      // not declared: reported, ignored
    EXPECT_EQ(a.GetInteger("HitIndex"), 1);
    EXPECT_FALSE(a.HasParameter(Animator::StringToHash("Nope")));
    // One line for each of the two ignored writes. The reads and the query for an undeclared name
    // add none.
    EXPECT_EQ(LogMessages().size(), 2u);

    // Without a controller parameters come into being when set.
    auto& plain = world().CreateObject("Plain").AddComponent<Animator>();
    plain.SetFloat("PossesBlend", 0.7f);
    EXPECT_FLOAT_EQ(plain.GetFloat("PossesBlend"), 0.7f);
}

TEST_F(AnimationTest, TriggerIsConsumedOnceByTheTransitionThatUsesIt) {
    Animator& a = LoadGuard();
    // The first frame enters the starting state; before it there is no state to make a transition
    // from.
    Frames(1);
    EXPECT_TRUE(a.IsInState("Idle"));
    a.SetTrigger("Hit");
    a.SetTrigger("Hit");  // twice before a frame is still one trigger
    Frames(1);
    EXPECT_TRUE(a.IsInState("Hit"));
    EXPECT_FALSE(a.GetBool("Hit")) << "the transition consumed it";
    // Long enough for Hit to end after about 30 frames and for a second trigger, had it been
    // stored, to start Hit again.
    Frames(60);
    EXPECT_TRUE(a.IsInState("Idle"));
    EXPECT_EQ(Entries("Hit"), 1);

    // Set while no transition can use it (Any -> Hit does not restart Hit): it waits.
    a.SetTrigger("Hit");
    Frames(1);
    a.SetTrigger("Hit");
    Frames(1);
    EXPECT_TRUE(a.GetBool("Hit")) << "kept until a transition uses it";
    Frames(40);  // Hit ends, back to Idle, then the waiting trigger fires once more
    // One entry from the first part, one from the trigger that fired at once, and one from the
    // trigger that waited.
    EXPECT_EQ(Entries("Hit"), 3);
    EXPECT_FALSE(a.GetBool("Hit"));
}

TEST_F(AnimationTest, StateHooksRunEnterUpdatesExitAroundTheEndEvent) {
    Animator& guard = LoadGuard({"Guard", "Other"});  // one controller, own hook instances
    Frames(1);
    guard.SetTrigger("Hit");
    Frames(40);
    std::vector<std::string> mine;
    for (auto& e : gEvents)
        if (e.find("Guard") != std::string::npos) mine.push_back(e);
    // The checks below count back from the end, so a short list must stop the test here.
    ASSERT_GE(mine.size(), 5u);
    EXPECT_EQ(mine.front(), "enter h Guard Hit");
    const size_t n = mine.size();
    // In the last frame of the state the end event comes first, then one more update, then the
    // exit.
    EXPECT_EQ(mine[n - 3], "end Guard");
    EXPECT_EQ(mine[n - 2], "update h Guard");
    // Only the start is compared, since the number of updates may differ by one.
    EXPECT_EQ(mine[n - 1].rfind("exit h Guard after ", 0), 0u) << mine[n - 1];
    // Covers what lies between the enter entry and the last three. Adding 3 to the index avoids a
    // subtraction on an unsigned size.
    for (size_t i = 1; i + 3 < n; ++i) EXPECT_EQ(mine[i], "update h Guard");
    // All entries except enter, end and exit are updates, hence n - 3, and 0.5 s at 60 frames per
    // second makes 30.
    EXPECT_NEAR(static_cast<double>(n - 3), 30.0, 1.0) << "updates while in a 0.5 s state";
    // The other animator uses the same controller but got no trigger, so its hook must not have
    // run.
    for (auto& e : gEvents) EXPECT_EQ(e.find("Other"), std::string::npos) << e;
}

TEST_F(AnimationTest, DisabledAnimatorDoesNotAdvance) {
    Animator& a = LoadGuard();
    Frames(1);
    a.SetEnabled(false);
    a.SetTrigger("Hit");
    // A disabled animator neither moves on nor uses up its trigger. The trigger is kept and fires
    // on the first frame after enabling.
    Frames(10);
    EXPECT_TRUE(a.IsInState("Idle"));
    EXPECT_TRUE(a.GetBool("Hit"));
    a.SetEnabled(true);
    Frames(1);
    EXPECT_TRUE(a.IsInState("Hit"));
}

TEST_F(AnimationTest, StateEventsCallListsOnOtherObjects) {
    LoadScene(R"([
      {"name": "Panel", "id": "panel", "components": [{"type": "EndReceiver"}]},
      {"name": "Anim", "components": [{"type": "Animator", "controller": "@anim/Guard",
        "stateEvents": [{"state": "Hit", "callbacks": [{"target": "panel", "method": "OnHitDone"}]}]},
        {"type": "EndReceiver"}]}])");
    // Anim is wired both ways: the controller's end event goes to its own receiver, and the list
    // in stateEvents goes to Panel through its id. That entry names just the state and runs once
    // for the one pass through Hit.
    auto* a = world().FindByName("Anim")->GetComponent<Animator>();
    Frames(1);
    a->SetTrigger("Hit");
    Frames(40);
    int panel = 0, own = 0;
    for (auto& e : gEvents) {
        panel += e == "end Panel";
        own += e == "end Anim";
    }
    EXPECT_EQ(panel, 1);
    EXPECT_EQ(own, 1);
}

// A looping step cycle of 0.5 s with named events at a quarter and three quarters, and the
// receiver of one of them on another object.
const char* kSteps = R"({"format": 1, "type": "AnimatorController",
  "states": [{"name": "Walk", "length": 0.5, "loop": true,
              "events": [{"time": 0.25, "name": "Step"}, {"time": 0.75, "name": "OnHitDone"}]}]})";

TEST_F(AnimationTest, StateEventsFireOnTheFrameThatReachesTheirTimeEveryLoop) {
    WriteData("anim/Steps.json", kSteps);
    LoadScene(R"([
      {"name": "Ear", "id": "ear", "components": [{"type": "EndReceiver"}]},
      {"name": "Walker", "components": [{"type": "Animator", "controller": "@anim/Steps",
        "stateEvents": [{"state": "Walk", "event": "Step",
                         "callbacks": [{"target": "ear", "method": "OnHitDone"}]}]},
        {"type": "EndReceiver"}]}])");
    Frames(61);  // the first frame enters; then one second: two loops
    std::vector<std::pair<std::string, uint64_t>> fired;
    // The trace gives the frame of every event, so an event that fires one frame early or late
    // fails the comparison.
    for (auto& r : world().trace().OfKind("animator.event"))
        fired.emplace_back(r["event"].get<std::string>(), r["frame"].get<uint64_t>());
    // The state's time after frame f is (f - 1) / 60 s: 0.125 s is reached on frame 9 (7.5
    // frames in), 0.375 s on frame 24, and again half a second later.
    const std::vector<std::pair<std::string, uint64_t>> expected = {
        {"Step", 9}, {"OnHitDone", 24}, {"Step", 39}, {"OnHitDone", 54}};
    EXPECT_EQ(fired, expected);
    // Walker has no method called Step, so the entry in stateEvents is what gives that event a
    // receiver. Each of the two events fires once per loop.
    int ear = 0, own = 0;
    for (auto& e : gEvents) {
        ear += e == "end Ear";
        own += e == "end Walker";
    }
    EXPECT_EQ(ear, 2) << "Step reaches the other object through stateEvents";
    EXPECT_EQ(own, 2) << "OnHitDone reaches the animated object's own receiver";
}

TEST_F(AnimationTest, BadControllerOrAnimatorDataFailsTheLoad) {
    struct Case {
        // Holds the inside of a JSON object without its braces; the loop puts the format, the type
        // and the closing brace around it.
        const char* controller;
        // Further fields for the Animator component, beginning with a comma, for errors that lie
        // in the scene and not in the controller.
        const char* animatorExtra;
        const char* expected;
    };
    // Mistakes in a controller have to surface when the scene loads, not when the state is
    // reached. They include a transition that could never be timed or triggered, a condition mode
    // that does not suit the parameter's type, and an end event without a receiver on the animated
    // object.
    const Case cases[] = {
        {R"("parameters": [], "states": [{"name": "A"}, {"name": "B"}],
            "transitions": [{"from": "A", "to": "B",
                             "conditions": [{"parameter": "Go", "mode": "If"}]}])",
         "", "parameter 'Go' is not declared"},
        {R"("states": [{"name": "A"}, {"name": "B"}], "transitions": [{"from": "A", "to": "B"}])",
         "", "needs a condition or an exit time"},
        {R"("states": [{"name": "A"}], "transitions": [{"from": "A", "to": "Z", "hasExitTime": true}])",
         "", "'Z' is not a state"},
        {R"("parameters": [{"name": "F", "type": "Float"}], "states": [{"name": "A"}],
            "transitions": [{"from": "Any", "to": "A",
                             "conditions": [{"parameter": "F", "mode": "If"}]}])",
         "", "does not fit 'F'"},
        {R"("states": [{"name": "A", "behaviours": [{"type": "RecordingHook", "lable": "x"}]}])",
         "", "lable"},
        {R"("states": [{"name": "A", "behaviours": [{"type": "EndReceiver"}]}])", "",
         "not a state hook"},
        {R"("states": [{"name": "A", "length": 1, "endEvents": ["Missing"]}])", "",
         "end event 'Missing' of state 'A' has no receiver"},
        {R"("states": [{"name": "A"}])", R"(, "stateEvents": [{"state": "B", "callbacks": []}])",
         "'B', which is not a state"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // A new path for every case, so a controller loaded earlier cannot be used in its place.
        const std::string path = "anim/Bad" + std::to_string(i++);
        WriteData(path + ".json", std::string(R"({"format": 1, "type": "AnimatorController", )") +
                                      c.controller + "}");
        // The message matters as much as the failure, so the exception is caught and searched for
        // the expected words. A load that succeeds is reported as a failure, and an exception of
        // another type fails the test by leaving it.
        try {
            LoadScene(R"([{"name": "X", "components": [{"type": "Animator", "controller": "@)" +
                      path + "\"" + c.animatorExtra + "}]}]");
            ADD_FAILURE() << "loaded";
        } catch (const engine::DataError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

}  // namespace
