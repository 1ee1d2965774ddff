/*
 * Checks segment queries against independent answers. Random boxes, spheres and capsules go
 * through SegmentEntry, and the fraction it returns is compared with a brute-force walk along the
 * same segment that asks Inside at each step. A fixed JSON course then goes through Linecast,
 * where a table gives the collider and distance expected for each layer mask and skip rule.
 */
#include "engine/physics/linecast.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/core/world.h"
#include "engine/physics/physics_world.h"
#include "tests/engine/physics/physics_test_support.h"

namespace test {
namespace {

using engine::Quaternion;
using engine::Vector3;
namespace physics = engine::physics;

// Whether a point lies in the shape, by the overlap test the triggers use (a box's, rebuilt from
// its axes, is off by rounding inside it).
bool Inside(const physics::WorldShape& s, Vector3 p) {
    // The squared bound of 1e-10 lets a point count as inside when it is up to 1e-5 units from its
    // closest point on the box.
    if (s.kind == physics::ShapeKind::Box)
        return (p - physics::ClosestPointOnBox(s, p)).sqrMagnitude() < 1e-10f;
    // A sphere of radius 0 stands in for the point, so the overlap test answers for the point
    // alone.
    return physics::Overlap(physics::MakeSphere(p, 0), s);
}

// The exact entry agrees with walking the segment in small steps: nothing inside before it,
// inside at it, and a miss only when no step is inside.
TEST(SegmentEntry, AgreesWithStepsAlongTheSegmentForEveryShape) {
    std::mt19937 rng(7);
    auto uniform = [&](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(rng);
    };
    // Braced initialisers are evaluated left to right, so x, y and z take their draws in a fixed
    // order.
    auto point = [&](float r) { return Vector3{uniform(-r, r), uniform(-r, r), uniform(-r, r)}; };
    constexpr int kSteps = 4000;
    int hits = 0, misses = 0, starts = 0;
    for (int i = 0; i < 900; ++i) {
        physics::WorldShape s;
        switch (i % 3) {
            case 0:
                s = physics::MakeBox(point(1), Quaternion::Euler(point(180)),
                                     {uniform(0.1f, 2), uniform(0.1f, 2), uniform(0.1f, 2)});
                break;
            case 1:
                s = physics::MakeSphere(point(1), uniform(0.1f, 2));
                break;
            default:
                s = physics::MakeCapsule(point(1.5f), point(1.5f), uniform(0.1f, 1.2f));
        }
        const Vector3 from = point(4), to = point(4);
        SCOPED_TRACE("case " + std::to_string(i));
        // A fraction of the way from `from` to `to`: negative means a miss, and exactly 0 means
        // the segment starts inside the shape.
        const float t = engine::SegmentEntry(s, from, to);
        int first = -1;
        for (int k = 0; k <= kSteps && first < 0; ++k)
            if (Inside(s, from + (to - from) * (static_cast<float>(k) / kSteps))) first = k;
        if (t < 0) {
            ++misses;
            EXPECT_EQ(first, -1);
            continue;
        }
        t == 0 ? ++starts : ++hits;
        ASSERT_GE(first, 0) << "entry at " << t << " but no step inside";
        // The first step inside lies up to one step past the true entry, and the extra half step
        // leaves room for rounding. An entry at 0.5001 is step 2000.4, so the walk reports 2001,
        // or 0.50025: 0.00015 away, within the allowed 0.000375.
        EXPECT_NEAR(t, static_cast<float>(first) / kSteps, 1.5f / kSteps);
    }
    // The draw covers all three answers.
    EXPECT_GT(hits, 100);
    EXPECT_GT(misses, 150);
    EXPECT_GT(starts, 10);
}

// A wall, a pillar behind it, a trigger in front, a switched-off box and one on another layer.
constexpr const char* kCourse = R"([
    {"name": "Wall", "position": [3, 0, 0], "components": [
        {"type": "BoxCollider", "size": [0.2, 2, 4]}]},
    {"name": "Pillar", "position": [6, 0, 0], "components": [
        {"type": "CapsuleCollider", "radius": 0.5, "height": 3}]},
    {"name": "Volume", "position": [1.5, 0, 0], "components": [
        {"type": "SphereCollider", "radius": 0.6, "isTrigger": true}]},
    {"name": "Off", "position": [1.5, 0, 3], "components": [
        {"type": "BoxCollider", "size": [1, 1, 1], "enabled": false}]},
    {"name": "Elsewhere", "layer": 5, "position": [1.5, 0, -3], "components": [
        {"type": "BoxCollider", "size": [1, 1, 1]}]}
])";

