/*
 * Walks a CharacterController through small JSON scenes and checks where it ends up and what it
 * reports touching. Scene supplies the floor and the mover and appends the obstacles of each test.
 * Walk then alternates one Move with one world frame, so position, collision flags and hits can be
 * read between the two. Expected stopping points come from the obstacle's near face less the
 * radius and the skin, 0.58 in all.
 */
#include <gtest/gtest.h>

#include "engine/core/error.h"
#include "engine/core/world.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/physics_world.h"
#include "tests/engine/physics/physics_test_support.h"

namespace test {
namespace {

using engine::CollisionFlags;
using engine::Vector3;

constexpr float kDt = 1.0f / 60.0f;

// A floor with its top at y = 0 and a mover of radius 0.5 standing on it (skin 0.08).
std::string Scene(const std::string& extra) {
    // The mover's centre starts at half its height plus the skin, 1 + 0.08, above the floor's top.
    // `extra` is pasted in after a comma, so it has to be one or more comma-separated JSON objects
    // without a trailing comma.
    return R"([
        {"name": "Floor", "position": [0, -0.5, 0], "components": [
            {"type": "BoxCollider", "size": [40, 1, 40]}]},
        {"name": "Mover", "position": [0, 1.08, 0], "components": [
            {"type": "CharacterController", "radius": 0.5, "height": 2, "stepOffset": 0.3,
             "skinWidth": 0.08}]})" +
           (extra.empty() ? "" : ",\n" + extra) + "]";
}

class MoverTest : public PhysicsTest {
protected:
    // Looked up afresh on each call, so it follows a scene reload. It dereferences the component,
    // so it must not be called once the controller has been destroyed.
    engine::CharacterController& Mover() {
        return *Object("Mover").GetComponent<engine::CharacterController>();
    }
    Vector3 MoverPosition() { return Object("Mover").transform().position(); }
    // Walks for `frames` frames at `velocity`, calling `check` after each move.
    template <class Check>
    void Walk(Vector3 velocity, int frames, Check&& check) {
        for (int i = 0; i < frames; ++i) {
            CollisionFlags flags = Mover().Move(velocity * kDt);
            // Runs before the frame does, so it sees the state exactly as Move left it.
            check(flags);
            Frames(1);
        }
    }
    void Walk(Vector3 velocity, int frames) {
        Walk(velocity, frames, [](CollisionFlags) {});
    }
};

TEST_F(MoverTest, SlidesAlongAWallAndKeepsClearOfIt) {
    // The wall's near face is at z = 2.75.
    LoadScene(Scene(R"({"name": "Wall", "position": [0, 1.5, 3], "components": [
        {"type": "BoxCollider", "size": [40, 3, 0.5]}]})"));
    bool touchedWall = false;
    // Each axis gets 4 / sqrt(2), about 2.83 units a second. The mover therefore reaches its stop
    // at z = 2.17 after about 0.77 s of the 1.5 s walk and slides for the rest.
    Walk(Vector3(1, 0, 1).normalized() * 4.0f, 90, [&](CollisionFlags flags) {
        const Vector3 p = MoverPosition();
        EXPECT_GE(2.75f - p.z, 0.5f + 0.08f - 1e-3f) << "inside the wall at x " << p.x;
        EXPECT_NEAR(p.y, 1.08f, 1e-3f);
        // The velocity has no downward part, yet each move must still report the floor.
        EXPECT_TRUE(engine::Any(flags & CollisionFlags::Below));
        if (engine::Any(flags & CollisionFlags::Sides)) {
            touchedWall = true;
            // A failed ASSERT inside the lambda leaves only the lambda; the walk goes on.
            ASSERT_FALSE(Mover().hits().empty());
        }
    });
    EXPECT_TRUE(touchedWall);
    const Vector3 end = MoverPosition();
    // All of the motion along the wall is kept: 1.5 s at 4 / sqrt(2) units a second.
    EXPECT_NEAR(end.x, 1.5f * 4.0f / std::sqrt(2.0f), 0.05f);
    EXPECT_NEAR(end.z, 2.75f - 0.58f, 0.01f);
    bool wallReported = false;
    // Other contacts, such as the floor, may be in the list too, so the wall is picked out by
    // name. Its normal points back at the mover, towards -Z.
    for (const auto& hit : Mover().hits())
        if (hit.collider && hit.collider->gameObject().name() == "Wall") {
            wallReported = true;
            EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
        }
    EXPECT_TRUE(wallReported);
}

