#include <gtest/gtest.h>

#include "engine/core/error.h"
#include "game/gameplay/ghost/level_root.h"
#include "tests/game/ghost/ghost_fixture.h"

namespace ghosttest {
namespace {

using engine::Vector3;

TEST_F(GhostTest, SpeakerDownWinsInTheSameFrameWithOneWarning) {
    StartLevel();
    Possess("Cleo");
    PlaceGhost({20, 0, 18.5f});
    Frames(1);
    const uint64_t hit = Frame();
    GhostBehaviour& g = ghost();
    EXPECT_TRUE(g.doorReached);
    EXPECT_FALSE(g.canMove);
    EXPECT_EQ(Pulses("Warning"), (std::vector<uint64_t>{hit}));
    auto reports = Reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), (std::pair<std::string, uint64_t>{"Level Completed", hit}));
    EXPECT_TRUE(AnimatorOf("Cleo").GetBool(PossesableBehaviour::Hit1));
    // Cleo faces the speaker, levelled to her own height.
    Vector3 f = Object("Cleo").transform().forward();
    EXPECT_NEAR(f.y, 0, 1e-4);
    EXPECT_GT(f.z, 0.99f);
    EXPECT_FALSE(Object("SpeakerHip").activeSelf());
    Frames(13);  // dollDelay 0.2 s
    EXPECT_TRUE(Object("SpeakerHip").activeSelf());
    EXPECT_FALSE(AnimatorOf("Speaker").enabled());

    // The door no longer reacts; no camera was raised.
    PlaceGhost({0, 0, 39});
    Frames(120);
    EXPECT_EQ(Reports().size(), reports.size());
    EXPECT_EQ(Priority("SuccessCam"), 9);
    EXPECT_EQ(Pulses("Warning").size(), 1u);
}

TEST_F(GhostTest, DoorWithTheCorrectPersonRaisesTheCameraAndWinsAsTheWalkOutStarts) {
    StartLevel();
    Possess("Cleo");
    const size_t before = Reports().size();
    PlaceGhost({0, 0, 39});
    Frames(1);
    const uint64_t contact = Frame();
    GhostBehaviour& g = ghost();
    const Vector3 atDoor = g.transform().position();
    EXPECT_EQ(Priority("SuccessCam"), 11);
    EXPECT_TRUE(follow().lockCamTarget);
    // The follow point stays put, under the level root so that it goes with the level.
    EXPECT_EQ(Object("CamPoint").transform().parent(), ghost_detail::FindLevelRoot(world()));
    EXPECT_NE(ghost_detail::FindLevelRoot(world()), nullptr);
    EXPECT_TRUE(AnimatorOf("Guard").GetBool(GhostBehaviour::Buyrun));
    Vector3 f = g.transform().forward();  // turned to the door point (5, y, 45)
    EXPECT_NEAR(f.y, 0, 1e-4);
    EXPECT_NEAR(f.x / f.z, 5.0f / 6.0f, 1e-3);
    EXPECT_EQ(Reports().size(), before);

    const Vector3 follower = follow().transform().position();
    const uint64_t won = StepUntil(
        [&] {
            if (Reports().size() == before) {
                EXPECT_EQ(g.transform().position(), atDoor);  // still until the walk-out
            }
            return Reports().size() > before;
        },
        200);
    EXPECT_NEAR((won - contact) / 60.0, 1.5, 1.5 / 60);
    EXPECT_EQ(Reports().back().first, "Level Completed");
    EXPECT_FALSE(g.characterController);
    EXPECT_FLOAT_EQ(AnimatorOf("Cleo").GetFloat(PossesableBehaviour::Blend), 1);
    // Out at the walking pace (3 m/s, what the ridden walk's feet are matched to), not in a
    // rush that slows down: the same stride every frame until 20 m are walked.
    Vector3 last = g.transform().position();
    for (int frame = 1; frame <= 20 * 60 / 3 - 2; ++frame) {
        Frames(1);
        const Vector3 now = g.transform().position();
        ASSERT_NEAR(Vector3::Distance(now, last), 3.0 / 60, 1e-3) << "frame " << frame;
        last = now;
    }
    Frames(3);
    EXPECT_NEAR(Vector3::Distance(g.transform().position(), atDoor), 20, 1e-3);
    EXPECT_EQ(Object("Cleo").transform().parent(), &g.transform());  // carried out
    EXPECT_EQ(follow().transform().position(), follower);            // locked where it was
    EXPECT_EQ(Reports().size(), before + 1);
}