TEST_F(PhysicsTest, ALinecastFindsTheNearestSolidColliderOnItsLayersAndSkipsWhatItIsTold) {
    LoadScene(kCourse);
    Frames(1);
    engine::PhysicsWorld& physics = world().Service<engine::PhysicsWorld>();
    std::vector<engine::Collider*> scratch;
    struct Case {
        const char* what;
        Vector3 from, to;
        uint32_t mask;
        const char* skipped;  // an object whose colliders do not count
        const char* hit;      // nullptr: nothing on the way
        float distance;
    };
    // Distances follow from the course. The wall's near face is at 3 - 0.1 = 2.9; the pillar spans
    // x 5.5 to 6.5, so it is 5.5 from the origin and 3.5 from x = 10. The wall ends at y = 1 and z
    // = 2, which 1.2 and 2.2 just clear. The box on layer 5 starts at x = 1, and mask 1u leaves
    // its layer out.
    const Case cases[] = {
        {"through the trigger to the wall", {0, 0, 0}, {10, 0, 0}, ~0u, "", "Wall", 2.9f},
        {"from behind, the pillar first", {10, 0, 0}, {0, 0, 0}, ~0u, "", "Pillar", 3.5f},
        {"the wall skipped", {0, 0, 0}, {10, 0, 0}, ~0u, "Wall", "Pillar", 5.5f},
        {"short of the wall", {0, 0, 0}, {2.8f, 0, 0}, ~0u, "", nullptr, 0},
        {"over the wall", {0, 1.2f, 0}, {4, 1.2f, 0}, ~0u, "", nullptr, 0},
        {"past the wall's end", {0, 0, 2.2f}, {4, 0, 2.2f}, ~0u, "", nullptr, 0},
        {"through the switched-off box", {0, 0, 3}, {3, 0, 3}, ~0u, "", nullptr, 0},
        {"another layer, seen", {0, 0, -3}, {3, 0, -3}, ~0u, "", "Elsewhere", 1},
        {"another layer, masked out", {0, 0, -3}, {3, 0, -3}, 1u, "", nullptr, 0},
        {"starting inside the wall", {3, 0, 1}, {3, 0, -1}, ~0u, "", "Wall", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto skip = [&](const engine::Collider& col) {
            return col.gameObject().name() == c.skipped;
        };
        engine::LinecastHit hit;
        const bool blocked = engine::Linecast(physics, c.from, c.to, c.mask, scratch, skip, &hit);
        // The hit argument is optional, and leaving it out must not change the answer.
        EXPECT_EQ(engine::Linecast(physics, c.from, c.to, c.mask, scratch, skip), blocked);
        // Stops the test on a wrong answer, because the lines below read hit.collider, which is
        // meaningful only after a hit.
        ASSERT_EQ(blocked, c.hit != nullptr);
        if (!c.hit) continue;
        EXPECT_EQ(hit.collider->gameObject().name(), c.hit);
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
        // Ties the reported point to the reported distance, which could otherwise disagree
        // unnoticed.
        EXPECT_NEAR((hit.point - c.from).magnitude(), c.distance, 1e-4f);
    }
}

}  // namespace
}  // namespace test
