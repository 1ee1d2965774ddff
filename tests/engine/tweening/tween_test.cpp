/*
 * Checks single tweens: how they start, advance, loop and finish, and what their handles still do
 * afterwards. Most tests tween a local float through TweenFloat(), step the world, and compare the
 * value, the callback counts and IsActive(). A tween starts without being asked and is written
 * during the world's step, while From(), Complete() and Kill() act at once. Coarse steps of 0.125
 * put the clock on exact times; the default 1/60 second is not exact in binary, so checks part-way
 * through allow a tolerance.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tweening/transform_tweens.h"
#include "tests/engine/tweening/tween_fixture.h"

namespace {

using engine::Color;
using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;
using engine::tween::EaseCurve;
using engine::tween::LoopMode;
using engine::tween::TweenHandle;

class Tweens : public test::TweenTest {};

TEST_F(Tweens, StartOnTheirOwnAndReachTheEndWithEachCallbackOnce) {
    float x = 2;
    int starts = 0, completions = 0;
    TweenHandle h = TweenFloat(x, 10.0f, 1.0f)
                        .SetEase(EaseCurve::Linear)
                        .OnStart([&] { ++starts; })
                        .OnComplete([&] { ++completions; });
    EXPECT_TRUE(h.IsActive());
    EXPECT_EQ(x, 2.0f);  // nothing moves before the frame's tween update
    Run(0.5f);
    EXPECT_NEAR(x, 6.0f, 1e-3f);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(completions, 0);
    // 66 frames in all, about 1.1 seconds. Going past the end means that rounding in the frame
    // time cannot leave the tween unfinished, and the end value is written exactly.
    Run(0.6f);
    EXPECT_EQ(x, 10.0f);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(h.IsActive());
}

TEST_F(Tweens, ZeroLengthTweensEndOnTheirFirstUpdate) {
    float x = 0;
    int completions = 0;
    TweenFloat(x, 3.0f, 0.0f).OnComplete([&] { ++completions; });
    // A negative duration is treated like zero: the end value and one completion in the first
    // update.
    TweenFloat(x, 3.0f, -1.0f).OnComplete([&] { ++completions; });
    Run(kFrame);
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(completions, 2);
}

TEST_F(Tweens, AdvanceOnTheScaledGameClock) {
    float x = 0;
    TweenFloat(x, 1.0f, 1.0f).SetEase(EaseCurve::Linear);
    // Set after the tween was made, so the scale has to be applied as the clock advances and not
    // fixed at creation. One second of steps then counts as half a second.
    world().time().timeScale = 0.5f;
    Run(1.0f);
    EXPECT_NEAR(x, 0.5f, 1e-3f);
}

TEST_F(Tweens, ReadTheirStartWhenTheDelayIsOver) {
    float x = 0;
    int starts = 0;
    TweenFloat(x, 10.0f, 1.0f).SetEase(EaseCurve::Linear).SetDelay(0.5f).OnStart([&] { ++starts; });
    Run(0.25f, 0.125f);
    // The start value is read when the delay ends, so the tween runs from 4 to 10 and stands at 4
    // + 6 * 0.5 = 7 half-way. A start read at creation would give 5.
    x = 4;  // moved by someone else while the tween waits
    Run(0.25f, 0.125f);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(x, 4.0f);
    Run(0.5f, 0.125f);
    EXPECT_NEAR(x, 7.0f, 1e-4f);
}

// One row of the loop table: a tween from 0 to 1 over one second is run for `time` seconds and
// then compared.
struct LoopCase {
    LoopMode mode;
    // The number of times the tween plays; 0 counts as 1 and -1 loops forever.
    int loops;
    float time;
    float expected;
    bool activeAfter;
};

class TweenLoops : public test::TweenTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(TweenLoops, PlaceTheValueByLoopMode) {
    const LoopCase& c = GetParam();
    float x = 0;
    TweenHandle h = TweenFloat(x, 1.0f, 1.0f).SetEase(EaseCurve::Linear).SetLoops(c.loops, c.mode);
    Run(c.time, 0.125f);
    EXPECT_NEAR(x, c.expected, 1e-4f);
    EXPECT_EQ(h.IsActive(), c.activeAfter);
}

// Yoyo runs every second loop backwards. After 11.25 seconds it is 0.25 into its twelfth loop, a
// backward one, hence 1 - 0.25 = 0.75. Incremental adds 1 per finished loop, so 10.5 seconds give
// 10 + 0.5. Runs of 5 seconds outlast the finite cases and show the value they rest on.
INSTANTIATE_TEST_SUITE_P(
    Modes, TweenLoops,
    ::testing::Values(LoopCase{LoopMode::Restart, 3, 1.25f, 0.25f, true},
                      LoopCase{LoopMode::Restart, 3, 5.0f, 1.0f, false},
                      LoopCase{LoopMode::Yoyo, 3, 1.25f, 0.75f, true},
                      LoopCase{LoopMode::Yoyo, 2, 5.0f, 0.0f, false},  // ends back at the start
                      LoopCase{LoopMode::Yoyo, 3, 5.0f, 1.0f, false},
                      LoopCase{LoopMode::Incremental, 3, 1.5f, 1.5f, true},
                      LoopCase{LoopMode::Incremental, 3, 5.0f, 3.0f, false},
                      LoopCase{LoopMode::Restart, 0, 5.0f, 1.0f, false},  // 0 plays once
                      LoopCase{LoopMode::Yoyo, -1, 11.25f, 0.75f, true},
                      LoopCase{LoopMode::Incremental, -1, 10.5f, 10.5f, true}));

TEST_F(Tweens, FromJumpsToTheEndAndAnimatesBack) {
    float x = 2;
    // From() without a value swaps the ends: x starts at 10 and returns to the 2 it held when the
    // tween was made.
    TweenFloat(x, 10.0f, 1.0f).SetEase(EaseCurve::Linear).From();
    EXPECT_EQ(x, 10.0f);  // at once, not on the next frame
    Run(0.5f, 0.125f);
    EXPECT_NEAR(x, 6.0f, 1e-4f);
    Run(1.0f, 0.125f);
    EXPECT_EQ(x, 2.0f);
}

TEST_F(Tweens, FromValueStartsAtTheGivenValue) {
    float x = 2;
    // With a value, the end stays 10 and only the start changes. The 2 that x held plays no part:
    // half-way from 6 to 10 is 8.
    TweenFloat(x, 10.0f, 1.0f).SetEase(EaseCurve::Linear).From(6.0f);
    EXPECT_EQ(x, 6.0f);
    Run(0.5f, 0.125f);
    EXPECT_NEAR(x, 8.0f, 1e-4f);
    Run(1.0f, 0.125f);
    EXPECT_EQ(x, 10.0f);
}

TEST_F(Tweens, FromValueOfTheWrongTypeIsRefused) {
    float x = 0;
    TweenHandle h = TweenFloat(x, 1.0f, 1.0f);
    // The value has to match the tween's own type; a Vector3 is not converted for a float tween.
    EXPECT_THROW(h.From(Vector3{1, 2, 3}), engine::InvalidOperationError);
}

TEST_F(Tweens, SnapRoundsEveryWrittenValue) {
    engine::Transform& t = MakeObject();
    engine::tween::Move(t, {10, 0, 0}, 1.0f, true).SetEase(EaseCurve::Linear);
    std::vector<float> seen;
    // Stepped one frame at a time so that each written position is seen, not just the last. After
    // 20 frames the unrounded x would be 10 * 20 / 60 = 3.33.
    for (int i = 0; i < 20; ++i) {
        world().Step(1.0f / 60.0f);
        seen.push_back(t.position().x);
    }
    for (float x : seen) EXPECT_EQ(x, std::round(x));
    EXPECT_EQ(seen.back(), 3.0f);  // 3.33 rounded
}

TEST_F(Tweens, TweenOtherValueTypesThroughGetterAndSetter) {
    Vector2 v2;
    Color color{0, 0, 0, 0};
    Quaternion q;
    // The getters and setters refer to the locals above, which therefore have to outlive the last
    // step that updates these tweens.
    tweens()
        .To([&] { return v2; }, [&](Vector2 v) { v2 = v; }, Vector2{2, 4}, 1.0f)
        .SetEase(EaseCurve::Linear);
    tweens()
        .To([&] { return color; }, [&](Color c) { color = c; }, Color{1, 1, 1, 1}, 1.0f)
        .SetEase(EaseCurve::Linear);
    tweens()
        .To([&] { return q; }, [&](Quaternion r) { q = r; }, Quaternion::Euler(0, 270, 0), 1.0f)
        .SetEase(EaseCurve::Linear);
    Run(0.5f, 0.125f);
    EXPECT_NEAR(v2.x, 1.0f, 1e-4f);
    EXPECT_NEAR(v2.y, 2.0f, 1e-4f);
    EXPECT_NEAR(color.g, 0.5f, 1e-4f);
    EXPECT_NEAR(color.a, 0.5f, 1e-4f);
    // The shorter way to 270 is a quarter turn left; half-way is 45 degrees left.
    test::ExpectNear(q * Vector3::forward(), {-0.70711f, 0, 0.70711f});
}

TEST_F(Tweens, CompleteJumpsToTheEndOnceButNotForALoopForever) {
    float finite = 0, forever = 0;
    int finiteDone = 0, foreverDone = 0;
    TweenHandle a = TweenFloat(finite, 5.0f, 1.0f).OnComplete([&] { ++finiteDone; });
    TweenHandle b = TweenFloat(forever, 5.0f, 1.0f).SetLoops(-1).OnComplete([&] { ++foreverDone; });
    Run(0.25f);
    a.Complete();
    // A tween that loops forever has no end to jump to, so Complete() leaves it running and fires
    // nothing.
    b.Complete();
    EXPECT_EQ(finite, 5.0f);
    EXPECT_EQ(finiteDone, 1);
    EXPECT_FALSE(a.IsActive());
    EXPECT_TRUE(b.IsActive());
    EXPECT_EQ(foreverDone, 0);
    EXPECT_LT(forever, 5.0f);

    // Completing or killing again does nothing.
    a.Complete();
    a.Kill(true);
    EXPECT_EQ(finiteDone, 1);

    // Not even kill-with-complete completes a tween that loops forever.
    b.Kill(true);
    EXPECT_FALSE(b.IsActive());
    EXPECT_EQ(foreverDone, 0);
}

TEST_F(Tweens, CompleteBeforeTheStartFiresStartThenCompletion) {
    float x = 0;
    std::vector<std::string> calls;
    TweenHandle h = TweenFloat(x, 3.0f, 1.0f)
                        .SetDelay(2.0f)
                        .OnStart([&] { calls.push_back("start"); })
                        .OnComplete([&] { calls.push_back("complete"); });
    // Called during the delay, before the tween has started. It skips the remaining wait and still
    // fires OnStart first, so a completion is not seen without its start.
    h.Complete();
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "complete"}));
}

TEST_F(Tweens, KillStopsWhereItStandsOrCompletesFirst) {
    float stopped = 0, completed = 0;
    int stoppedDone = 0, completedDone = 0;
    TweenHandle a = TweenFloat(stopped, 8.0f, 1.0f).OnComplete([&] { ++stoppedDone; });
    TweenHandle b = TweenFloat(completed, 8.0f, 1.0f).OnComplete([&] { ++completedDone; });
    Run(0.5f);
    const float where = stopped;
    a.Kill();
    b.Kill(true);
    // Long enough for either tween to have finished had it still been running, so an unchanged
    // value shows that Kill() really stopped it.
    Run(1.0f);
    EXPECT_EQ(stopped, where);
    EXPECT_EQ(stoppedDone, 0);
    EXPECT_EQ(completed, 8.0f);
    EXPECT_EQ(completedDone, 1);
    EXPECT_FALSE(a.IsActive());
    EXPECT_FALSE(b.IsActive());
}

TEST_F(Tweens, StaleHandlesNeverReachTheTweenThatReusesTheirStorage) {
    float first = 0, second = 0;
    TweenHandle old = TweenFloat(first, 1.0f, 0.1f);
    Run(0.5f);
    // The rest only means something if the old tween has ended, so the test stops here otherwise.
    ASSERT_FALSE(old.IsActive());
    TweenHandle fresh = TweenFloat(second, 1.0f, 1.0f).SetEase(EaseCurve::Linear);
    old.Kill();
    old.Complete();
    // Setters on a stale handle can still be chained but change nothing. Had the delay reached the
    // new tween, `second` would still be 0 after half a second.
    old.SetLoops(-1).SetDelay(5.0f).OnComplete([] { FAIL() << "stale handle reached a tween"; });
    Run(0.5f, 0.125f);
    EXPECT_TRUE(fresh.IsActive());
    EXPECT_NEAR(second, 0.5f, 1e-4f);
    // A handle that never referred to a tween accepts the same calls as a stale one.
    TweenHandle empty;
    empty.Kill(true);
    EXPECT_FALSE(empty.IsActive());
}

TEST_F(Tweens, HandlesOutliveTheirWorld) {
    float x = 0;
    TweenHandle h = TweenFloat(x, 1.0f, 1.0f);
    // Destroys the world and its tween service while the handle remains. The calls below have to
    // notice this without touching the service, and world() may not be used from here on.
    world_.reset();
    EXPECT_FALSE(h.IsActive());
    h.Kill(true);
    h.Complete(true);
}

TEST_F(Tweens, TweenOfADestroyedObjectIsKilledQuietly) {
    engine::Transform& t = MakeObject();
    int completions = 0;
    TweenHandle h = engine::tween::Move(t, {5, 0, 0}, 1.0f).OnComplete([&] { ++completions; });
    Run(0.25f);
    world().Destroy(t.gameObject());
    // Runs past the tween's one-second length, so a completion would have shown up. `t` refers to
    // a destroyed object by now and may not be read.
    Run(2.0f);
    EXPECT_FALSE(h.IsActive());
    EXPECT_EQ(completions, 0);
}

TEST_F(Tweens, CallbacksCanStartAndKillTweens) {
    float a = 0, b = 0;
    TweenHandle chained;
    TweenHandle first = TweenFloat(a, 1.0f, 0.25f);
    // Attached in a separate statement, once `first` holds the handle that the callback captures
    // by reference. The callback runs inside the tween update, so both calls in it change the set
    // of tweens while that set is being worked through.
    first.OnComplete([&] {
        first.Kill();  // killing the tween whose callback runs is harmless
        chained = TweenFloat(b, 1.0f, 0.25f).SetEase(EaseCurve::Linear);
    });
    Run(0.25f, 0.125f);
    EXPECT_EQ(a, 1.0f);
    EXPECT_TRUE(chained.IsActive());
    EXPECT_EQ(b, 0.0f);  // starts with the next update
    Run(0.125f, 0.125f);
    EXPECT_NEAR(b, 0.5f, 1e-4f);
}

TEST_F(Tweens, AnExceptionInACallbackIsLoggedAndTheFrameGoesOn) {
    float a = 0, b = 0;
    // The throw may not escape from the world's step, nor keep the second tween, which ends at the
    // same time, from reaching its end. The first tween's value is already written when its
    // callback fails.
    TweenFloat(a, 1.0f, 0.1f).OnComplete([] { throw engine::Error("broken callback"); });
    TweenFloat(b, 1.0f, 0.1f);
    Run(0.5f);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b, 1.0f);
}

}  // namespace