TEST_F(GhostTest, DoorWithAnyoneElseFailsAtOnce) {
    StartLevel();
    Possess("Ann");
    ghost().Blend(1);  // walking up to the door, the finger held
    PlaceGhost({0, 0, 39});
    Frames(1);
    const uint64_t contact = Frame();
    EXPECT_FLOAT_EQ(AnimatorOf("Ann").GetFloat(PossesableBehaviour::Blend), 0);  // she stands
    ASSERT_FALSE(Reports().empty());
    EXPECT_EQ(Reports().back(), (std::pair<std::string, uint64_t>{"Level Failed", contact}));
    engine::Animator& guard = AnimatorOf("Guard");
    EXPECT_TRUE(guard.GetBool(GhostBehaviour::Hit));
    const int variant = guard.GetInteger(GhostBehaviour::HitIndex);
    EXPECT_TRUE(variant == 0 || variant == 1);
    // Guard and ghost face each other on the level.
    Vector3 guardFacing = Object("Guard").transform().forward();
    Vector3 ghostFacing = ghost().transform().forward();
    EXPECT_NEAR(guardFacing.y, 0, 1e-4);
    EXPECT_NEAR(Vector3::Dot(guardFacing, ghostFacing), -1, 1e-3);
    EXPECT_EQ(Priority("SuccessCam"), 9);
    EXPECT_EQ(Priority("FailCam"), 11) << "the failure camera shows the guard and Ann";
    EXPECT_TRUE(Pulses("Warning").empty());
    EXPECT_FALSE(ghost().canMove);
    // Ann's timer was halted by the door's question, and her ring goes with the level.
    EXPECT_FALSE(TimerShown("Ann"));
    const float timer = Person("Ann").timer;
    Frames(30);
    EXPECT_FLOAT_EQ(Person("Ann").timer, timer);
    // Ben walking into the refused ghost starts no hop that would let it steer again.
    ApproachPerson("Ben");
    Frames(3 * 60);
    EXPECT_EQ(ghost().possesedOne.get(), &Person("Ann"));
    EXPECT_FALSE(ghost().canMove);
    EXPECT_FALSE(EffectShown());
}

// A hop under way when the door refuses the body still ends, but hands back no steering: the
// level is over.
TEST_F(GhostTest, AHopUnderWayWhenTheDoorRefusesGivesNoSteeringBack) {
    StartLevel();
    Possess("Ann");
    ApproachPerson("Ben");
    Frames(1);
    ASSERT_EQ(ghost().vesselCandidate.get(), &Object("Ben").transform());
    StepUntil([&] { return !Probes("ScaleUp").empty(); });  // the glide to Ben has begun
    ghost().TryToEnter(false, nullptr);
    ASSERT_FALSE(Reports().empty());
    EXPECT_EQ(Reports().back().first, "Level Failed");
    Frames(4 * 60);
    EXPECT_FALSE(ghost().HasCandidate());
    EXPECT_FALSE(ghost().canMove);
}

TEST_F(GhostTest, DoorAndSpeakerIgnoreTheGhostInGhostForm) {
    StartLevel();
    PlaceGhost({0, 0, 39});
    Frames(5);
    PlaceGhost({20, 0, 18.5f});
    Frames(5);
    EXPECT_FALSE(ghost().doorReached);
    EXPECT_TRUE(ghost().canMove);
    EXPECT_TRUE(Reports().empty() || Reports().back().first == "Level Started");
}

TEST_F(GhostTest, CaptureInTheFirstHalfStopsThePossessionWhereItIs) {
    StartLevel();
    ApproachPerson("Ann");
    Frames(30);
    GhostBehaviour& g = ghost();
    g.GetCaught();
    g.GetCaught();  // a second agent
    EXPECT_EQ(Priority("FailCam"), 11);
    EXPECT_FALSE(g.canMove);
    const float blend = PossesBlendOf("Ann");
    Frames(200);
    EXPECT_TRUE(EffectShown());
    EXPECT_FLOAT_EQ(PossesBlendOf("Ann"), blend);
    EXPECT_TRUE(Probes("ScaleUp").empty());
    EXPECT_EQ(Pulses("LightImpact").size(), 10u);
    EXPECT_TRUE(g.InGhostForm());
    EXPECT_EQ(Priority("FailCam"), 11);
}

TEST_F(GhostTest, CaptureDuringTheGlideLetsTheTweenFinishWithoutHandOver) {
    StartLevel();
    ApproachPerson("Ben");  // Ben faces +X
    StepUntil([&] { return !Probes("ScaleUp").empty(); });
    Frames(10);
    ghost().GetCaught();
    Frames(200);
    GhostBehaviour& g = ghost();
    Vector3 p = g.transform().position();
    EXPECT_NEAR(p.x, -10, 1e-3);  // the glide ran to its end
    EXPECT_NEAR(p.z, 5, 1e-3);
    EXPECT_NEAR(g.transform().eulerAngles().y, 90, 1e-2);
    EXPECT_TRUE(g.InGhostForm());
    EXPECT_NE(Object("Ben").transform().parent(), &g.transform());
    EXPECT_FALSE(CollidersOn("Ben"));
    EXPECT_TRUE(Probes("ScaleDown").empty());  // its delay was stopped too
    EXPECT_TRUE(Pulses("HeavyImpact").empty());
}

TEST_F(GhostTest, BouncerStopsAndHidesTheTimerButTheGhostStaysInside) {
    StartLevel();
    Object("Bouncer").GetComponent<BouncerBehaviour>()->Hit();  // ghost form: nothing
    Possess("Ann");
    Frames(30);
    Object("Bouncer").GetComponent<BouncerBehaviour>()->Hit();
    EXPECT_FALSE(TimerShown("Ann"));
    EXPECT_TRUE(AnimatorOf("Ann").GetBool(PossesableBehaviour::GetHit));
    const float timer = Person("Ann").timer;
    Frames(8 * 60);
    EXPECT_FLOAT_EQ(Person("Ann").timer, timer);
    EXPECT_EQ(ghost().possesedOne.get(), &Person("Ann"));
    EXPECT_TRUE(ghost().canMove);
}

TEST_F(GhostTest, BouncerHitOnTheCorrectPersonLeavesTheDoorWorking) {
    StartLevel();
    Possess("Cleo");
    Object("Bouncer").GetComponent<BouncerBehaviour>()->Hit();
    PlaceGhost({0, 0, 39});
    Frames(1);
    EXPECT_EQ(Priority("SuccessCam"), 11);
}

}  // namespace
}  // namespace ghosttest
