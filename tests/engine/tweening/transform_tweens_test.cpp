/*
 * Checks the ready-made tweens for a Transform: moves, scaling, rotations, looking at a point,
 * punches, shakes, jumps and paths. Tests place objects with MakeObject(), start a tween, step the
 * world and compare the pose part-way or at the end. Parents with their own offset, scale or
 * rotation tell world space from local space. Two parameterized suites run one shared check over a
 * table of cases: wobbles have to leave their start and return to it, and paths have to pass near
 * given points and end on the last waypoint.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/tweening/transform_tweens.h"
#include "tests/engine/tweening/tween_fixture.h"

namespace {

using engine::Quaternion;
using engine::Transform;
using engine::Vector3;
using engine::tween::EaseCurve;
using engine::tween::LookAxisLock;
using engine::tween::PathOptions;
using engine::tween::PathPlaneMode;
using engine::tween::PathShape;
using engine::tween::RotationMode;
using engine::tween::TweenHandle;
namespace tw = engine::tween;

class TransformTweens : public test::TweenTest {};

TEST_F(TransformTweens, MoveInWorldOrParentSpaceAndScale) {
    Transform& parent = MakeObject({10, 0, 0}, "Parent");
    // The parent's offset and scale pull the two spaces apart: local {1, 0, 0} is 10 + 2 * 1 = 12
    // in the world, while the world-space move still ends at 1.
    parent.SetLocalScale({2, 2, 2});
    Transform& a = MakeObject({}, "A");
    Transform& b = MakeObject({}, "B");
    a.SetParent(&parent, false);
    b.SetParent(&parent, false);
    tw::Move(a, {1, 0, 0}, 1.0f);
    tw::LocalMove(b, {1, 0, 0}, 1.0f);
    tw::Scale(b, {3, 3, 3}, 1.0f);
    Run(1.0f);
    test::ExpectNear(a.position(), {1, 0, 0});
    test::ExpectNear(b.position(), {12, 0, 0});
    test::ExpectNear(b.localScale(), {3, 3, 3});
}

TEST_F(TransformTweens, FastTurnsTheShortWayAndBeyond360TheLongWay) {
    Transform& fast = MakeObject();
    Transform& beyond = MakeObject();
    tw::Rotate(fast, {0, 270, 0}, 1.0f, RotationMode::Fast).SetEase(EaseCurve::Linear);
    tw::Rotate(beyond, {0, 270, 0}, 1.0f, RotationMode::FastBeyond360).SetEase(EaseCurve::Linear);
    // Both rotations end facing the same way, since 270 degrees right equals 90 left, so only a
    // look part-way can tell the modes apart.
    Run(0.5f, 0.125f);
    test::ExpectNear(fast.forward(), {-0.70711f, 0, 0.70711f});    // 45 degrees left
    test::ExpectNear(beyond.forward(), {0.70711f, 0, -0.70711f});  // 135 degrees right
    Run(0.5f, 0.125f);
    test::ExpectNear(fast.forward(), {-1, 0, 0});
    test::ExpectNear(beyond.forward(), {-1, 0, 0});
}

TEST_F(TransformTweens, Beyond360MakesWholeTurnsThatFastSkips) {
    Transform& fast = MakeObject();
    Transform& beyond = MakeObject();
    // Two whole turns end in the orientation they began with, so the short way is no turn at all.
    tw::Rotate(fast, {0, 720, 0}, 1.0f, RotationMode::Fast).SetEase(EaseCurve::Linear);
    tw::Rotate(beyond, {0, 720, 0}, 1.0f, RotationMode::FastBeyond360).SetEase(EaseCurve::Linear);
    Run(0.125f, 0.125f);  // 90 degrees into the two turns
    test::ExpectNear(fast.forward(), {0, 0, 1});
    test::ExpectNear(beyond.forward(), {1, 0, 0});
}

TEST_F(TransformTweens, AddModesTurnAboutWorldOrOwnAxes) {
    Transform& world = MakeObject();
    Transform& local = MakeObject();
    // Without this first yaw the object's axes would coincide with the world's and both modes
    // would give the same result.
    world.SetRotation(Quaternion::Euler(0, 90, 0));
    local.SetRotation(Quaternion::Euler(0, 90, 0));
    tw::Rotate(world, {90, 0, 0}, 1.0f, RotationMode::WorldAxisAdd);
    tw::Rotate(local, {90, 0, 0}, 1.0f, RotationMode::LocalAxisAdd);
    Run(1.0f);
    // Facing +X, a turn about the world X axis rolls in place; about its own X it pitches down.
    test::ExpectNear(world.forward(), {1, 0, 0});
    test::ExpectNear(local.forward(), {0, -1, 0});
}

TEST_F(TransformTweens, LocalRotateAndFromRotation) {
    Transform& parent = MakeObject();
    parent.SetRotation(Quaternion::Euler(0, 90, 0));
    Transform& child = MakeObject();
    child.SetParent(&parent, false);
    // From() takes Euler angles here, like the target, and applies them at once; the check below
    // runs before any frame. The tween then goes from 45 to 90 degrees in the parent's space.
    tw::LocalRotate(child, {0, 90, 0}, 1.0f).From(Vector3{0, 45, 0});
    test::ExpectNear(child.localRotation() * Vector3::forward(), {0.70711f, 0, 0.70711f});
    Run(1.0f);
    test::ExpectNear(child.forward(), {0, 0, -1});  // 90 + 90 in the world
}

TEST_F(TransformTweens, LookAtFacesThePointOrTurnsOnlyAboutTheLockedAxis) {
    Transform& free = MakeObject();
    Transform& yawOnly = MakeObject();
    // The point lies as far up as it lies to the side, so the free turn climbs at 45 degrees,
    // while the locked one ignores the height and faces +X.
    tw::LookAt(free, {10, 10, 0}, 1.0f);
    tw::LookAt(yawOnly, {10, 10, 0}, 1.0f, LookAxisLock::Y);
    Run(1.0f);
    test::ExpectNear(free.forward(), {0.70711f, 0.70711f, 0});
    test::ExpectNear(yawOnly.forward(), {1, 0, 0});
}

// One row of the punch and shake table. It stores a function that starts the tween, not the tween
// itself, because the table is built before a fixture and its world exist.
struct Wobbler {
    // Becomes the suffix of the test's name, so it has to be unique in the suite and free of
    // spaces and dashes.
    std::string name;
    std::function<TweenHandle(Transform&)> start;
    // What the wobble changes, as a point to compare.
    std::function<Vector3(const Transform&)> read;
};

class Wobbles : public test::TweenTest, public ::testing::WithParamInterface<Wobbler> {};

TEST_P(Wobbles, MoveAwayAndComeBackToTheStart) {
    const Wobbler& w = GetParam();
    // Position, rotation and scale all differ from the defaults, so a tween that returned to the
    // origin or to identity instead of its start would fail.
    Transform& t = MakeObject({1, 2, 3});
    t.SetRotation(Quaternion::Euler(0, 30, 0));
    t.SetLocalScale({1, 2, 1});
    const Vector3 start = w.read(t);
    TweenHandle h = w.start(t);
    float farthest = 0;
    // Stepped frame by frame over the one second each tween lasts, to catch the swing at its
    // widest.
    for (int i = 0; i < 60; ++i) {
        world().Step(1.0f / 60.0f);
        farthest = std::max(farthest, Vector3::Distance(w.read(t), start));
    }
    // Without this a tween that never moved would pass the check for coming back.
    EXPECT_GT(farthest, 0.1f);
    test::ExpectNear(w.read(t), start, 1e-4f);
    EXPECT_FALSE(h.IsActive());
}

Vector3 Position(const Transform& t) {
    return t.position();
}
// A roll about the forward axis leaves forward() unchanged, so up() is mixed in. A pure roll of 45
// degrees moves up() by about 0.77 and, with the factor 2, this point by about 1.53.
Vector3 Facing(const Transform& t) {
    return t.forward() + t.up() * 2.0f;
}
Vector3 Scaling(const Transform& t) {
    return t.localScale();
}

INSTANTIATE_TEST_SUITE_P(
    PunchAndShake, Wobbles,
    ::testing::Values(Wobbler{"PunchPosition",
                              [](Transform& t) {
                                  return tw::PunchPosition(t, {0, 2, 0}, 1.0f);
                              },
                              Position},
                      Wobbler{"PunchRotation",
                              [](Transform& t) {
                                  return tw::PunchRotation(t, {0, 0, 45}, 1.0f, 5, 0.5f);
                              },
                              Facing},
                      Wobbler{"PunchScale",
                              [](Transform& t) {
                                  return tw::PunchScale(t, {1, 1, 1}, 1.0f, 3, 0.0f);
                              },
                              Scaling},
                      Wobbler{"ShakePosition",
                              [](Transform& t) {
                                  return tw::ShakePosition(t, 1.0f, {1, 1, 1}, 10, 90, true);
                              },
                              Position},
                      Wobbler{"ShakeRotation",
                              [](Transform& t) {
                                  return tw::ShakeRotation(t, 1.0f, {30, 30, 30}, 8, 45, false);
                              },
                              Facing},
                      Wobbler{"ShakeScale",
                              [](Transform& t) {
                                  return tw::ShakeScale(t, 1.0f, {1, 1, 1});
                              },
                              Scaling}),
    [](const auto& info) { return info.param.name; });

TEST_F(TransformTweens, PunchHeadsForThePunchFirst) {
    Transform& t = MakeObject();
    tw::PunchPosition(t, {0, 1, 0}, 1.0f, 2).SetEase(EaseCurve::Linear);
    Run(0.125f, 0.125f);  // first swing's peak
    // A lower bound with a sign: the first swing has to go towards the punch, not away from it,
    // and cover most of its length.
    EXPECT_GT(t.position().y, 0.8f);
}

TEST_F(TransformTweens, JumpHopsAndLandsOnItsEndPoint) {
    Transform& t = MakeObject({0, 0, 0});
    // The numbers after the end point are height 2, two hops and a duration of 1 second. Each hop
    // thus takes 0.5 seconds and covers 2 units of x, with its top at 0.25.
    tw::SequenceHandle jump = tw::Jump(t, {4, 0, 0}, 2.0f, 2, 1.0f);
    EXPECT_TRUE(jump.IsSequence());
    Run(0.25f, 0.125f);
    test::ExpectNear(t.position(), {1, 2, 0});  // top of the first hop
    Run(0.25f, 0.125f);
    test::ExpectNear(t.position(), {2, 0, 0});  // between hops, on the ground
    Run(0.5f, 0.125f);
    // Compared exactly: the last write has to be the end point itself, without a rest of the hop's
    // height.
    EXPECT_EQ(t.position(), (Vector3{4, 0, 0}));
    EXPECT_FALSE(jump.IsActive());
}

TEST_F(TransformTweens, LocalJumpInParentSpaceCompletesOnTheSpot) {
    Transform& parent = MakeObject({0, 5, 0});
    Transform& t = MakeObject();
    t.SetParent(&parent, false);
    tw::SequenceHandle jump = tw::LocalJump(t, {1, 0, 1}, 1.0f, 3, 2.0f, true);
    // A quarter of the way through the 2 seconds and inside the first of three hops, so Complete()
    // has to drop the height as well as cover the distance left.
    Run(0.5f);
    jump.Complete(true);
    test::ExpectNear(t.position(), {1, 5, 1});
}

struct PathCase {
    std::string name;
    PathShape shape;
    // The object's start, here the origin, is not listed. For CubicBezier each group of three
    // holds two control points and then the point the curve reaches.
    std::vector<Vector3> waypoints;
    std::vector<Vector3> passes;  // points the path must go through
};

class Paths : public test::TweenTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(Paths, PassThroughTheirWaypointsAndEndOnTheLast) {
    const PathCase& c = GetParam();
    Transform& t = MakeObject();
    PathOptions options;
    options.shape = c.shape;
    options.resolution = 20;
    tw::MoveAlongPath(t, c.waypoints, 4.0f, options).SetEase(EaseCurve::Linear);
    // Starts far above any distance in these cases, so the first frame replaces it.
    std::vector<float> nearest(c.passes.size(), 1e9f);
    // 240 frames of 1/60 second cover the 4 seconds. The linear case is about 6.24 units long, or
    // 0.026 per frame, so some frame falls well within the 0.05 allowed around each point.
    for (int i = 0; i < 240; ++i) {
        world().Step(1.0f / 60.0f);
        for (size_t k = 0; k < c.passes.size(); ++k)
            nearest[k] = std::min(nearest[k], Vector3::Distance(t.position(), c.passes[k]));
    }
    for (size_t k = 0; k < c.passes.size(); ++k) EXPECT_LT(nearest[k], 0.05f) << "point " << k;
    test::ExpectNear(t.position(), c.waypoints.back());
}

// The second Bezier point is the middle of the first curve: (0 + 3 * {0, 0, 1} + 3 * {2, 0, 1} +
// {2, 0, 0}) / 8 = {1, 0, 0.75}. It shows that the control points shape the curve without being
// passed.
INSTANTIATE_TEST_SUITE_P(
    Shapes, Paths,
    ::testing::Values(PathCase{"Linear",
                               PathShape::Linear,
                               {{2, 0, 0}, {2, 0, 2}, {0, 1, 2}},
                               {{2, 0, 0}, {2, 0, 2}}},
                      PathCase{"CatmullRom",
                               PathShape::CatmullRom,
                               {{2, 0, 0}, {2, 0, 2}, {0, 1, 2}},
                               {{2, 0, 0}, {2, 0, 2}}},
                      PathCase{"CubicBezier",
                               PathShape::CubicBezier,
                               {{0, 0, 1}, {2, 0, 1}, {2, 0, 0}, {2, 0, -1}, {4, 0, -1}, {4, 0, 0}},
                               {{2, 0, 0}, {1, 0, 0.75f}}}),
    [](const auto& info) { return info.param.name; });

TEST_F(TransformTweens, LinearPathMovesAtAnEvenSpeed) {
    Transform& t = MakeObject();
    // The segments are 1 and 3 units long. Were time split evenly between them instead of by
    // length, half-time would find the object at {1, 0, 0}.
    std::vector<Vector3> points{{1, 0, 0}, {1, 0, 3}};
    tw::MoveAlongPath(t, points, 1.0f).SetEase(EaseCurve::Linear);
    Run(0.5f, 0.125f);
    test::ExpectNear(t.position(), {1, 0, 1});  // two of four units along
}

TEST_F(TransformTweens, PathInParentSpaceCanFaceAlongTheGround) {
    Transform& parent = MakeObject({0, 3, 0});
    Transform& t = MakeObject();
    t.SetParent(&parent, false);
    PathOptions options;
    options.planeMode = PathPlaneMode::TopDown2D;
    options.orientAlongPath = true;
    // The path climbs 1 over 2 units. Facing along the slope itself would give forward().y of
    // about 0.45 rather than 0.
    std::vector<Vector3> points{{2, 1, 0}};
    tw::LocalMoveAlongPath(t, points, 1.0f, options);
    Run(0.5f);
    EXPECT_NEAR(t.forward().y, 0.0f, 1e-4f);  // climbing, but turned about Y only
    EXPECT_GT(t.forward().x, 0.99f);
    Run(0.5f);
    // The local end {2, 1, 0} plus the parent's height of 3.
    test::ExpectNear(t.position(), {2, 4, 0});
}

TEST_F(TransformTweens, BezierWaypointsMustComeInThrees) {
    Transform& t = MakeObject();
    PathOptions options;
    options.shape = PathShape::CubicBezier;
    std::vector<Vector3> points{{1, 0, 0}, {2, 0, 0}};
    // Two points cannot form a group of three. The call itself throws, before any frame runs.
    EXPECT_THROW(tw::MoveAlongPath(t, points, 1.0f, options), engine::InvalidOperationError);
}

TEST_F(TransformTweens, FromOnAMoveStartsAtTheEnd) {
    Transform& t = MakeObject({1, 1, 1});
    // From() without a value swaps the ends: the object jumps to {5, 1, 1} at once and travels
    // back to where it stood.
    tw::Move(t, {5, 1, 1}, 1.0f).From();
    test::ExpectNear(t.position(), {5, 1, 1});
    Run(1.0f);
    test::ExpectNear(t.position(), {1, 1, 1});
}

TEST_F(TransformTweens, PunchHasNoFromTween) {
    Transform& t = MakeObject();
    // A punch ends where it starts, so it has no separate end value to start from.
    EXPECT_THROW(tw::PunchPosition(t, {1, 0, 0}, 1.0f).From(), engine::InvalidOperationError);
}

}  // namespace
