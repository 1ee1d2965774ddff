#include <gtest/gtest.h>
#include <cmath>
#include <fstream>

#include "tests/game/ghost/ghost_fixture.h"

namespace ghosttest {
namespace {

using engine::Vector3;

TEST_F(GhostTest, FirstFrameSetsUpGhostFormAtItsHeightWithConfiguredSpeed) {
    StartLevel();
    GhostBehaviour& g = ghost();
    EXPECT_TRUE(g.InGhostForm());
    EXPECT_TRUE(g.canMove);
    EXPECT_FLOAT_EQ(g.speed, 3);
    EXPECT_EQ(g.forceField.get(), &Object("ForceField"));
    EXPECT_EQ(g.particleSystem->externalForces().influenceCount(), 1);
    ASSERT_EQ(g.possessedOnes.size(), 1u);
    EXPECT_EQ(g.possessedOnes[0].get(), &g.transform());
    EXPECT_FALSE(EffectShown());
}

TEST_F(GhostTest, WalkingKeepsTheFirstFrameHeightAndLockedSteeringChangesNothing) {
    StartLevel();
    GhostBehaviour& g = ghost();
    g.transform().SetPosition({0, 0.7f, -10});  // lifted after the first frame
    g.Rotate(90);
    for (int i = 0; i < 30; ++i) {
        g.MoveWithTouch();
        Frames(1);
    }
    Vector3 p = g.transform().position();
    EXPECT_FLOAT_EQ(p.y, 0);
    EXPECT_NEAR(p.x, 30 * 3.0f / 60, 1e-3);  // faced +X after the turn
    EXPECT_NEAR(p.z, -10, 1e-3);

    g.canMove = false;
    const Vector3 before = g.transform().position();
    const Vector3 facing = g.transform().forward();
    g.Rotate(45);
    g.MoveWithTouch();
    Frames(1);
    EXPECT_EQ(g.transform().position(), before);
    EXPECT_EQ(g.transform().forward(), facing);
}

// The timeline of a possession from ghost form at 60 frames a second.
TEST_F(GhostTest, PossessionTimelineAtSixtyFramesASecond) {
    StartLevel();
    ApproachPerson("Ann");
    Frames(1);
    const uint64_t contact = Frame();
    GhostBehaviour& g = ghost();
    ASSERT_TRUE(g.HasCandidate());
    EXPECT_TRUE(EffectShown());
    Vector3 field = Object("ForceField").transform().position();
    EXPECT_EQ(field, (Vector3{0, 0.25f, 5}));  // under Ann, at the field's own height
    EXPECT_FLOAT_EQ(AnimatorOf("Ann").GetFloat(PossesableBehaviour::PossesBlend1), 0.2f);

    Frames(30);
    EXPECT_NEAR(PossesBlendOf("Ann"), 31.0f / 120, 1e-3);  // rises as possesAmount / 2
    EXPECT_TRUE(g.canMove);
    std::vector<uint64_t> light = Pulses("LightImpact");
    ASSERT_EQ(light.size(), 10u);
    for (uint64_t i = 0; i < 10; ++i) EXPECT_EQ(light[i], contact + i);

    // Half-way commit.
    const uint64_t half = StepUntil([&] { return !Probes("ScaleUp").empty(); });
    EXPECT_NEAR((half - contact) / 60.0, 1.0, 2.5 / 60);
    EXPECT_FALSE(g.canMove);
    EXPECT_FALSE(CollidersOn("Ann"));
    EXPECT_TRUE(g.InGhostForm());  // still catchable until the hand-over

    const uint64_t down = StepUntil([&] { return !Probes("ScaleDown").empty(); });
    EXPECT_NEAR((down - contact) / 60.0, 1.5, 2.5 / 60);

    engine::Transform& ann = Object("Ann").transform();
    const uint64_t handOver = StepUntil([&] { return ann.parent() == &g.transform(); });
    EXPECT_NEAR((handOver - contact) / 60.0, 2.0, 2.5 / 60);
    EXPECT_FALSE(g.InGhostForm());
    EXPECT_EQ(g.possesedOne.get(), &Person("Ann"));
    EXPECT_TRUE(AnimatorOf("Ann").GetBool(PossesableBehaviour::Walk));
    EXPECT_NEAR(g.transform().position().x, 0, 1e-3);  // glided onto the body
    EXPECT_NEAR(g.transform().position().z, 5, 1e-3);
    Frames(2);
    EXPECT_FLOAT_EQ(PossesBlendOf("Ann"), 0.5f);  // the routine's last word
    EXPECT_FALSE(g.canMove);

    const uint64_t possessed = StepUntil([&] { return !Pulses("HeavyImpact").empty(); });
    EXPECT_NEAR((possessed - contact) / 60.0, 2.87, 3.5 / 60);
    EXPECT_TRUE(g.canMove);
    EXPECT_FALSE(g.HasCandidate());
    EXPECT_FALSE(EffectShown());
    EXPECT_EQ(g.gameObject().layer(), 0);
    EXPECT_TRUE(TimerShown("Ann"));
    EXPECT_TRUE(Object("Ann").GetComponent<engine::Outline>()->enabled());
    Frames(10);
    EXPECT_EQ(Pulses("HeavyImpact").size(), 2u);
    EXPECT_EQ(Pulses("LightImpact").size(), 10u);
}

TEST_F(GhostTest, LongFramesPlayFewerLightPulses) {
    StartLevel(0.25f);
    ApproachPerson("Ann");
    Frames(20);
    EXPECT_EQ(Pulses("LightImpact").size(), 4u);
    EXPECT_EQ(ghost().possesedOne.get(), &Person("Ann"));  // the possession still completes
}

TEST_F(GhostTest, LeavingInTheFirstHalfCancelsAndTheRiddenTimerRunsAgain) {
    StartLevel();
    Possess("Ann");
    Frames(60);
    const float timerBefore = Person("Ann").timer;

    const size_t scaleUps = Probes("ScaleUp").size();
    ApproachPerson("Ben");  // Ann is carried along
    Frames(1);
    ASSERT_TRUE(ghost().HasCandidate());
    Frames(30);
    EXPECT_FLOAT_EQ(Person("Ann").timer, timerBefore);  // stands still while Ben is pending

    PlaceGhostAwayFromEveryone();
    Frames(1);
    EXPECT_FALSE(ghost().HasCandidate());
    EXPECT_FLOAT_EQ(PossesBlendOf("Ben"), 0);
    EXPECT_FALSE(EffectShown());
    EXPECT_TRUE(CollidersOn("Ben"));
    Frames(90);
    EXPECT_EQ(Probes("ScaleUp").size(), scaleUps);
    EXPECT_EQ(ghost().possesedOne.get(), &Person("Ann"));
    EXPECT_LT(Person("Ann").timer, timerBefore - 1.4f);  // runs again

    // Ben can still be possessed; Ann falls at the half-way point.
    ApproachPerson("Ben");
    Frames(1);
    StepUntil([&] { return Probes("ScaleUp").size() > scaleUps; });
    EXPECT_EQ(Object("Ann").transform().parent(), LevelRoot());
    EXPECT_FALSE(AnimatorOf("Ann").enabled());
    EXPECT_TRUE(Object("Ann").transform().Find("Hip")->gameObject().activeSelf());
    EXPECT_FALSE(TimerShown("Ann"));
    StepUntil([&] { return !ghost().HasCandidate(); });
    EXPECT_EQ(ghost().possesedOne.get(), &Person("Ben"));
}

// A person placed over the ghost's start touched it in the first physics step, before the
// ghost's Start had found its force field: the contact failed with "empty reference" and the
// level could never be won. The first frame's contact is like any other.
TEST_F(GhostTest, APersonPlacedOverTheGhostsStartIsPossessedLikeAnyOther) {
    std::ifstream in(data_.path() / "templates/GhostLevel.json");
    std::string level((std::istreambuf_iterator<char>(in)), {});
    const std::string from = R"("name": "Cleo", "position": [10, 0, 5])";
    ASSERT_NE(level.find(from), std::string::npos);
    level.replace(level.find(from), from.size(), R"("name": "Cleo", "position": [0, 0, 0.5])");
    WriteData("templates/GhostLevel.json", level);
    StartLevel();
    EXPECT_EQ(ghost().vesselCandidate.get(), &Object("Cleo").transform());
    StepUntil([&] { return !ghost().HasCandidate(); }, 400);
    EXPECT_EQ(ghost().possesedOne.get(), &Person("Cleo"));
    EXPECT_EQ(Probes("correct").size(), 1u);
}

TEST_F(GhostTest, ABodyOnceRiddenIsNeverPossessedAgain) {
    StartLevel();
    Possess("Ann");
    Possess("Ben");
    PlaceGhostAwayFromEveryone();
    Frames(2);
    // Its own colliders went off at the commit; switched on again, only the list keeps it out.
    Object("Ann").GetComponent<engine::Collider>()->SetEnabled(true);
    ApproachPerson("Ann");
    Frames(5);
    EXPECT_FALSE(ghost().HasCandidate());
    EXPECT_EQ(ghost().possesedOne.get(), &Person("Ben"));
}

TEST_F(GhostTest, RidingTheCorrectPersonOthersAreIgnoredAndNoTimerShows) {
    StartLevel();
    Possess("Cleo");
    EXPECT_EQ(Probes("correct").size(), 1u);
    EXPECT_FALSE(TimerShown("Cleo"));
    EXPECT_FALSE(Person("Cleo")._ghostBehaviour);
    ApproachPerson("Ann");
    Frames(20 * 60);
    EXPECT_FALSE(ghost().HasCandidate());
    EXPECT_EQ(ghost().possesedOne.get(), &Person("Cleo"));
    EXPECT_FALSE(TimerShown("Cleo"));
    EXPECT_EQ(Object("Cleo").transform().parent(), &ghost().transform());
}

TEST_F(GhostTest, TimerRunsOutAndThrowsTheGhostOut) {
    StartLevel();
    Possess("Ann");
    const uint64_t start = Frame();
    const uint64_t out = StepUntil([&] { return ghost().InGhostForm(); }, 500);
    EXPECT_NEAR((out - start) / 60.0, 6.0, 1.5 / 60);
    EXPECT_FLOAT_EQ(Fill("Ann"), 0);
    EXPECT_FALSE(TimerShown("Ann"));
    EXPECT_EQ(Object("Ann").transform().parent(), LevelRoot());
    EXPECT_EQ(ghost().gameObject().layer(), 3);
    EXPECT_TRUE(ghost().canMove);  // walks on in ghost form
    EXPECT_EQ(Probes("ScaleUp").size(), 2u);
    Frames(20);
    std::vector<uint64_t> medium = Pulses("MediumImpact");
    ASSERT_EQ(medium.size(), 2u);
    EXPECT_EQ(medium[0], out);
    EXPECT_EQ(medium[1], out + 6);  // 0.1 s apart
    // In ghost form the way out does nothing at all.
    ghost().LosePossesed(true);
    Frames(20);
    EXPECT_EQ(Pulses("MediumImpact").size(), 2u);
}

// A body walked to the end of its time keeps its stride as it falls (its ragdoll is given no
// start of its own here).
TEST_F(GhostTest, ABodyWalkedToTheEndOfItsTimeFallsOnInItsStride) {
    StartLevel();
    Possess("Ann");
    for (int i = 0; i < 500 && !ghost().InGhostForm(); ++i) {
        ghost().MoveWithTouch();
        Frames(1);
    }
    ASSERT_TRUE(ghost().InGhostForm());
    const Vector3 from = Object("Ann").transform().position();
    const Vector3 forward = Object("Ann").transform().forward();
    Frames(20);
    const engine::Transform* shape = Object("Ann").transform().Find("Shape");
    ASSERT_TRUE(shape);
    const Vector3 top = shape->position() + shape->up() * 0.9f;
    EXPECT_GT(Vector3::Dot(top - from, forward), 0.5f) << "the stride was lost";
}

TEST_F(GhostTest, TimerFillShowsTheRemainingFraction) {
    StartLevel();
    Possess("Ann");
    Frames(180);
    EXPECT_NEAR(Fill("Ann"), 0.5f, 0.01f);
    EXPECT_NEAR(Person("Ann").timer, 3.0f, 0.02f);
}

// A newcomer during a pending possession takes over the slot; both routines then act on it.
TEST_F(GhostTest, SecondCandidateTakesOverThePendingSlot) {
    StartLevel();
    ApproachPerson("Ann");
    Frames(30);
    const float annBlend = PossesBlendOf("Ann");
    Object("Ben").transform().SetPosition({0.5f, 0, 4});
    Frames(1);
    GhostBehaviour& g = ghost();
    EXPECT_EQ(g.vesselCandidate.get(), &Object("Ben").transform());
    EXPECT_EQ(g._possesableCandidate.get(), &Person("Ben"));
    Vector3 field = Object("ForceField").transform().position();
    EXPECT_NEAR(field.x, 0.5f, 1e-4);
    EXPECT_NEAR(field.z, 4, 1e-4);

    StepUntil([&] { return !Probes("ScaleUp").empty(); });
    EXPECT_FALSE(CollidersOn("Ben"));  // the first routine commits to the newcomer
    EXPECT_TRUE(CollidersOn("Ann"));
    Frames(300);
    EXPECT_EQ(g.possesedOne.get(), &Person("Ben"));
    EXPECT_EQ(Object("Ben").transform().parent(), &g.transform());
    EXPECT_FLOAT_EQ(PossesBlendOf("Ann"), annBlend);  // frozen where it was
    EXPECT_EQ(Object("Ann").transform().parent(), LevelRoot());
    EXPECT_EQ(Pulses("LightImpact").size(), 20u);
}

// From the half-way point the glide belongs to the person it committed to: someone passing
// through the ghost's reach meanwhile changes nothing.
TEST_F(GhostTest, APersonPassingDuringTheGlideLeavesTheCommittedPossessionAlone) {
    StartLevel();
    ApproachPerson("Ann");
    StepUntil([&] { return !Probes("ScaleUp").empty(); });
    Frames(5);
    const Vector3 at = ghost().transform().position();
    Object("Ben").transform().SetPosition({at.x, 0, at.z + 0.5f});
    Frames(2);
    Object("Ben").transform().SetPosition({20, 0, 20});
    Frames(2);
    StepUntil([&] { return !ghost().HasCandidate(); }, 300);
    GhostBehaviour& g = ghost();
    EXPECT_EQ(g.possesedOne.get(), &Person("Ann"));
    EXPECT_EQ(g._possesableCandidate.get(), &Person("Ann"));
    EXPECT_TRUE(g.canMove);
    EXPECT_EQ(Object("Ann").transform().parent(), &g.transform());
    EXPECT_TRUE(CollidersOn("Ben"));
    EXPECT_FLOAT_EQ(PossesBlendOf("Ben"), 0);
    Frames(200);
    EXPECT_EQ(g.possesedOne.get(), &Person("Ann"));  // Ben left, nothing else starts
}

}  // namespace
}  // namespace ghosttest
