/*
 * Exercises DOTweener through scenes loaded from JSON, the way level data uses it. A test writes
 * tween assets, builds a scene in which one component lists tweens or sequences by name, plays,
 * kills or completes them, and advances the game clock. Object positions show how far a tween has
 * got, and labels marked on a probe show which callbacks fired and in what order. Assets must be
 * written before the scene that refers to them is loaded.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/data/reflection.h"
#include "game/tween/do_tweener.h"
#include "tests/game/tween/tween_fixture.h"

namespace {

using engine::Transform;
using engine::Vector3;
using Tolvane::Tween::DOTweener;
using Tolvane::Tween::TweenHandle;

// Records the callback-list calls it receives, with the game time of each.
class Probe : public engine::Behaviour {
public:
    // Registering Mark as an operation is what lets callback lists in the scene data call it by
    // name.
    static void Reflect(engine::TypeBuilder<Probe>& t) { t.Operation("Mark", &Probe::Mark); }
    void Mark(const std::string& what) { marks.emplace_back(what, world().time().time); }
    std::vector<std::pair<std::string, double>> marks;
};

class DOTweeners : public test::TweenWorldTest {
protected:
    DOTweeners() {
        // The fixture is constructed anew for each test while the registry is global, so this
        // registration is repeated within one process.
        engine::TypeRegistry::Global().Register<Probe, engine::Behaviour>("Probe");
        // Linear moves along x, so positions tell how far a tween has got.
        WriteTween("MoveX", "DOMover",
                   R"("Duration": 1, "Ease": "Linear", "TargetPosition": {"x": 10})");
    }

    // A scene of a probe and objects o0, o1... whose first object carries a DOTweener "tw"
    // with the given fields.
    void Load(const std::string& tweenerFields, int objects = 1) {
        // The fields are pasted after a comma, so they must not be empty. Scene data refers to
        // objects by id, such as o0, whereas the helpers below look them up by name, such as O0.
        std::string json = R"([{"id": "probe", "name": "Probe",
                                "components": [{"type": "Probe", "id": "p"}]})";
        for (int i = 0; i < objects; ++i) {
            json += R"(, {"id": "o)" + std::to_string(i) + R"(", "name": "O)" + std::to_string(i) +
                    "\"";
            if (i == 0)
                json +=
                    R"(, "components": [{"type": "DOTweener", "id": "tw", )" + tweenerFields + "}]";
            json += "}";
        }
        LoadScene(json + "]");
    }

    // This and the helpers below dereference what they find, so a scene holding the component or
    // object must have been loaded first.
    DOTweener& tweener() { return *world().FindFirstComponent<DOTweener>(); }
    Transform& object(int i) { return world().FindByName("O" + std::to_string(i))->transform(); }
    float x(int i) { return object(i).position().x; }
    std::vector<std::string> Marks() {
        std::vector<std::string> out;
        for (auto& [what, time] : world().FindFirstComponent<Probe>()->marks) out.push_back(what);
        return out;
    }
    // Gives the time of the first mark with this label, or -1 if there is none, which lies outside
    // the tolerance of the time checks below.
    double MarkTime(const std::string& what) {
        for (auto& [w, time] : world().FindFirstComponent<Probe>()->marks)
            if (w == what) return time;
        return -1;
    }

    // A callback list that marks `what` on the probe.
    static std::string Mark(const std::string& what) {
        return R"([{"target": "p", "method": "Mark", "arg": ")" + what + "\"}]";
    }
    // One TweenDOer entry moving object `target`.
    static std::string Entry(const std::string& name, const std::string& more = "",
                             const std::string& tween = "MoveX", int target = 0) {
        // `more` takes further fields without a leading comma. Entry("Go") alone gives {"Name":
        // "Go", "Target": "o0", "Tween": "@tweens/MoveX"}.
        return R"({"Name": ")" + name + R"(", "Target": "o)" + std::to_string(target) +
               R"(", "Tween": "@tweens/)" + tween + "\"" + (more.empty() ? "" : ", " + more) + "}";
    }
};

TEST_F(DOTweeners, PlayingANameAgainKillsTheRunningTweenWithoutCompletingIt) {
    Load(R"("TweenDOers": [)" + Entry("Go", R"("OnComplete": )" + Mark("done")) + "]");
    tweener().PlayNamed({"Go"});
    Seconds(0.5f);
    EXPECT_NEAR(x(0), 5, 1e-3);
    // The handle is kept because after the next play the name stands for the new tween, and the
    // old one can no longer be reached by it.
    TweenHandle first = tweener().PlayedTween("Go");

    tweener().PlayNamed({"Go"});
    EXPECT_FALSE(first.IsActive());
    EXPECT_TRUE(tweener().PlayedTween("Go").IsActive());
    EXPECT_NEAR(x(0), 5, 1e-3);  // not sent to its end
    EXPECT_TRUE(Marks().empty());
    Seconds(0.5f);
    EXPECT_NEAR(x(0), 7.5, 1e-3);  // the fresh tween starts from where the first one stopped
    // The second tween has had 0.5 s of its one second, so another 0.6 s takes it past its end.
    // The single mark comes from it, as the killed one never reports.
    Seconds(0.6f);
    EXPECT_NEAR(x(0), 10, 1e-3);
    EXPECT_EQ(Marks(), std::vector<std::string>{"done"});
}

TEST_F(DOTweeners, ANameWithNoEntryDoesNothingAndLeavesOtherNamesRunning) {
    Load(R"("TweenDOers": [)" + Entry("Go") + "]");
    tweener().PlayNamed({"Go"});
    // Playing, killing and completing an unknown name are all silent: nothing is registered,
    // nothing is logged, and Go keeps moving.
    tweener().PlayNamed({"Nope"});
    tweener().KillNamed(false, {"Nope"});
    tweener().CompleteNamed(true, {"Nope"});
    EXPECT_EQ(tweener().RegisteredCount(), 1u);
    EXPECT_FALSE(tweener().IsRegistered("Nope"));
    Seconds(0.5f);
    EXPECT_NEAR(x(0), 5, 1e-3);
    EXPECT_TRUE(LogMessages().empty());
}

TEST_F(DOTweeners, LoopCountZeroPlaysOnceAndBelowMinusOneLoopsForever) {
    WriteTween("Once", "DOMover",
               R"("Duration": 0.5, "Ease": "Linear", "LoopCount": 0, "TargetPosition": {"x": 1})");
    WriteTween("Forever", "DOMover",
               R"("Duration": 0.5, "Ease": "Linear", "LoopCount": -5, "TargetPosition": {"x": 1})");
    Load(R"("TweenDOers": [)" + Entry("Once", R"("OnComplete": )" + Mark("once"), "Once", 0) +
             ", " + Entry("Forever", R"("OnComplete": )" + Mark("forever"), "Forever", 1) + "]",
         2);
    tweener().PlayAll();
    TweenHandle once = tweener().PlayedTween("Once");
    TweenHandle forever = tweener().PlayedTween("Forever");
    Seconds(0.6f);
    EXPECT_FALSE(once.IsActive());
    EXPECT_EQ(Marks(), std::vector<std::string>{"once"});
    // With 2.6 s gone, a tween of 0.5 s has been through more than five plays, so a count of -5 is
    // not taken as five loops.
    Seconds(2.0f);
    EXPECT_TRUE(forever.IsActive());

    tweener().CompleteNamed(true, {"Forever"});
    EXPECT_FALSE(tweener().IsRegistered("Forever"));  // unregistered all the same
    EXPECT_TRUE(forever.IsActive());                  // and still looping
    const float before = x(1);
    // This is half of one play. A whole play of 0.5 s could bring a restarting loop back to the
    // same x and hide the movement.
    Seconds(0.25f);
    EXPECT_NE(x(1), before);
    tweener().PlayAll();  // a fresh one under the name; the old one is no longer ours to stop
    EXPECT_TRUE(forever.IsActive());
    forever.Kill(true);
    // PlayAll has also restarted Once, but no time has passed since, so its second mark is not due
    // yet.
    EXPECT_EQ(Marks(), std::vector<std::string>{"once"});  // never completes
}

TEST_F(DOTweeners, ASequenceStepIgnoresItsAssetsDelayAndLoops) {
    WriteTween("Step", "DOMover",
               R"("Duration": 0.5, "Delay": 2, "LoopCount": 3, "TargetPosition": {"x": 10})");
    Load(R"("SequenceDOers": [{"Name": "Seq", "OnComplete": )" + Mark("done") + R"(,
            "Tweens": [{"Target": "o0", "Tween": "@tweens/Step"}]}])");
    // Had the step kept its asset's delay, nothing would move for 2 s; had it kept the loops, the
    // sequence would last 1.5 s instead of 0.5 s.
    tweener().PlayNamed({"Seq"});
    Frames(1);
    EXPECT_GT(x(0), 0.0f);  // no delay
    Seconds(0.5f);
    EXPECT_NEAR(x(0), 10, 1e-3);
    EXPECT_EQ(Marks(), std::vector<std::string>{"done"});  // one play of 0.5 s
    // Callbacks fire on frame boundaries, so times are compared with a tolerance of one and a half
    // frames at 60 frames a second.
    EXPECT_NEAR(MarkTime("done"), 0.5, 1.5 / 60);
}

TEST_F(DOTweeners, SequenceStepsAppendJoinCallBackAndInsertOnTheTimeline) {
    WriteTween("Half", "DOMover", R"("Duration": 0.5, "TargetPosition": {"x": 10})");
    // The letters in the comments below follow this list: A moves o1 from 0 to 1 s, B joins it on
    // o2 from 0 to 0.5 s, C is the callback appended at 1 s, and D moves o3 from 0.25 to 0.75 s.
    Load(R"("SequenceDOers": [{"Name": "Seq", "Tweens": [
            {"Target": "o1", "Tween": "@tweens/MoveX", "TweenType": "Append"},
            {"Target": "o2", "Tween": "@tweens/Half", "TweenType": "Join"},
            {"TweenType": "AppendCallback", "Callback": )" +
             Mark("C") + R"(},
            {"Target": "o3", "Tween": "@tweens/Half", "TweenType": "Insert", "InsertTime": 0.25}
         ]}])",
         4);
    tweener().PlayNamed({"Seq"});
    Frames(1);
    EXPECT_GT(x(1), 0.0f);  // A and B start together
    EXPECT_GT(x(2), 0.0f);
    Frames(13);  // 0.233 s
    EXPECT_EQ(x(3), 0.0f);
    Frames(3);              // 0.283 s
    EXPECT_GT(x(3), 0.0f);  // D from 0.25 s
    // This reaches about 0.783 s. B and D are over, but C waits for A, the longer of the joined
    // pair, and not for B.
    Seconds(0.5f);
    EXPECT_NEAR(x(2), 10, 1e-3);
    EXPECT_TRUE(Marks().empty());
    Seconds(0.3f);
    EXPECT_EQ(Marks(), std::vector<std::string>{"C"});
    EXPECT_NEAR(MarkTime("C"), 1.0, 1.5 / 60);  // at the end of A
    EXPECT_NEAR(x(1), 10, 1e-3);
    EXPECT_NEAR(x(3), 10, 1e-3);
}

TEST_F(DOTweeners, EntriesStartAtCreationEnablingOrTheFirstFrameByTheirPlayOptions) {
    Load(R"("TweenDOers": [)" + Entry("Awake", R"("PlayOptions": "PlayOnAwake")", "MoveX", 0) +
             ", " + Entry("Enabled", R"("PlayOptions": "PlayOnEnabled")", "MoveX", 1) + ", " +
             Entry("Start", R"("PlayOptions": "PlayOnStart")", "MoveX", 2) + ", " +
             Entry("Never", R"("PlayOptions": "DontPlay")", "MoveX", 3) + "]",
         4);
    // Loading the scene is enough for the Awake and Enabled entries; Start needs the first frame.
    EXPECT_TRUE(tweener().IsRegistered("Awake"));
    EXPECT_TRUE(tweener().IsRegistered("Enabled"));
    EXPECT_FALSE(tweener().IsRegistered("Start"));
    Frames(1);
    EXPECT_TRUE(tweener().IsRegistered("Start"));
    EXPECT_FALSE(tweener().IsRegistered("Never"));
    Seconds(0.5f);

    // Half a second into moves of one second all three are still running, so a handle that goes
    // inactive below was stopped by a call and did not simply finish.
    TweenHandle awake = tweener().PlayedTween("Awake");
    TweenHandle enabled = tweener().PlayedTween("Enabled");
    TweenHandle start = tweener().PlayedTween("Start");
    // No KillOptions are given, so disabling leaves the tweens alone. It is the enabling that
    // replaces the tween of the PlayOnEnabled entry, and of that entry alone.
    tweener().SetEnabled(false);
    tweener().SetEnabled(true);
    EXPECT_FALSE(enabled.IsActive());  // restarted under the same name
    EXPECT_TRUE(tweener().PlayedTween("Enabled").IsActive());
    EXPECT_TRUE(tweener().PlayedTween("Awake") == awake);
    EXPECT_TRUE(tweener().PlayedTween("Start") == start);
    Frames(2);
    EXPECT_TRUE(tweener().PlayedTween("Start") == start);  // Start runs once
    EXPECT_EQ(x(3), 0.0f);

    tweener().PlayAll();
    EXPECT_EQ(tweener().RegisteredCount(), 4u);
    EXPECT_FALSE(awake.IsActive());
    Frames(1);
    EXPECT_GT(x(3), 0.0f);  // DontPlay entries play too
}

TEST_F(DOTweeners, DisablingActsOnEachEntryByItsKillOptions) {
    // One object and one sequence per option: a 1 s move with a callback inside at 0.5 s.
    const char* options[] = {"Default", "KillDontComplete", "KillComplete",
                             "CompleteWithoutCallbacks", "CompleteWithCallbacks"};
    std::string entries;
    for (int i = 0; i < 5; ++i) {
        std::string n = std::to_string(i);
        entries += std::string(i ? ", " : "") + R"({"Name": "S)" + n + R"(", "KillOptions": ")" +
                   options[i] + R"(", "OnComplete": )" + Mark("done" + n) + R"(,
                   "Tweens": [{"Target": "o)" +
                   n + R"(", "Tween": "@tweens/MoveX"},
                              {"TweenType": "InsertCallback", "InsertTime": 0.5, "Callback": )" +
                   Mark("inner" + n) + "}]}";
    }
    Load(R"("SequenceDOers": [)" + entries + "]", 5);
    tweener().PlayAll();
    Seconds(0.25f);
    std::vector<TweenHandle> handles;
    // The handles have to be taken before disabling, because four of the five names are
    // unregistered by it.
    for (int i = 0; i < 5; ++i) handles.push_back(tweener().PlayedTween("S" + std::to_string(i)));
    const float stopped = x(1);
    tweener().SetEnabled(false);

    EXPECT_TRUE(tweener().IsRegistered("S0"));  // Default: left alone
    EXPECT_TRUE(handles[0].IsActive());
    for (int i = 1; i < 5; ++i) {
        SCOPED_TRACE(options[i]);
        EXPECT_FALSE(tweener().IsRegistered("S" + std::to_string(i)));
        EXPECT_FALSE(handles[i].IsActive());
    }
    EXPECT_EQ(x(1), stopped);  // killed where it stood
    for (int i = 2; i < 5; ++i) EXPECT_NEAR(x(i), 10, 1e-3) << options[i];
    // All three completing options fire the sequence's own OnComplete. The callback inside, still
    // ahead at 0.5 s when the sequences are stopped at 0.25 s, is passed over except by
    // CompleteWithCallbacks, which fires it before the completion.
    EXPECT_EQ(Marks(), (std::vector<std::string>{"done2", "done3", "inner4", "done4"}));

    // S0 carries on although its component is disabled. It passes its inner callback at 0.5 s and
    // its end at 1 s, which adds the last two marks.
    Seconds(1.0f);
    EXPECT_EQ(x(1), stopped);
    EXPECT_NEAR(x(0), 10, 1e-3);
    EXPECT_EQ(Marks(),
              (std::vector<std::string>{"done2", "done3", "inner4", "done4", "inner0", "done0"}));
}

TEST_F(DOTweeners, KillCompleteOnAFinishedTweenOnlyUnregistersIt) {
    WriteTween("Quick", "DOMover", R"("Duration": 0.1, "TargetPosition": {"x": 2})");
    Load(
        R"("TweenDOers": [)" +
        Entry("Quick", R"("KillOptions": "KillComplete", "OnComplete": )" + Mark("done"), "Quick") +
        "]");
    tweener().PlayNamed({"Quick"});
    // The tween ended after 0.1 s and has marked done. Completing it again on disabling must not
    // add a second mark.
    Seconds(0.25f);
    EXPECT_TRUE(tweener().IsRegistered("Quick"));  // finished tweens stay registered
    tweener().SetEnabled(false);
    EXPECT_FALSE(tweener().IsRegistered("Quick"));
    EXPECT_NEAR(x(0), 2, 1e-3);
    EXPECT_EQ(Marks(), std::vector<std::string>{"done"});
}

TEST_F(DOTweeners, StartAndCompleteCallbacksFireOncePerPlay) {
    WriteTween("Later", "DOMover", R"("Duration": 1, "Delay": 0.5, "TargetPosition": {"x": 1})");
    WriteTween("Loop", "DOMover",
               R"("Duration": 0.25, "LoopCount": -1, "TargetPosition": {"x": 1})");
    const std::string callbacks =
        R"("OnStart": )" + Mark("start") + R"(, "OnComplete": )" + Mark("done");
    Load(
        R"("TweenDOers": [)" + Entry("Later", callbacks, "Later") + ", " +
            Entry("Loop",
                  R"("OnStart": )" + Mark("loop start") + R"(, "OnComplete": )" + Mark("loop done"),
                  "Loop", 1) +
            "]",
        2);
    tweener().PlayNamed({"Later"});
    Seconds(0.25f);
    EXPECT_TRUE(Marks().empty());  // waiting in its delay
    Seconds(0.5f);
    EXPECT_EQ(Marks(), std::vector<std::string>{"start"});
    EXPECT_NEAR(MarkTime("start"), 0.5, 1.5 / 60);
    Seconds(1.0f);
    EXPECT_EQ(Marks(), (std::vector<std::string>{"start", "done"}));

    // Completed by request: still once each.
    tweener().PlayNamed({"Later"});
    // Past the 0.5 s delay OnStart has already fired, so completing the tween here adds just the
    // completion mark. The wait afterwards would show a repeated one.
    Seconds(0.75f);
    tweener().CompleteNamed(false, {"Later"});
    Seconds(0.5f);
    EXPECT_EQ(Marks(), (std::vector<std::string>{"start", "done", "start", "done"}));

    // Forever: never completes, even killed with complete.
    tweener().PlayNamed({"Loop"});
    // One second covers four plays of 0.25 s, yet the start is marked once and not once per loop.
    Seconds(1.0f);
    tweener().KillNamed(true, {"Loop"});
    Seconds(0.5f);
    EXPECT_EQ(Marks(), (std::vector<std::string>{"start", "done", "start", "done", "loop start"}));
}

TEST_F(DOTweeners, ADuplicateNameIsRefusedWithALogLineWhenLoadedAndWhenPlayed) {
    // Tweens and sequences share one set of names, and the first holder keeps the name: the
    // entries for o0 and o2 stay usable, while those for o1 and the sequence on o3 are reported by
    // index.
    Load(R"("TweenDOers": [)" + Entry("A", "", "MoveX", 0) + ", " + Entry("A", "", "MoveX", 1) +
             ", " + Entry("B", "", "MoveX", 2) + R"(],
            "SequenceDOers": [{"Name": "A", "Tweens": [{"Target": "o3", "Tween": "@tweens/MoveX"}]}])",
         4);
    std::vector<std::string> log = LogMessages();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("TweenDOers[1] reuses the name 'A'"), std::string::npos) << log[0];
    EXPECT_NE(log[1].find("SequenceDOers[0] reuses the name 'A'"), std::string::npos) << log[1];

    tweener().PlayAll();
    EXPECT_EQ(tweener().RegisteredCount(), 2u);
    Seconds(0.25f);
    EXPECT_GT(x(0), 0.0f);
    EXPECT_EQ(x(1), 0.0f);
    EXPECT_EQ(x(3), 0.0f);
    // Playing by name also reaches the first A alone; the refused entries stay still.
    tweener().PlayNamed({"A"});
    Seconds(0.25f);
    EXPECT_EQ(x(1), 0.0f);
    EXPECT_EQ(x(3), 0.0f);

    TweenHandle b = tweener().PlayedTween("B");
    // Old tweens of all the given names are killed before any new one starts. The first B
    // therefore replaces b quietly, and the second finds the name taken and is refused, which adds
    // exactly one log line.
    tweener().PlayNamed({"B", "B"});
    EXPECT_FALSE(b.IsActive());
    EXPECT_TRUE(tweener().PlayedTween("B").IsActive());
    EXPECT_EQ(tweener().RegisteredCount(), 2u);
    log = LogMessages();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_NE(log[2].find("'B' is already registered"), std::string::npos) << log[2];
}

TEST_F(DOTweeners, LevelDataCallsChainEntriesAndSurviveKillAll) {
    // First's completion plays Second through the component's data operation.
    Load(R"("TweenDOers": [)" +
             Entry("First", R"("OnComplete": [{"target": "tw", "method": "PlayNamed",
                                               "arg": "Second"}])") +
             ", " + Entry("Second", R"("OnStart": )" + Mark("second"), "MoveX", 1) + "]",
         2);
    // Called from scene data, PlayNamed takes a single name as its argument, whereas from code it
    // takes a list.
    tweener().PlayNamed({"First"});
    Seconds(0.5f);
    tweener().KillAll(true);  // First completes, and its callback registers Second
    EXPECT_NEAR(x(0), 10, 1e-3);
    EXPECT_FALSE(tweener().IsRegistered("First"));
    ASSERT_TRUE(tweener().IsRegistered("Second"));
    // Second was registered while KillAll was still at work and is not caught by it: after half of
    // its one-second move it stands at 5.
    Seconds(0.5f);
    EXPECT_NEAR(x(1), 5, 1e-3);
    EXPECT_EQ(Marks(), std::vector<std::string>{"second"});
}

TEST_F(DOTweeners, CallbacksOfADestroyedTweenerAreDropped) {
    // The tween animates another object, so it outlives the component that started it.
    Load(R"("TweenDOers": [)" +
             Entry("Go", R"("PlayOptions": "PlayOnAwake", "OnComplete": )" + Mark("done"), "MoveX",
                   1) +
             "]",
         2);
    Seconds(0.25f);
    // The component sits on o0 and the tween moves o1. The probe is an object of its own and
    // remains alive, so the absent mark means that the callback was dropped with the tweener.
    world().Destroy(object(0).gameObject());
    Seconds(1.0f);
    EXPECT_NEAR(x(1), 10, 1e-3);
    EXPECT_TRUE(Marks().empty());
}

TEST_F(DOTweeners, AnEntryWithoutAnAssetOrTargetIsALoadError) {
    struct Case {
        std::string fields;
        std::string expected;
    };
    const Case cases[] = {
        {R"("TweenDOers": [{"Name": "Go", "Target": "o0"}])",
         "TweenDOers[0] 'Go': Tween is not set"},
        {R"("TweenDOers": [{"Name": "Go", "Tween": "@tweens/MoveX"}])",
         "TweenDOers[0] 'Go': Target is not set"},
        {R"("SequenceDOers": [{"Name": "S", "Tweens": [{"TweenType": "Join", "Target": "o0"}]}])",
         "SequenceDOers[0] 'S' Tweens[0]: Tween is not set"},
        {R"("TweenDOers": [{"Name": "Slide", "Target": "o0", "Tween": "@tweens/Slide"}])",
         "TweenDOers[0] 'Slide': asset '@tweens/Slide' cannot animate"},
    };
    // Written ahead of the loop because the last case refers to it. That asset exists, but its
    // kind does not suit the plain object it is aimed at, so the error differs from that of an
    // unset field.
    WriteTween("Slide", "DOAnchorMover", R"("Duration": 1, "TargetPosition": {"x": 1})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        try {
            Load(c.fields);
            // FAIL returns from the test, so a case that loads without error also ends the cases
            // after it.
            FAIL() << "loaded";
        } catch (const engine::DataError& e) {
            std::string m = e.what();
            // The message has to name the scene file as well as the entry, so both are searched
            // for as parts of it.
            EXPECT_NE(m.find("scenes/Test.json"), std::string::npos) << m;
            EXPECT_NE(m.find(c.expected), std::string::npos) << m;
        }
    }
}

}  // namespace
