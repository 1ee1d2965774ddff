/*
 * Checks that edits made to colliders between steps reach the next step as the state they leave
 * behind, not as a history of calls. Small scenes with one change each come first, then random
 * worlds in which every collider keeps a set of the names it touches, updated from its probe's
 * events and compared after each step with a brute force search. Switching a collider off ends its
 * contacts without an exit event, so the random tests must take those names out of both sides'
 * sets themselves, before the step; otherwise the next comparison fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>

#include "engine/core/world.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/shapes.h"
#include "tests/engine/physics/physics_test_support.h"

namespace test {
namespace {

using engine::Vector3;
namespace ph = engine::physics;

// A settled world, a trigger volume at the origin and a box visitor: what the next step reports
// after one change made between steps, as the change leaves things when the step runs.
TEST_F(PhysicsTest, EachChangeIsSeenAsItStandsAtTheNextStep) {
    struct Scene {
        engine::GameObject* visitor;
        engine::BoxCollider* box;
        engine::SphereCollider* volume;
    };
    struct Case {
        const char* name;
        Vector3 start;  // the visitor's position before the change
        // Plain function pointers, so the lambdas can capture nothing. That is why the changes
        // below repeat coordinates such as 5000 instead of reading the constants declared here.
        void (*setup)(Scene&);
        void (*change)(Scene&);
        Events expected;  // what the volume hears in the step after the change
    };
    // At outside, a box 1 wide spans x = 3.5 to 4.5 and is clear of the volume.
    const Vector3 inside{0, 0, 0}, outside{4, 0, 0}, far{5000, 0, -5000};
    const Case cases[] = {
        {"teleported far out",
         inside,
         nullptr,
         [](Scene& s) {
             s.visitor->transform().SetPosition({5000, 0, -5000});
         },
         {"exit Visitor"}},
        {"teleported in from far away",
         far,
         nullptr,
         [](Scene& s) {
             s.visitor->transform().SetPosition({0, 0, 0});
         },
         {"enter Visitor"}},
        {"moved out and back before the step",
         inside,
         nullptr,
         [](Scene& s) {
             // The step sees the visitor where it was before, so neither an exit nor a second
             // enter may be heard.
             s.visitor->transform().SetPosition({5000, 0, -5000});
             s.visitor->transform().SetPosition({0, 0, 0});
         },
         {}},
        {"resized and set back before the step",
         outside,
         nullptr,
         [](Scene& s) {
             // At x = 4 a width of 9 spans -0.5 to 8.5 and would reach the volume if it still
             // stood when the step runs.
             s.box->SetSize({9, 1, 1});
             s.box->SetSize({1, 1, 1});
         },
         {}},
        {"grown to the size of a floor",
         outside,
         nullptr,
         [](Scene& s) {
             // 60 wide around x = 4 spans -26 to 34, so the box covers the volume although its
             // centre has not moved.
             s.box->SetSize({60, 1, 60});
         },
         {"enter Visitor"}},
        {"shrunk from the size of a floor",
         outside,
         [](Scene& s) {
             // The enter this causes falls in the settling frames and is discarded with the rest
             // of the setup's events.
             s.box->SetSize({60, 1, 60});
         },
         [](Scene& s) {
             s.box->SetSize({1, 1, 1});
         },
         {"exit Visitor"}},
        {"moved its centre onto the volume",
         outside,
         nullptr,
         [](Scene& s) {
             // Only the collider's offset changes: 4 - 4 = 0 puts its centre on the volume while
             // the transform stays at x = 4.
             s.box->SetCenter({-4, 0, 0});
         },
         {"enter Visitor"}},
        {"resized while switched off, then switched on",
         outside,
         [](Scene& s) { s.box->SetEnabled(false); },
         [](Scene& s) {
             // A width of 10 spans -1 to 9. The size changes while the box is off, so switching it
             // on has to take the present shape, not the one it had when it was switched off.
             s.box->SetSize({10, 1, 1});
             s.box->SetEnabled(true);
         },
         {"enter Visitor"}},
        {"moved while its object is inactive, then activated",
         outside,
         [](Scene& s) { s.visitor->SetActive(false); },
         [](Scene& s) {
             // The same for a transform: the move happens while the object is inactive, and
             // activation must use the new place.
             s.visitor->transform().SetPosition({0, 0, 0});
             s.visitor->SetActive(true);
         },
         {"enter Visitor"}},
        {"switched off while inside",
         inside,
         nullptr,
         [](Scene& s) { s.box->SetEnabled(false); },
         {}},
        {"switched off and on again while inside",
         inside,
         nullptr,
         [](Scene& s) {
             // Unlike a move out and back, this is heard. Switching off drops the contact in
             // silence and switching on starts a new one, so an enter arrives with no exit before
             // it.
             s.box->SetEnabled(false);
             s.box->SetEnabled(true);
         },
         {"enter Visitor"}},
        {"the volume stops being a trigger",
         inside,
         nullptr,
         [](Scene& s) { s.volume->SetIsTrigger(false); },
         {"exit Visitor"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::World w;
        auto& physics = w.Service<engine::PhysicsWorld>();
        AddFillers(w);
        auto& volumeObject = w.CreateObject("Volume");
        Scene s{};
        s.volume = &volumeObject.AddComponent<engine::SphereCollider>();
        s.volume->SetIsTrigger(true);
        auto& probe = volumeObject.AddComponent<TriggerProbe>();
        s.visitor = &w.CreateObject("Visitor");
        s.visitor->transform().SetPosition(c.start);
        s.box = &s.visitor->AddComponent<engine::BoxCollider>();
        if (c.setup) c.setup(s);
        w.RunFrames(20);
        // Visitors that start on the volume have already sent an enter by now. Throwing it away
        // leaves only what the change itself causes.
        probe.Take();
        ASSERT_GT(physics.settledCount(), 40u);  // the world stands still

        c.change(s);
        w.RunFrames(1);
        EXPECT_EQ(probe.Take(), c.expected);
        // Further frames without a change must add nothing, neither a late event nor a repeat.
        w.RunFrames(5);
        EXPECT_EQ(probe.Take(), Events{});
    }
}

// A character mover's own size is seen by the trigger volumes it stands in.
TEST_F(PhysicsTest, ACharacterMoverResizedIsSeenByTheNextStep) {
    auto& volumeObject = world().CreateObject("Volume");
    auto& volume = volumeObject.AddComponent<engine::SphereCollider>();
    volume.SetIsTrigger(true);
    auto& probe = volumeObject.AddComponent<TriggerProbe>();
    auto& moverObject = world().CreateObject("Mover");
    moverObject.transform().SetPosition({2, 0, 0});
    auto& mover = moverObject.AddComponent<engine::CharacterController>();
    // At x = 2 with this radius the mover's near side is at 1.6, short of the volume.
    mover.SetRadius(0.4f);
    Frames(3);
    EXPECT_EQ(probe.Take(), Events{});
    // The near side comes to 2 - 1.6 = 0.4, which reaches the volume though the transform has not
    // moved.
    mover.SetRadius(1.6f);
    Frames(1);
    EXPECT_EQ(probe.Take(), Events{"enter Mover"});
    // The offset puts the body's centre at x = 5 and its near side at 3.4, clear of the volume
    // again.
    mover.SetCenter({3, 0, 0});
    Frames(1);
    EXPECT_EQ(probe.Take(), Events{"exit Mover"});
}

// Over many frames of teleports, switches on and off, objects deactivated, colliders grown to
// floor size and back, and changes undone before the step, with quiet stretches so colliders
// settle, the contacts heard stay exactly those a test of every pair finds; a collider switched
// off ends its contacts without a word on either side.
TEST_F(PhysicsTest, ContactsFollowTeleportsSwitchesAndGrowth) {
    std::mt19937 rng(19);
    std::uniform_real_distribution<float> coord(0, 30), unit(0, 1);
    std::vector<TrackedCollider> made;
    for (int i = 0; i < 240; ++i) {
        auto& go = world().CreateObject("c" + std::to_string(i));
        go.transform().SetPosition({coord(rng), 0, coord(rng)});
        engine::Collider* c = nullptr;
        if (i % 3 == 0) {
            auto& sphere = go.AddComponent<engine::SphereCollider>();
            sphere.SetRadius(0.3f + unit(rng));
            c = &sphere;
        } else if (i % 3 == 1) {
            auto& box = go.AddComponent<engine::BoxCollider>();
            box.SetSize({0.5f + unit(rng), 1, 0.5f + unit(rng)});
            c = &box;
        } else {
            auto& capsule = go.AddComponent<engine::CapsuleCollider>();
            capsule.SetRadius(0.2f + unit(rng) * 0.5f);
            capsule.SetHeight(1 + unit(rng) * 2);
            c = &capsule;
        }
        // 60 of the 240 are triggers. Kinds repeat every 3 and triggers every 4, so each kind of
        // shape has both.
        c->SetIsTrigger(i % 4 == 0);
        go.AddComponent<TriggerProbe>();
        made.push_back({c, {}});
    }
    auto& physics = world().Service<engine::PhysicsWorld>();
    std::map<std::string, TrackedCollider*> byName;
    // The pointers are taken only once made is complete, since a later push_back could move its
    // elements and leave them dangling. Names serve as keys and so must be unique.
    for (TrackedCollider& m : made) byName[m.collider->gameObject().name()] = &m;
    auto live = [](const engine::Collider& c) { return c.isActiveAndEnabled(); };
    // Switching off ends contacts silently: both sides forget them.
    auto forget = [&](TrackedCollider& m) {
        // Relies on the sets being symmetric: if one collider lists another, the other lists it
        // back. Without that, find could return end(), which must not be passed to erase. The
        // comparison after each step confirms the symmetry, and removing from both sides here
        // keeps it within a frame.
        for (const std::string& other : m.touching) {
            auto& theirs = byName[other]->touching;
            theirs.erase(theirs.find(m.collider->gameObject().name()));
        }
        m.touching.clear();
    };

    size_t mostSettled = 0, checkedPairs = 0, teleports = 0, switches = 0;
    for (int frame = 0; frame < 150; ++frame) {
        // Ten busy frames, then twenty quiet ones. At 0.05 about 12 of the 240 are edited in a
        // busy frame, so the fifty busy frames make about 600 edits, or 100 for each of the six
        // kinds. The floors on teleports and switches at the end lie well below that.
        const float busy = frame % 30 < 10 ? 0.05f : 0.0f;
        for (TrackedCollider& m : made) {
            if (unit(rng) >= busy) continue;
            engine::Collider& c = *m.collider;
            engine::Transform& t = c.transform();
            switch (rng() % 6) {
                case 0:  // far away, or back from there
                    // An x above 1000 marks a collider that is already out. Those out there share
                    // x = 5000 and differ by at most 30 in z, so they can touch one another and
                    // are checked like the rest.
                    t.SetPosition(t.position().x > 1000 ? Vector3{coord(rng), 0, coord(rng)}
                                                        : Vector3{5000, 0, 5000 + coord(rng)});
                    teleports++;
                    break;
                case 1: {  // a jump across the level, then one back before the step
                    const Vector3 was = t.position();
                    t.SetPosition({coord(rng), 0, coord(rng)});
                    // Half the jumps are undone, and those must leave the contacts as if nothing
                    // had moved.
                    if (rng() % 2) t.SetPosition(was);
                    break;
                }
                case 2:
                    // Has to come before the switch: afterwards a collider just switched off no
                    // longer counts as live, and its old contacts would stay in the sets. One that
                    // was not live has none to forget.
                    if (live(c)) forget(m);
                    c.SetEnabled(!c.enabled());
                    switches++;
                    break;
                case 3: {
                    engine::GameObject& go = c.gameObject();
                    if (live(c)) forget(m);
                    // The object's flag and the component's switch flip separately, so a collider
                    // can be off through either or both, and is live again only when both are on.
                    go.SetActive(!go.activeSelf());
                    switches++;
                    break;
                }
                case 4:
                    // Boxes alternate between 1 and 40 wide, the latter wider than the 30 the
                    // scene spans. Starting sizes are at most 1.5, so a limit of 10 tells the two
                    // states apart.
                    if (auto* box = dynamic_cast<engine::BoxCollider*>(&c))
                        box->SetSize(box->size().x > 10 ? Vector3{1, 1, 1} : Vector3{40, 1, 40});
                    else
                        c.SetIsTrigger(!c.isTrigger());
                    break;
                default:
                    if (auto* sphere = dynamic_cast<engine::SphereCollider*>(&c)) {
                        const float was = sphere->radius();
                        // A radius of 3 never lasts until the step. Either the old radius returns,
                        // and this edit must go unheard, or a new one from 0.3 to 1.3 takes its
                        // place.
                        sphere->SetRadius(3);
                        sphere->SetRadius(rng() % 2 ? was : 0.3f + unit(rng));
                    } else {
                        t.SetPosition(t.position() +
                                      Vector3{unit(rng) - 0.5f, 0, unit(rng) - 0.5f});
                    }
                    break;
            }
        }
        Frames(1);
        mostSettled = std::max(mostSettled, physics.settledCount());

        ASSERT_NO_FATAL_FAILURE(TakeHeard(made));
        size_t contacts = 0;
        for (size_t i = 0; i < made.size(); ++i) {
            const std::multiset<std::string> expected = TouchingByTestOfEveryPair(
                made, i, [&](const engine::Collider& a, const engine::Collider& b) {
                    // Layers are never changed in this test, so being live is the only extra
                    // condition on a pair.
                    return live(a) && live(b);
                });
            contacts += expected.size();
            ASSERT_EQ(made[i].touching, expected)
                << made[i].collider->gameObject().name() << " after frame " << frame;
        }
        checkedPairs += contacts;
        // Each contact is counted from both sides in the sets and once by the world. This also
        // catches a contact the world still holds for a collider that is switched off, which the
        // sets alone could miss.
        ASSERT_EQ(physics.contactCount() * 2, contacts) << "after frame " << frame;
    }
    EXPECT_GT(mostSettled, 150u);    // the settled table was in use
    EXPECT_GT(checkedPairs, 3000u);  // and the scene dense enough to mean something
    EXPECT_GT(teleports, 20u);
    EXPECT_GT(switches, 40u);
}

// Trigger walkers stepping a little every frame through a settled crowd (with a tight cluster
// more crowded than a walker keeps neighbours for), while now and then a share of the crowd is
// moved, resized or switched so the settled table is rebuilt under the walkers: what each hears
// must always be exactly what a test of every pair finds. Two cell sizes: neighbours within one
// cell and spread over many.
TEST_F(PhysicsTest, WalkersThroughASettledCrowdHearExactlyWhatTheyTouch) {
    for (const float cellSize : {2.0f, 0.6f}) {
        SCOPED_TRACE(cellSize);
        engine::World w;
        auto& physics = w.Service<engine::PhysicsWorld>();
        physics.SetCellSize(cellSize);
        std::mt19937 rng(23);
        std::uniform_real_distribution<float> coord(0, 20), unit(0, 1);
        std::vector<TrackedCollider> made, crowd;
        // Kind 0 makes a box, 1 a sphere and anything else a capsule. Each call appends to made,
        // and the code below relies on that order: the standing crowd first, then the walkers.
        auto add = [&](const std::string& name, Vector3 at, int kind, float size, bool trigger) {
            auto& go = w.CreateObject(name);
            go.transform().SetPosition(at);
            engine::Collider* c = nullptr;
            if (kind == 0) {
                auto& box = go.AddComponent<engine::BoxCollider>();
                box.SetSize({size, 1, size * (0.5f + unit(rng))});
                c = &box;
            } else if (kind == 1) {
                auto& sphere = go.AddComponent<engine::SphereCollider>();
                sphere.SetRadius(size * 0.5f);
                c = &sphere;
            } else {
                auto& capsule = go.AddComponent<engine::CapsuleCollider>();
                capsule.SetRadius(size * 0.3f);
                capsule.SetHeight(1 + size);
                capsule.SetDirection(static_cast<int>(rng() % 3));
                c = &capsule;
            }
            c->SetIsTrigger(trigger);
            go.AddComponent<TriggerProbe>();
            made.push_back({c, {}});
        };
        for (int i = 0; i < 260; ++i)
            add("still" + std::to_string(i), {coord(rng), 0, coord(rng)}, i % 3,
                0.3f + unit(rng) * 1.2f, i % 9 == 0);
        // Spheres of radius 0.15 packed into a square 1.5 wide. None is a trigger, so they are
        // heard of only through triggers that touch them.
        for (int i = 0; i < 30; ++i)  // the tight cluster
            add("tight" + std::to_string(i), {10 + unit(rng) * 1.5f, 0, 10 + unit(rng) * 1.5f}, 1,
                0.3f, false);
        // Splits made in two: indices 0 to 289 are the crowd, 290 to 313 the walkers. heading[k]
        // belongs to made[walkersFrom + k].
        const size_t walkersFrom = made.size();
        std::vector<Vector3> heading;
        for (int i = 0; i < 24; ++i) {
            add("walker" + std::to_string(i), {coord(rng), 0, coord(rng)}, 1 + i % 2,
                0.4f + unit(rng), true);
            const float a = unit(rng) * 6.2832f;
            // A step of 0.02 to 0.14 a frame, so even the smaller cell takes several frames to
            // cross and a walker mostly meets the same neighbours from one step to the next.
            heading.push_back(Vector3{std::cos(a), 0, std::sin(a)} * (0.02f + unit(rng) * 0.12f));
        }
        // Two walkers cross the cluster, one standing in it.
        made[walkersFrom].collider->transform().SetPosition({8, 0, 10.7f});
        // From x = 8, 0.05 a frame brings it to the cluster's edge at 10 after 40 frames and past
        // 11.5 after 70.
        heading[0] = {0.05f, 0, 0};
        made[walkersFrom + 1].collider->transform().SetPosition({10.7f, 0, 10.7f});
        // Creeps 0.48 in all over the 120 frames, from z = 10.7 to 11.18, and so stays within the
        // cluster.
        heading[1] = {0, 0, 0.004f};

        size_t mostSettled = 0, checkedPairs = 0, rebuilds = 0;
        size_t settledBefore = 0;
        for (int frame = 0; frame < 120; ++frame) {
            for (size_t i = walkersFrom; i < made.size(); ++i) {
                engine::Transform& t = made[i].collider->transform();
                Vector3 p = t.position() + heading[i - walkersFrom];
                // The step that crosses the border is still taken. Only the heading turns, and the
                // next step brings the walker back inside.
                if (p.x < 0 || p.x > 20) heading[i - walkersFrom].x *= -1;
                if (p.z < 0 || p.z > 20) heading[i - walkersFrom].z *= -1;
                // Goes by the index in made: 294, 300, 306 and 312 are moved. The two walkers sent
                // to the cluster, 290 and 291, are not among them and keep their paths.
                if (frame == 80 && i % 6 == 0) p = {coord(rng), 0, coord(rng)};  // a teleport
                t.SetPosition(p);
            }
            // Bursts that disturb a sixth of the crowd, which then stands still again.
            if (frame % 40 == 15)
                for (size_t i = 0; i < walkersFrom; ++i) {
                    // Bursts come at frames 15, 55 and 95, and each disturbs about 48 of the 290.
                    if (unit(rng) >= 1.0f / 6) continue;
                    engine::Collider& c = *made[i].collider;
                    switch (rng() % 3) {
                        case 0:
                            c.transform().SetPosition(
                                c.transform().position() +
                                Vector3{unit(rng) - 0.5f, 0, unit(rng) - 0.5f});
                            break;
                        case 1:
                            if (auto* sphere = dynamic_cast<engine::SphereCollider*>(&c))
                                sphere->SetRadius(0.2f + unit(rng) * 0.6f);
                            else
                                c.transform().SetPosition(c.transform().position() +
                                                          Vector3{0.3f, 0, 0});
                            break;
                        default:
                            // Switching off is silent, so the names go from both sides by hand. No
                            // check for live is needed: a collider that is already off has an
                            // empty set, the loop does nothing, and it is simply switched on.
                            for (const std::string& other : made[i].touching) {
                                for (TrackedCollider& m : made)
                                    if (m.collider->gameObject().name() == other)
                                        m.touching.erase(m.touching.find(c.gameObject().name()));
                            }
                            made[i].touching.clear();
                            c.SetEnabled(!c.enabled());
                            break;
                    }
                }
            w.RunFrames(1);
            const size_t settled = physics.settledCount();
            // A rebuild is inferred from the count: a rise of more than 20 in one frame means many
            // colliders settled together. The first filling can count as one, and each burst
            // leaves about 48 to settle again.
            if (settled > settledBefore + 20) rebuilds++;
            settledBefore = settled;
            mostSettled = std::max(mostSettled, settled);

            ASSERT_NO_FATAL_FAILURE(TakeHeard(made));
            // Every pair, each shape computed once a frame (the scene is large for a sanitizer).
            std::vector<ph::WorldShape> shapes;
            std::vector<ph::Aabb> bounds;
            for (const TrackedCollider& m : made) {
                // Computed after the step, when nothing has been edited since, so these are the
                // shapes the step worked with.
                shapes.push_back(m.collider->ComputeWorldShape());
                bounds.push_back(shapes.back().Bounds());
            }
            for (size_t i = 0; i < made.size(); ++i) {
                const engine::Collider& a = *made[i].collider;
                std::multiset<std::string> expected;
                // The test of a sits in the loop condition, so a collider that is switched off
                // gets an empty expected set.
                for (size_t j = 0; j < made.size() && a.isActiveAndEnabled(); ++j) {
                    const engine::Collider& b = *made[j].collider;
                    if (i == j || !b.isActiveAndEnabled() || (!a.isTrigger() && !b.isTrigger()))
                        continue;
                    // 314 colliders make 98,596 ordered pairs a frame. Shapes whose bounds are
                    // apart cannot overlap, so the cheap test comes first and spares most of the
                    // costly ones.
                    if (bounds[i].Overlaps(bounds[j]) && ph::Overlap(shapes[i], shapes[j]))
                        expected.insert(b.gameObject().name());
                }
                checkedPairs += expected.size();
                ASSERT_EQ(made[i].touching, expected)
                    << a.gameObject().name() << " after frame " << frame;
            }
        }
        // Out of 290 in the crowd; the 24 walkers move in every frame and are not counted on to
        // settle.
        EXPECT_GT(mostSettled, 250u);  // the crowd was settled
        EXPECT_GE(rebuilds, 3u);       // and the settled table rebuilt under the walkers
        EXPECT_GT(checkedPairs, 3000u);
    }
}

}  // namespace
}  // namespace test