TEST_F(MoverTest, ClimbsASmallStepButNotATallOne) {
    // Two lanes: a 0.2 step at x = 0 and a 0.6 block at x = 10, both starting at z = 2.
    LoadScene(Scene(R"({"name": "Step", "position": [0, 0.1, 3], "components": [
            {"type": "BoxCollider", "size": [3, 0.2, 2]}]},
        {"name": "Block", "position": [10, 0.3, 3], "components": [
            {"type": "BoxCollider", "size": [3, 0.6, 2]}]})"));
    // 60 frames at 3 units a second cover 3 units, which ends on top of the step, as it spans z 2
    // to 4. Its height of 0.2 is within the stepOffset of 0.3; the block's 0.6 is not.
    Walk({0, 0, 3}, 60);
    EXPECT_GT(MoverPosition().z, 2.5f);
    EXPECT_NEAR(MoverPosition().y, 1.08f + 0.2f, 0.01f);

    // Set through the transform rather than Move, so the next walk has to start from the new
    // place.
    Object("Mover").transform().SetPosition({10, 1.08f, 0});
    Walk({0, 0, 3}, 60);
    EXPECT_NEAR(MoverPosition().z, 2.0f - 0.58f, 0.01f);
    EXPECT_NEAR(MoverPosition().y, 1.08f, 0.01f);
    EXPECT_TRUE(engine::Any(Mover().collisionFlags() & CollisionFlags::Sides));
}

TEST_F(MoverTest, WhatBlocksIt) {
    struct Case {
        const char* what;
        const char* obstacle;  // components and settings of a wall at z = 2
        int layer;
        bool blocks;
        bool switchedOff = false;
    };
    // The wall is 0.5 thick and centred at z = 2.25, so its near face is at z = 2. A blocked mover
    // stops at 1.42 and an unblocked one covers the full 3 units.
    const Case cases[] = {
        {"solid box", R"({"type": "BoxCollider", "size": [4, 3, 0.5]})", 0, true},
        {"trigger box", R"({"type": "BoxCollider", "size": [4, 3, 0.5], "isTrigger": true})", 0,
         false},
        {"switched off", R"({"type": "BoxCollider", "size": [4, 3, 0.5]})", 0, false, true},
        {"layer that does not meet the mover's", R"({"type": "BoxCollider", "size": [4, 3, 0.5]})",
         5, false},
        {"kinematic body", R"({"type": "BoxCollider", "size": [4, 3, 0.5]},
            {"type": "Rigidbody", "isKinematic": true})",
         0, true},
        {"free body (a ragdoll part)", R"({"type": "BoxCollider", "size": [4, 3, 0.5]},
            {"type": "Rigidbody"})",
         0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The ignored pair is present in each case but matters only for the wall on layer 5.
        // `obstacle` is pasted into the component list, so it may hold a collider and a Rigidbody
        // together.
        LoadScene(Scene(std::string(R"({"name": "Settings", "components": [
                {"type": "PhysicsSettings", "ignoredLayerPairs": [{"layerA": 0, "layerB": 5}]}]},
            {"name": "Wall", "position": [0, 1.5, 2.25], "layer": )") +
                        std::to_string(c.layer) + R"(, "components": [)" + c.obstacle + "]}"));
        if (c.switchedOff) Object("Wall").GetComponent<engine::Collider>()->SetEnabled(false);
        Walk({0, 0, 3}, 60);
        if (c.blocks)
            EXPECT_NEAR(MoverPosition().z, 2.0f - 0.58f, 0.01f);
        else
            EXPECT_NEAR(MoverPosition().z, 3.0f, 0.01f);
    }
}

TEST_F(MoverTest, WhatItCarriesDoesNotBlockIt) {
    LoadScene(Scene(""));
    auto& carried = world().CreateObject("Carried", &Object("Mover").transform());
    // Directly in the walking direction, where a collider that counted would stop the mover short
    // of 1.5.
    carried.transform().SetLocalPosition({0, 0, 0.6f});
    carried.AddComponent<engine::CapsuleCollider>();
    Walk({0, 0, 3}, 30);
    EXPECT_NEAR(MoverPosition().z, 1.5f, 0.01f);
}

TEST_F(MoverTest, DestroyedMoverLeavesNoExitAndRefusesToMoveWhenOff) {
    LoadScene(Scene(R"({"name": "Volume", "position": [0, 1.5, 2], "components": [
        {"type": "SphereCollider", "radius": 1, "isTrigger": true}, {"type": "TriggerProbe"}]})"));
    // The volume covers z 1 to 3 at its widest, so the mover starts outside it and ends at z =
    // 1.5, within it.
    Walk({0, 0, 3}, 30);
    EXPECT_EQ(Probe("Volume").Take(), Events{"enter Mover"});

    Mover().SetEnabled(false);
    EXPECT_THROW(Mover().Move({0, 0, 1}), engine::InvalidOperationError);
    Mover().SetEnabled(true);
    Frames(1);
    // Take empties the log, so this holds only what came after the first read: a second enter on
    // switching back on, and no exit for the time spent off.
    EXPECT_EQ(Probe("Volume").Take(), Events{"enter Mover"});

    engine::Handle<engine::CharacterController> handle(&Mover());
    // Destroys the component and not its object, which is why Object("Mover") can still be asked
    // for it afterwards.
    world().Destroy(Mover());
    Frames(2);
    EXPECT_FALSE(handle);
    EXPECT_EQ(Object("Mover").GetComponent<engine::CharacterController>(), nullptr);
    EXPECT_EQ(Probe("Volume").Take(), Events{});
}

}  // namespace
}  // namespace test
