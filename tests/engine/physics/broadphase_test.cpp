/*
 * Checks collision detection from the bottom up: overlap of two shapes, then the list that stores
 * contacts, then whole worlds stepped frame by frame. The random world tests take ph::Overlap as
 * their reference, run it over every pair by brute force and compare the names found with what the
 * probes heard, so failures in the shape cases should be settled first. Colliders are built or
 * edited between steps, and events are read only after a step. The floors on pair and settled
 * counts at the end of a test make it fail if its scene was too sparse or too restless to prove
 * anything.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "engine/core/world.h"
#include "engine/physics/contact_list.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/shapes.h"
#include "tests/engine/physics/physics_test_support.h"

namespace test {
namespace {

using engine::Quaternion;
using engine::Vector3;
namespace ph = engine::physics;

// Many cases sit just either side of contact, so a small error flips the result. The size given to
// MakeBox is a half extent: with 1 the face lies at x = 1, and a sphere of radius 0.5 centred at
// 1.49 reaches back to 0.99 and overlaps, while one at 1.51 stops at 1.01.
TEST(Shapes, OverlapOfEachPairOfKinds) {
    const auto box = ph::MakeBox({0, 0, 0}, Quaternion::identity(), {1, 1, 1});
    // Turned 45 degrees, the box has a corner at sqrt(2) = 1.414 along x, past the 1.3 that a
    // sphere of radius 0.5 at 1.8 reaches back to. Along the diagonal its face is still only 1
    // out, so the sphere at (1.1, 0, 1.1), 1.556 away with radius 0.3, stops short at 1.256.
    const auto turned = ph::MakeBox({0, 0, 0}, Quaternion::Euler(0, 45, 0), {1, 1, 1});
    struct Case {
        const char* what;
        ph::WorldShape a, b;
        bool overlap;
    };
    // The corner case tells a true distance from a test of bounds: the sphere at (1.3, 1.3) has
    // bounds starting at 0.9, inside the box's, but its centre is 0.424 from the corner at (1, 1),
    // more than its radius of 0.4.
    const Case cases[] = {
        {"sphere touching a face", box, ph::MakeSphere({1.49f, 0, 0}, 0.5f), true},
        {"sphere off a face", box, ph::MakeSphere({1.51f, 0, 0}, 0.5f), false},
        {"sphere off a corner, inside the bounds", box, ph::MakeSphere({1.3f, 1.3f, 0}, 0.4f),
         false},
        {"sphere inside", box, ph::MakeSphere({0.2f, 0, 0}, 0.1f), true},
        {"turned box corner reaches further", turned, ph::MakeSphere({1.8f, 0, 0}, 0.5f), true},
        {"turned box face is nearer", turned, ph::MakeSphere({1.1f, 0, 1.1f}, 0.3f), false},
        {"capsule lying across a box edge", box,
         ph::MakeCapsule({-3, 1.2f, 0}, {3, 1.2f, 0}, 0.25f), true},
        {"capsule passing over a box", box, ph::MakeCapsule({-3, 1.3f, 0}, {3, 1.3f, 0}, 0.25f),
         false},
        {"capsule through a box", box, ph::MakeCapsule({0, -5, 0}, {0, 5, 0}, 0.1f), true},
        {"box corners crossing", box,
         ph::MakeBox({1.9f, 1.9f, 0}, Quaternion::identity(), {1, 1, 1}), true},
        {"turned boxes corner to corner", turned,
         ph::MakeBox({2.5f, 0, 0}, Quaternion::Euler(0, 45, 0), {1, 1, 1}), true},
        {"boxes apart", turned, ph::MakeBox({3.0f, 0, 0}, Quaternion::Euler(0, 45, 0), {1, 1, 1}),
         false},
        {"capsules side by side", ph::MakeCapsule({0, 0, 0}, {0, 2, 0}, 0.5f),
         ph::MakeCapsule({0.99f, 1, 0}, {0.99f, 3, 0}, 0.5f), true},
        {"capsules apart", ph::MakeCapsule({0, 0, 0}, {0, 2, 0}, 0.5f),
         ph::MakeCapsule({1.01f, 1, 0}, {1.01f, 3, 0}, 0.5f), false},
        {"capsule end and sphere", ph::MakeCapsule({0, 0, 0}, {0, 2, 0}, 0.5f),
         ph::MakeSphere({0, 2.9f, 0}, 0.5f), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ph::Overlap(c.a, c.b), c.overlap) << c.what;
        // The answer must not depend on which shape comes first: the brute force loops further
        // down ask about each pair in both orders.
        EXPECT_EQ(ph::Overlap(c.b, c.a), c.overlap) << c.what << " (swapped)";
    }
}

// Contacts kept in place and spilled past them: removing from either part keeps the others.
TEST(ContactList, KeepsEveryOtherEntryWhateverIsRemoved) {
    // Four more than fit in place, so both parts hold entries, and the outer loop removes each
    // position once, including those on either side of the border.
    constexpr uint32_t kMany = ph::ContactList::kInPlace + 4;
    for (uint32_t removed = 0; removed < kMany; ++removed) {
        ph::ContactList list;
        // Comparing multisets ignores order, so the list may fill a gap with another entry, yet a
        // lost or doubled entry still shows.
        std::multiset<uint32_t> expected;
        for (uint32_t i = 0; i < kMany; ++i) {
            list.Push(100 + i);
            expected.insert(100 + i);
        }
        ASSERT_TRUE(list.Remove(100 + removed));
        expected.erase(100 + removed);
        // The values are distinct, so a second removal that succeeds would mean a copy was left
        // behind.
        EXPECT_FALSE(list.Remove(100 + removed)) << removed;
        std::multiset<uint32_t> got;
        for (uint32_t i = 0; i < list.size(); ++i) got.insert(list[i]);
        EXPECT_EQ(got, expected) << "removed entry " << removed;
        // Clearing a list that has spilled must leave it usable: the next entry lands at index 0
        // and is the only one.
        list.Clear();
        list.Push(7);
        EXPECT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0], 7u);
    }
}

// The grid must report exactly the pairs that a test of every pair finds, for colliders of every
// size (several cells, the large list, negative coordinates, cell borders).
TEST_F(PhysicsTest, GridFindsTheSamePairsAsTestingEveryPair) {
    // The fixed seed gives the same mt19937 sequence on each run, so a failing scene can be run
    // again.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-30, 30), unit(0, 1);
    struct Made {
        engine::Collider* collider;
        TriggerProbe* probe;
    };
    std::vector<Made> made;
    for (int i = 0; i < 400; ++i) {
        auto& go = world().CreateObject("c" + std::to_string(i));
        // Heights stay within 1.5 of zero while x and z span 60, which keeps the scene nearly flat
        // and overlaps frequent.
        go.transform().SetPosition({coord(rng), coord(rng) * 0.05f, coord(rng)});
        go.transform().SetEulerAngles({0, unit(rng) * 360, 0});
        engine::Collider* c = nullptr;
        // Eight colliders get size 25, the other multiples of 7 get 5, and the rest 0.3 to 1.8,
        // against cells of 1.5. Multiples of both 50 and 7 (0 and 350) get 25, because 50 is
        // tested first.
        const float size = i % 50 == 0 ? 25.0f : (i % 7 == 0 ? 5.0f : 0.3f + unit(rng) * 1.5f);
        switch (i % 3) {
            case 0: {
                auto& box = go.AddComponent<engine::BoxCollider>();
                box.SetSize({size, 1 + unit(rng), size * (0.5f + unit(rng))});
                c = &box;
                break;
            }
            case 1: {
                auto& sphere = go.AddComponent<engine::SphereCollider>();
                sphere.SetRadius(size * 0.5f);
                c = &sphere;
                break;
            }
            default: {
                auto& capsule = go.AddComponent<engine::CapsuleCollider>();
                capsule.SetRadius(size * 0.25f);
                capsule.SetHeight(size * 1.5f);
                capsule.SetDirection(static_cast<int>(rng() % 3));
                c = &capsule;
                break;
            }
        }
        // A quarter are triggers. Kinds repeat every 3 and triggers every 4, so each kind of shape
        // turns up both as trigger and as solid.
        c->SetIsTrigger(i % 4 == 0);
        made.push_back({c, &go.AddComponent<TriggerProbe>()});
    }
    // Set before the first frame, so the single step of this test already runs with these cells.
    world().Service<engine::PhysicsWorld>().SetCellSize(1.5f);
    Frames(1);

    size_t expectedPairs = 0;
    for (size_t i = 0; i < made.size(); ++i) {
        std::multiset<std::string> expected;
        for (size_t j = 0; j < made.size(); ++j) {
            if (i == j) continue;
            // Two solid colliders send no trigger events, so a pair counts once either side is a
            // trigger. The solid side hears it too, which is why each collider carries a probe.
            if (!made[i].collider->isTrigger() && !made[j].collider->isTrigger()) continue;
            if (ph::Overlap(made[i].collider->ComputeWorldShape(),
                            made[j].collider->ComputeWorldShape()))
                expected.insert("enter " + made[j].collider->gameObject().name());
        }
        expectedPairs += expected.size();
        // After a single frame there can be nothing but enters, so the events are compared whole.
        // The multiset also catches a pair reported twice, as could happen to colliders that share
        // several cells.
        std::multiset<std::string> got(made[i].probe->events.begin(), made[i].probe->events.end());
        EXPECT_EQ(got, expected) << made[i].collider->gameObject().name();
    }
    EXPECT_GT(expectedPairs, 100u);  // the scene is dense enough to mean something
    // The loops count a touching pair from both sides while the world holds it once: 150 contacts
    // would give 300 here.
    EXPECT_EQ(world().Service<engine::PhysicsWorld>().contactCount() * 2, expectedPairs);
}

// Steps only look again at colliders that changed. Over many frames of scattered edits (moves of
// the collider or of its parent, shape edits, layer and trigger flips, a change of the layer
// matrix), with long still stretches so colliders settle and later leave the settled table,
// the contacts heard must always be exactly those a test of every pair finds.
TEST_F(PhysicsTest, ContactsFollowEveryKindOfChangeBetweenSteps) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coord(0, 24), unit(0, 1);
    std::vector<TrackedCollider> made;
    std::vector<engine::Transform*> parents;
    for (int p = 0; p < 10; ++p) {
        auto& parent = world().CreateObject("parent" + std::to_string(p));
        parent.transform().SetPosition({coord(rng), 0, coord(rng)});
        parents.push_back(&parent.transform());
    }
    for (int i = 0; i < 300; ++i) {
        // Every fifth collider is given a parent, six to each of the ten. For i = 55, 55 / 5 = 11
        // and 11 % 10 = 1, so it goes under parent1.
        engine::Transform* parent = i % 5 == 0 ? parents[static_cast<size_t>(i / 5) % 10] : nullptr;
        auto& go = world().CreateObject("c" + std::to_string(i), parent);
        go.transform().SetPosition({coord(rng), 0, coord(rng)});
        engine::Collider* c = nullptr;
        if (i % 2 == 0) {
            auto& sphere = go.AddComponent<engine::SphereCollider>();
            sphere.SetRadius(0.3f + unit(rng));
            c = &sphere;
        } else {
            auto& box = go.AddComponent<engine::BoxCollider>();
            box.SetSize({0.5f + unit(rng), 1, 0.5f + unit(rng)});
            c = &box;
        }
        c->SetIsTrigger(i % 3 == 0);
        go.AddComponent<TriggerProbe>();
        made.push_back({c, {}});
    }
    auto& physics = world().Service<engine::PhysicsWorld>();
    physics.SetCellSize(1.5f);

    size_t mostSettled = 0, checkedPairs = 0;
    for (int frame = 0; frame < 120; ++frame) {
        // Quiet stretches let colliders settle; busy frames disturb some of them again.
        const float busy = frame % 30 < 12 ? 0.04f : 0.0f;
        for (TrackedCollider& m : made) {
            // unit never falls below 0, so a busy of 0 skips every collider, while 0.04 lets
            // through about 12 of the 300 in a frame.
            if (unit(rng) >= busy) continue;
            engine::Collider& c = *m.collider;
            switch (rng() % 5) {
                case 0:
                    c.transform().SetPosition(c.transform().position() +
                                              Vector3{unit(rng) - 0.5f, 0, unit(rng) - 0.5f});
                    break;
                case 1:
                    if (auto* sphere = dynamic_cast<engine::SphereCollider*>(&c)) {
                        sphere->SetRadius(0.3f + unit(rng));
                    } else {
                        auto& box = static_cast<engine::BoxCollider&>(c);
                        Vector3 size = box.size();
                        size.x = 0.5f + unit(rng) * 2;
                        box.SetSize(size);
                    }
                    break;
                case 2:
                    c.gameObject().SetLayer(static_cast<int>(rng() % 3));
                    break;
                case 3:
                    c.SetIsTrigger(!c.isTrigger());
                    break;
                default:
                    // Moves a random parent and leaves the drawn collider alone. The parent's six
                    // children change place without a call on their own transforms or colliders.
                    parents[rng() % parents.size()]->SetPosition({coord(rng), 0, coord(rng)});
                    break;
            }
        }
        // Frame 70 is a busy one (70 % 30 = 10). Pairs already touching across layers 1 and 2
        // leave the expected sets from this step on, so their contacts must end even where neither
        // collider was edited.
        if (frame == 70) physics.IgnoreLayerCollision(1, 2);
        Frames(1);
        mostSettled = std::max(mostSettled, physics.settledCount());

        // Brings the touching sets up to date with what the probes heard, so it has to come after
        // the step and before the comparison. The macro ends the test if a fatal check fails
        // inside the helper, which a plain call would not do.
        ASSERT_NO_FATAL_FAILURE(TakeHeard(made));
        for (size_t i = 0; i < made.size(); ++i) {
            // The filter asks the world's own layer matrix, so the expected sets follow both the
            // layer edits and the change at frame 70.
            const std::multiset<std::string> expected = TouchingByTestOfEveryPair(
                made, i, [&](const engine::Collider& a, const engine::Collider& b) {
                    return !physics.GetIgnoreLayerCollision(a.gameObject().layer(),
                                                            b.gameObject().layer());
                });
            checkedPairs += expected.size();
            ASSERT_EQ(made[i].touching, expected)
                << made[i].collider->gameObject().name() << " after frame " << frame;
        }
    }
    EXPECT_GT(mostSettled, 200u);    // the settled table was in use
    EXPECT_GT(checkedPairs, 5000u);  // and the scene dense enough to mean something
}

// A world that has stood still for a while (everything settled) still hears the one change of
// any kind made to a single collider, its object or its parent.
TEST_F(PhysicsTest, OneChangeInAStillWorldIsSeen) {
    // The parts a case may change. The visitor is a child of the holder, 3 along x from it: a
    // holder at 0 leaves it outside at x = 3, a holder at -3 puts it on the volume at the origin.
    struct Scene {
        engine::Transform* holder;
        engine::BoxCollider* visitor;
        engine::SphereCollider* volume;
    };
    struct Case {
        const char* name;
        bool startsInside;  // the visitor starts on the volume (and is kept out by the setup)
        // A null setup means that distance alone keeps the two apart before the change.
        void (*setup)(Scene&);
        void (*change)(Scene&);
    };
    const Case cases[] = {
        {"the visitor moves in", false, nullptr,
         [](Scene& s) {
             s.visitor->transform().SetPosition({0, 0, 0});
         }},
        {"its parent moves it in", false, nullptr,
         [](Scene& s) {
             s.holder->SetPosition({-3, 0, 0});
         }},
        {"it grows into the volume", false, nullptr,
         [](Scene& s) {
             // Centred at x = 3, a width of 7 spans -0.5 to 6.5 and so covers the origin.
             s.visitor->SetSize({7, 1, 1});
         }},
        {"the volume grows over it", false, nullptr, [](Scene& s) { s.volume->SetRadius(3); }},
        {"it is switched on", true, [](Scene& s) { s.visitor->SetEnabled(false); },
         [](Scene& s) { s.visitor->SetEnabled(true); }},
        {"it joins a layer the volume meets", true,
         [](Scene& s) { s.visitor->gameObject().SetLayer(5); },
         [](Scene& s) { s.visitor->gameObject().SetLayer(0); }},
        {"the volume becomes a trigger", true, [](Scene& s) { s.volume->SetIsTrigger(false); },
         [](Scene& s) { s.volume->SetIsTrigger(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::World w;
        engine::PhysicsWorld& physics = w.Service<engine::PhysicsWorld>();
        // Used by the layer case alone: on layer 5 the visitor is ignored by the volume, whose
        // layer is never set, and going back to 0 lets them meet.
        physics.IgnoreLayerCollision(0, 5);
        AddFillers(w);
        auto& volumeObject = w.CreateObject("Volume");
        Scene s{};
        s.volume = &volumeObject.AddComponent<engine::SphereCollider>();
        s.volume->SetIsTrigger(true);
        auto& probe = volumeObject.AddComponent<TriggerProbe>();
        s.holder = &w.CreateObject("Holder").transform();
        s.holder->SetPosition({c.startsInside ? -3.0f : 0.0f, 0, 0});
        auto& visitorObject = w.CreateObject("Visitor", s.holder);
        visitorObject.transform().SetLocalPosition({3, 0, 0});
        s.visitor = &visitorObject.AddComponent<engine::BoxCollider>();
        if (c.setup) c.setup(s);
        w.RunFrames(20);
        // Silence up to here shows that the enter heard below comes from the change and not from
        // the setup.
        ASSERT_EQ(probe.Take(), Events{});
        ASSERT_GT(physics.settledCount(), 40u);  // the world stands still

        c.change(s);
        w.RunFrames(1);
        EXPECT_EQ(probe.Take(), Events{"enter Visitor"});
        // The contact lasts through these frames, and must not be reported again.
        w.RunFrames(5);
        EXPECT_EQ(probe.Take(), Events{});
    }
}

}  // namespace
}  // namespace test
