/*
 * Checks how a sequence lays tweens, callbacks and other sequences on one timeline and drives them
 * from the world's clock. Each test builds a sequence over local floats or a Transform, steps the
 * world with Run(), then compares the values and the callback log with what the timeline time
 * implies. Steps have to be added before the first frame runs, because a started sequence refuses
 * more. Step sizes and durations are multiples of 1/8 second, which is why floats can be compared
 * for exact equality.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/tweening/transform_tweens.h"
#include "tests/engine/tweening/tween_fixture.h"

namespace {

using engine::Vector3;
using engine::tween::EaseCurve;
using engine::tween::LoopMode;
using engine::tween::SequenceHandle;
using engine::tween::TweenHandle;

class Sequences : public test::TweenTest {
protected:
    static constexpr float kStep = 0.125f;  // exact in binary, so step boundaries are exact

    // The linear ease keeps the value proportional to elapsed time, so expected numbers can be
    // worked out by hand: a quarter of the duration gives a quarter of the way.
    TweenHandle Linear(float& target, float end, float duration) {
        return TweenFloat(target, end, duration).SetEase(EaseCurve::Linear);
    }
    // Records which callbacks fired, in order.
    std::vector<std::string> calls;
    // The callback holds its own copy of the name but reaches the log through this, so it may only
    // run while the fixture lives.
    std::function<void()> Note(std::string name) {
        return [this, name] { calls.push_back(name); };
    }
};

TEST_F(Sequences, AppendJoinCallbackAndInsertPlaceStepsOnTheTimeline) {
    float a = 0, b = 0, d = 0;
    // -1 stands for "not fired yet", as no recorded time is negative.
    double aStart = -1, bStart = -1, dStart = -1, cTime = -1;
    auto now = [this] { return world().time().time; };
    SequenceHandle s = tweens().Sequence();
    s.Append(Linear(a, 1.0f, 1.0f).OnStart([&] { aStart = now(); }));
    // Join shares the start of the step before it, so this one covers 0 to 0.5. The callback
    // appended next still lands at 1.0, the end of the longer step.
    s.Join(Linear(b, 1.0f, 0.5f).OnStart([&] { bStart = now(); }));
    s.AppendCallback([&] { cTime = now(); });
    // Insert takes an absolute timeline time. This step covers 0.25 to 0.75 and so leaves the
    // sequence's length at 1 second.
    s.Insert(0.25f, Linear(d, 1.0f, 0.5f).OnStart([&] { dStart = now(); }));

    Run(kStep, kStep);
    EXPECT_EQ(aStart, kStep);  // both started in the first frame, at sequence time 0
    EXPECT_EQ(bStart, kStep);
    EXPECT_EQ(a, 0.125f);
    EXPECT_EQ(b, 0.25f);
    EXPECT_EQ(dStart, -1.0);
    // Two frames, up to 0.375. The inserted step is then 0.125 into its 0.5 seconds, which gives d
    // = 0.25.
    Run(0.25f, kStep);
    EXPECT_EQ(dStart, 0.25);  // the frame that reaches 0.25
    EXPECT_EQ(d, 0.25f);
    // Stops at 0.875, one frame short of the callback at 1.0.
    Run(0.5f, kStep);
    EXPECT_EQ(cTime, -1.0);
    Run(kStep, kStep);
    EXPECT_EQ(cTime, 1.0);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b, 1.0f);
    EXPECT_EQ(d, 1.0f);
    EXPECT_FALSE(s.IsActive());
}

TEST_F(Sequences, LaterStepsStartFromWhereEarlierOnesLeftTheTarget) {
    engine::Transform& t = MakeObject();
    SequenceHandle s = tweens().Sequence();
    s.Append(engine::tween::Move(t, {1, 0, 0}, 1.0f).SetEase(EaseCurve::Linear));
    s.Append(engine::tween::Move(t, {1, 0, 2}, 1.0f).SetEase(EaseCurve::Linear));
    // Half-way through the second move. Its start is read when the step begins, at {1, 0, 0}; a
    // start read on creation, {0, 0, 0}, would give x = 0.5 here instead of 1.
    Run(1.5f, kStep);
    test::ExpectNear(t.position(), {1, 0, 1});
    Run(1.0f, kStep);
    test::ExpectNear(t.position(), {1, 0, 2});
}

TEST_F(Sequences, CompleteFiresTheSkippedCallbacksOnlyWhenAsked) {
    for (bool withCallbacks : {false, true}) {
        // Both passes share one fixture, so the log of the first has to go.
        calls.clear();
        float x = 0;
        SequenceHandle s = tweens().Sequence();
        s.Append(Linear(x, 4.0f, 1.0f).OnComplete(Note("tween done")));
        s.InsertCallback(0.5f, Note("at 0.5"));
        s.AppendCallback(Note("at end"));
        s.OnComplete(Note("sequence done"));
        // Stops before the first callback at 0.5, so whatever is logged later comes from
        // Complete().
        Run(0.25f, kStep);
        s.Complete(withCallbacks);
        EXPECT_EQ(x, 4.0f);
        EXPECT_FALSE(s.IsActive());
        if (withCallbacks) {
            // In timeline order, though the jump covers them all at once.
            EXPECT_EQ(calls, (std::vector<std::string>{"at 0.5", "tween done", "at end",
                                                       "sequence done"}));
        } else {
            // The sequence's own OnComplete fires in either case; the flag only governs callbacks
            // on the timeline, including the OnComplete of a step.
            EXPECT_EQ(calls, (std::vector<std::string>{"sequence done"}));
        }
    }
}

TEST_F(Sequences, CompletingALoopingSequenceFiresTheCallbacksOfEveryLoopItJumps) {
    // The same callbacks, in the same order, as playing the loops through frame by frame.
    auto play = [&](LoopMode mode, bool complete) {
        calls.clear();
        float x = 0;
        SequenceHandle s = tweens().Sequence();
        s.Append(Linear(x, 4.0f, 1.0f).OnComplete(Note("tween done")));
        s.InsertCallback(0.5f, Note("at 0.5"));
        s.AppendCallback(Note("at end"));
        s.SetLoops(3, mode);
        s.OnComplete(Note("sequence done"));
        Run(kStep, kStep);
        if (complete)
            s.Complete(true);
        else
            Run(3.0f, kStep);
        EXPECT_FALSE(s.IsActive());
        return calls;
    };
    // Three loops of three callbacks, then the sequence's own completion, once: ten entries.
    // "tween done" and "at end" both fall at 1.0 and fire in the order they were added.
    const std::vector<std::string> restart{"at 0.5",     "tween done",   "at end", "at 0.5",
                                           "tween done", "at end",       "at 0.5", "tween done",
                                           "at end",     "sequence done"};
    EXPECT_EQ(play(LoopMode::Restart, true), restart);
    // The frame-by-frame log is the reference for the other modes, whose order is not spelled out
    // here. The count guards against both ways dropping the same callbacks, for instance on a Yoyo
    // loop's way back.
    for (LoopMode mode : {LoopMode::Restart, LoopMode::Yoyo, LoopMode::Incremental}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const std::vector<std::string> played = play(mode, false);
        EXPECT_EQ(play(mode, true), played);
        EXPECT_EQ(std::count(played.begin(), played.end(), "at 0.5"), 3);
    }
}

TEST_F(Sequences, KillWithCompleteEndsTheTimelineAndItsSteps) {
    float x = 0;
    TweenHandle step = Linear(x, 2.0f, 1.0f);
    SequenceHandle s = tweens().Sequence();
    s.Append(step).OnComplete(Note("done"));
    Run(0.25f, kStep);
    // Kill(true) runs the timeline to its end before ending it, so x reaches 2 rather than staying
    // at 0.5.
    s.Kill(true);
    EXPECT_EQ(x, 2.0f);
    EXPECT_EQ(calls, std::vector<std::string>{"done"});
    EXPECT_FALSE(s.IsActive());
    EXPECT_FALSE(step.IsActive());
}

TEST_F(Sequences, DriveTheirStepsWhichIgnoreControlOfTheirOwn) {
    float x = 0;
    TweenHandle step = Linear(x, 1.0f, 1.0f);
    SequenceHandle s = tweens().Sequence();
    s.Append(step);
    EXPECT_TRUE(step.IsNested());
    // Once appended, the step belongs to the sequence. If either call took effect, x would not be
    // 0.5 after half a second; only killing the sequence ends the step.
    step.Kill();
    step.Complete();
    Run(0.5f, kStep);
    EXPECT_TRUE(step.IsActive());
    EXPECT_EQ(x, 0.5f);
    s.Kill();
    EXPECT_FALSE(step.IsActive());
}

TEST_F(Sequences, EaseAppliesToTheWholeTimeline) {
    float x = 0, y = 0;
    SequenceHandle s = tweens().Sequence();
    s.Append(Linear(x, 1.0f, 1.0f));
    s.Append(Linear(y, 1.0f, 1.0f));
    s.SetEase(EaseCurve::InQuad);
    // The second step starts at timeline time 1.0, so y has not moved although half of the two
    // seconds has passed.
    Run(1.0f, kStep);  // eased timeline time: 2 * 0.5^2 = 0.5
    EXPECT_EQ(x, 0.5f);
    EXPECT_EQ(y, 0.0f);
}

TEST_F(Sequences, DelayHoldsTheWholeTimeline) {
    float x = 0;
    SequenceHandle s = tweens().Sequence();
    s.Append(Linear(x, 1.0f, 1.0f));
    s.SetDelay(0.5f).OnStart(Note("start"));
    Run(0.375f, kStep);
    EXPECT_EQ(x, 0.0f);
    EXPECT_TRUE(calls.empty());
    // Reaches 0.75, which is 0.25 past the delay. The sequence's OnStart waits for the delay too.
    Run(0.375f, kStep);
    EXPECT_EQ(x, 0.25f);
    EXPECT_EQ(calls, std::vector<std::string>{"start"});
}

TEST_F(Sequences, RestartLoopsReplayStepsAndCallbacks) {
    float x = 0;
    SequenceHandle s = tweens().Sequence();
    s.Append(Linear(x, 1.0f, 1.0f).OnStart(Note("step start")).OnComplete(Note("step end")));
    s.InsertCallback(0.0f, Note("zero"));
    s.InsertCallback(0.5f, Note("half"));
    s.SetLoops(2, LoopMode::Restart);
    // A quarter into the second loop: x has gone back to 0 and climbed to 0.25 again.
    Run(1.25f, kStep);
    EXPECT_EQ(x, 0.25f);
    Run(1.0f, kStep);
    EXPECT_EQ(x, 1.0f);
    // A step's OnStart and OnComplete fire again in each loop. "step start" precedes "zero", both
    // at time 0, because the step was added first.
    const std::vector<std::string> loop{"step start", "zero", "half", "step end"};
    std::vector<std::string> twice = loop;
    twice.insert(twice.end(), loop.begin(), loop.end());
    EXPECT_EQ(calls, twice);
    EXPECT_FALSE(s.IsActive());
}

TEST_F(Sequences, YoyoLoopsPlayTheTimelineBackwards) {
    engine::Transform& t = MakeObject();
    SequenceHandle s = tweens().Sequence();
    s.Append(engine::tween::Move(t, {2, 0, 0}, 1.0f).SetEase(EaseCurve::Linear));
    s.Append(engine::tween::Move(t, {2, 0, 2}, 1.0f).SetEase(EaseCurve::Linear));
    s.SetLoops(2, LoopMode::Yoyo);
    Run(2.5f, kStep);  // half-way back through the second step
    test::ExpectNear(t.position(), {2, 0, 1});
    // At 3.5 seconds the four-second run has 0.5 left, so the timeline stands at 0.5, half-way
    // through the first move.
    Run(1.0f, kStep);
    test::ExpectNear(t.position(), {1, 0, 0});
    Run(1.0f, kStep);
    test::ExpectNear(t.position(), {0, 0, 0});
    EXPECT_FALSE(s.IsActive());
}

TEST_F(Sequences, IncrementalLoopsCarryOnFromTheLastEnd) {
    float x = 0;
    SequenceHandle s = tweens().Sequence();
    s.Append(Linear(x, 1.0f, 1.0f));
    s.SetLoops(3, LoopMode::Incremental);
    // Each loop adds the full change of the one before: 1 from the first loop plus 0.5 from the
    // second.
    Run(1.5f, kStep);
    EXPECT_EQ(x, 1.5f);
    Run(2.0f, kStep);
    EXPECT_EQ(x, 3.0f);
}

TEST_F(Sequences, AStepsOwnDelayAndLoopsTakeTheirPlaceOnTheTimeline) {
    float x = 0;
    SequenceHandle s = tweens().Sequence();
    // On the timeline the step takes 0.5 + 2 * 1 = 2.5 seconds, so the callback appended next
    // lands at 2.5.
    s.Append(Linear(x, 1.0f, 1.0f).SetDelay(0.5f).SetLoops(2, LoopMode::Yoyo));
    s.AppendCallback(Note("after"));
    Run(1.0f, kStep);
    EXPECT_EQ(x, 0.5f);
    // At 2.25 the step is 1.75 past its delay: 0.75 into the way back, hence 0.25.
    Run(1.25f, kStep);
    EXPECT_EQ(x, 0.25f);  // on its way back
    EXPECT_TRUE(calls.empty());
    Run(0.25f, kStep);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(calls, std::vector<std::string>{"after"});
    EXPECT_FALSE(s.IsActive());
}

TEST_F(Sequences, SequencesNest) {
    engine::Transform& t = MakeObject();
    float x = 0;
    SequenceHandle inner = engine::tween::Jump(t, {2, 0, 0}, 1.0f, 1, 1.0f);
    SequenceHandle outer = tweens().Sequence();
    outer.Append(Linear(x, 1.0f, 1.0f));
    outer.Append(inner);
    // The outer timeline is 0.5 past the first step, so the nested one-second jump is at the top
    // of its single hop.
    Run(1.5f, kStep);
    EXPECT_EQ(x, 1.0f);
    test::ExpectNear(t.position(), {1, 1, 0});
    Run(1.0f, kStep);
    test::ExpectNear(t.position(), {2, 0, 0});
}

TEST_F(Sequences, RefuseStepsOnceStartedOrTwiceAdded) {
    float x = 0;
    TweenHandle step = Linear(x, 1.0f, 1.0f);
    SequenceHandle s = tweens().Sequence();
    s.Append(step);
    SequenceHandle other = tweens().Sequence();
    // A step can belong to one sequence only, and a sequence cannot contain itself.
    EXPECT_THROW(other.Append(step), engine::InvalidOperationError);
    EXPECT_THROW(s.Append(s), engine::InvalidOperationError);
    Run(kStep, kStep);
    EXPECT_THROW(s.AppendCallback([] {}), engine::InvalidOperationError);
}

}  // namespace
