/*
 * Checks when coroutines resume, what ends them and how their errors are handled. A Stepper notes
 * each step with the frame number, so "woke@30" means the wait ended in frame 30. Tests start a
 * routine, step frames and compare the notes. The expected numbers rest on the fixture's fixed
 * step of 1/60 second.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/trace.h"
#include "tests/support/test_world.h"

using ::testing::ElementsAre;

namespace {

// Records the frame at which each step of its routines ran.
class Stepper : public engine::Behaviour {
public:
    std::vector<std::string> steps;

    void Note(const std::string& s) {
        steps.push_back(s + "@" + std::to_string(world().time().frameCount));
    }
    engine::Routine Wait(float seconds) {
        Note("begin");
        co_await engine::WaitForSeconds{seconds};
        Note("woke");
    }
    engine::Routine Forever() {
        for (;;) {
            co_await engine::NextFrame{};
            Note("tick");
        }
    }
    engine::Routine EndOfFrameTwice() {
        // Awaiting the same object again has to wait for the next frame's end; if it kept its
        // finished state, both notes would fall in one frame.
        engine::WaitForEndOfFrame wait;  // one wait object, awaited twice
        co_await wait;
        Note("end1");
        co_await wait;
        Note("end2");
    }
    engine::Routine Throws() {
        co_await engine::NextFrame{};
        throw std::runtime_error("routine broke");
    }
    void Update() override {
        if (noteUpdates) Note("update");
    }
    // Off by default, so that steps holds routine notes alone unless a test asks for updates too.
    bool noteUpdates = false;
};

class Routines : public test::WorldTest {
protected:
    Stepper& MakeStepper(const std::string& name = "S") {
        return world().CreateObject(name).AddComponent<Stepper>();
    }
};

TEST_F(Routines, WaitForSecondsUsesTheGameClockAndStopsWhileTheClockIsStopped) {
    auto& s = MakeStepper();
    // The body runs up to its first co_await inside this call, hence "begin@0" before any frame.
    s.StartCoroutine(s.Wait(0.5f));  // started before frame 1 at time 0
    EXPECT_THAT(s.steps, ElementsAre("begin@0"));
    Frames(29);
    EXPECT_EQ(s.steps.size(), 1u);
    Frames(1);
    EXPECT_THAT(s.steps, ElementsAre("begin@0", "woke@30"));

    s.steps.clear();
    s.StartCoroutine(s.Wait(0.5f));
    // Each frame now adds 1/120 second of game time, so 0.5 seconds take 60 frames, from frame 30
    // to frame 90.
    world().time().timeScale = 0.5f;  // half speed: 60 frames
    Frames(59);
    EXPECT_EQ(s.steps.size(), 1u);
    Frames(1);
    EXPECT_EQ(s.steps.back(), "woke@90");

    s.steps.clear();
    s.StartCoroutine(s.Wait(0.1f));
    world().time().timeScale = 0;
    // With the clock stopped no number of frames ends the wait. Once it runs again, 0.1 seconds
    // need 6 frames.
    Frames(600);
    EXPECT_EQ(s.steps.size(), 1u);
    world().time().timeScale = 1;
    Frames(6);
    EXPECT_EQ(s.steps.size(), 2u);
}

TEST_F(Routines, NextFrameResumesAfterUpdateOfTheFollowingFrame) {
    auto& s = MakeStepper();
    s.noteUpdates = true;
    Frames(1);
    s.steps.clear();
    // Started between frames 1 and 2, so the first tick belongs to frame 2 and follows that
    // frame's Update.
    s.StartCoroutine(s.Forever());
    Frames(2);
    EXPECT_THAT(s.steps, ElementsAre("update@2", "tick@2", "update@3", "tick@3"));
}

TEST_F(Routines, OneEndOfFrameWaitCanBeAwaitedAgainAndResumesOncePerFrame) {
    auto& s = MakeStepper();
    Frames(1);
    s.StartCoroutine(s.EndOfFrameTwice());
    Frames(1);
    EXPECT_THAT(s.steps, ElementsAre("end1@2"));
    Frames(1);
    EXPECT_THAT(s.steps, ElementsAre("end1@2", "end2@3"));
}

TEST_F(Routines, DisablingKeepsRoutinesDeactivatingAndDestroyingDropThem) {
    auto& s = MakeStepper();
    s.StartCoroutine(s.Forever());
    s.SetEnabled(false);
    Frames(2);
    // Two ticks although the component is disabled: being disabled stops its Update but not its
    // routines.
    EXPECT_EQ(s.steps.size(), 2u);

    s.gameObject().SetActive(false);
    Frames(2);
    EXPECT_EQ(s.steps.size(), 2u);
    s.gameObject().SetActive(true);
    Frames(2);
    EXPECT_EQ(s.steps.size(), 2u);  // dropped, not paused
    EXPECT_EQ(world().routines().RunningCount(), 0u);

    s.StartCoroutine(s.Forever());
    // Here destruction, not deactivation, has to clear the running routine, and it has done so by
    // the end of the frame.
    world().Destroy(s.gameObject());
    Frames(1);
    EXPECT_EQ(world().routines().RunningCount(), 0u);
}

TEST_F(Routines, StopAllAndStopOneEndRoutinesWhereTheyWait) {
    auto& s = MakeStepper();
    auto a = s.StartCoroutine(s.Forever());
    // Due at frame 60. The 120 frames after StopAllCoroutines run well past that, so a routine
    // still alive would have noted "woke".
    s.StartCoroutine(s.Wait(1));
    s.StopCoroutine(a);
    s.StopCoroutine(a);  // stale handles are harmless
    Frames(1);
    EXPECT_THAT(s.steps, ElementsAre("begin@0"));
    s.StopAllCoroutines();
    Frames(120);
    EXPECT_THAT(s.steps, ElementsAre("begin@0"));
}

TEST_F(Routines, StartingOnAnInactiveObjectIsRefused) {
    auto& s = MakeStepper();
    s.gameObject().SetActive(false);
    EXPECT_THROW(s.StartCoroutine(s.Forever()), engine::InvalidOperationError);
}

TEST_F(Routines, AnExceptionInARoutineIsLoggedAndOtherRoutinesGoOn) {
    auto& s = MakeStepper("Breaker");
    s.StartCoroutine(s.Throws());
    s.StartCoroutine(s.Forever());
    Frames(2);
    // Forever ticks in frames 1 and 2 although Throws, started before it on the same component,
    // failed in frame 1. The single log message shows that the failed routine is not resumed
    // again.
    EXPECT_EQ(s.steps.size(), 2u);
    auto logs = LogMessages();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_THAT(logs[0], ::testing::HasSubstr("'Breaker'"));
    EXPECT_THAT(logs[0], ::testing::HasSubstr("routine broke"));
}

TEST_F(Routines, ARoutineCanStopItsOwnRoutinesFromInside) {
    struct SelfStopper : engine::Behaviour {
        int after = 0;
        engine::Routine Run() {
            co_await engine::NextFrame{};
            // Called from the very routine it stops, so the scheduler has to cope with losing the
            // one it is running. The counter stays 0 because the wait below never resumes.
            StopAllCoroutines();
            co_await engine::NextFrame{};
            ++after;
        }
    };
    auto& s = world().CreateObject("S").AddComponent<SelfStopper>();
    s.StartCoroutine(s.Run());
    Frames(3);
    EXPECT_EQ(s.after, 0);
    EXPECT_EQ(world().routines().RunningCount(), 0u);
}

}  // namespace
