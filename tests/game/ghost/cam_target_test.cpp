/*
 * Checks how the follow target trails the ghost and steers the ghost camera's offset. Each test
 * places the ghost, steps frames, then compares the follower's position and the offset stored in
 * the camera. The position jumps to the ghost within a frame while keeping its own height of 1,
 * whereas the offset moves towards its goal at a limited speed.
 */
#include <gtest/gtest.h>

#include "tests/game/ghost/ghost_fixture.h"

namespace ghosttest {
namespace {

using engine::Vector3;

class CamTargetTest : public GhostTest {
protected:
    Vector3 Offset() {
        return Object("GhostCam").GetComponent<engine::VirtualCamera>()->body().followOffset;
    }
    void SetOffset(Vector3 v) {
        Object("GhostCam").GetComponent<engine::VirtualCamera>()->body().followOffset = v;
    }
    // The offset that would put the camera on the ghost's target point.
    Vector3 Desired() { return ghost()._target->position() - follow().transform().position(); }
};

TEST_F(CamTargetTest, FollowsTheGhostAtItsOwnHeightAndMovesTheOffsetAtBoundedSpeed) {
    StartLevel(0.1f);
    PlaceGhost({3, 2.5f, -4});  // higher than the follower
    struct Case {
        float distance;
        float expectedMove;
    };
    // With frames of 0.1 s the offset may move 0.2 a frame, so 2 units a second. From 0.1 away it
    // moves 0.1 and arrives, from 5 away it moves only 0.2, from 0.2 away it just arrives, and
    // from 0 it stays.
    for (Case c : {Case{0.1f, 0.1f}, Case{5, 0.2f}, Case{0.2f, 0.2f}, Case{0, 0}}) {
        SCOPED_TRACE(c.distance);
        // Desired once the follower sits under the ghost: target (3, 6.5, -10) - (3, 1, -4).
        const Vector3 desired{0, 5.5f, -6};
        // Shifting along one axis makes the distance to the goal exactly the case's distance.
        const Vector3 start = desired + Vector3{c.distance, 0, 0};
        SetOffset(start);
        Frames(1);
        EXPECT_EQ(follow().transform().position(), (Vector3{3, 1, -4}));
        EXPECT_NEAR(Vector3::Distance(Offset(), start), c.expectedMove, 1e-5);
        if (c.distance <= 0.2f) {
            EXPECT_EQ(Offset(), Desired());  // exact, no overshoot
        }
    }
}

TEST_F(CamTargetTest, LockedItStaysUntilANewTarget) {
    StartLevel();
    Frames(5);
    follow().LockCam();
    const Vector3 position = follow().transform().position();
    const Vector3 offset = Offset();
    PlaceGhost({8, 0, 8});
    Frames(30);
    EXPECT_EQ(follow().transform().position(), position);
    EXPECT_EQ(Offset(), offset);

    // Setting a target releases the lock, even though it is the same ghost as before.
    follow().SetTarget(&ghost().transform(), ghost()._target.get());
    Frames(1);
    EXPECT_EQ(follow().transform().position(), (Vector3{8, 1, 8}));
    EXPECT_NE(Offset(), offset);
}

TEST_F(CamTargetTest, WithoutAnOffsetSourceOnlyThePositionFollows) {
    StartLevel();
    // With null as the offset source there is no goal to move to, so the offset set by hand must
    // remain unchanged over all ten frames.
    follow().SetTarget(&ghost().transform(), nullptr);
    SetOffset({1, 2, 3});
    PlaceGhost({-2, 0, 6});
    Frames(10);
    EXPECT_EQ(follow().transform().position(), (Vector3{-2, 1, 6}));
    EXPECT_EQ(Offset(), (Vector3{1, 2, 3}));
}

}  // namespace
}  // namespace ghosttest
