/*
 * Covers the world as a host: services that run in a slot of a frame phase, a world with no level
 * data behind it, and the version number that tells caches when the set of live objects has
 * changed. Services write their slot number to a log of their own, which the fixture clears, so
 * run order can be read from it. The version tests compare numbers before and after an edit for
 * difference alone, not for growth.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/world.h"
#include "tests/engine/core/hook_recorder.h"
#include "tests/support/test_world.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

std::vector<std::string>& PhaseLog() {
    static std::vector<std::string> log;
    return log;
}

// A service that notes each phase it runs in, at the slot it was given.
template <engine::PhaseSlot Slot>
class SlotService : public engine::WorldService {
public:
    // Subscribing here means that the first Service<...>() call, which makes the service, also
    // puts it into the phase.
    explicit SlotService(engine::World& world) : WorldService(world) {
        world.SubscribePhase(engine::FramePhase::Physics, Slot, *this);
    }
    void OnPhase(engine::FramePhase) override {
        PhaseLog().push_back(std::to_string(static_cast<int>(Slot)));
    }
};
using Step = SlotService<engine::PhaseSlot::PhysicsStep>;
using Walk = SlotService<engine::PhaseSlot::Navigation>;

class Services : public test::WorldTest {
protected:
    Services() { PhaseLog().clear(); }
};

TEST_F(Services, AServiceRunsAtItsSlotOfThePhaseWhicheverWasMadeFirst) {
    // Walk is made first on purpose: if creation order decided, the log would start with the
    // Navigation slot.
    world().Service<Walk>();
    world().Service<Step>();
    world().Step();
    const std::string step = std::to_string(static_cast<int>(engine::PhaseSlot::PhysicsStep));
    const std::string walk = std::to_string(static_cast<int>(engine::PhaseSlot::Navigation));
    EXPECT_THAT(PhaseLog(), ElementsAre(step, walk));
    // Were this accepted, Step would run twice in a phase and log its number a second time.
    world().SubscribePhase(engine::FramePhase::Physics, engine::PhaseSlot::Navigation,
                           world().Service<Step>());  // a second subscription changes nothing
    PhaseLog().clear();
    world().Step();
    EXPECT_THAT(PhaseLog(), ElementsAre(step, walk));
}

// Uses a plain World instead of the fixture. Objects made in code still step, while loading a
// scene must fail with an error that gives the cause.
TEST(WorldWithoutLevelData, RunsObjectsMadeInCodeAndRefusesLevelData) {
    engine::WorldConfig config;
    config.logToStderr = false;
    engine::World world(config);
    test::HookRecorder::Register();
    world.CreateObject("Made in code").AddComponent<test::HookRecorder>().label = "r";
    world.Step();
    try {
        world.LoadSceneNow("Anything");
        ADD_FAILURE() << "loaded a scene without level data";
    } catch (const engine::InvalidOperationError& e) {
        EXPECT_THAT(e.what(), HasSubstr("without a scene builder"));
    }
}

}  // namespace

namespace {

class StructureVersion : public test::WorldTest {};

// Caches of the world's live objects (the renderer's lights, the built-in player's cast) are
// kept while the version holds: every edit the queries see must change it.
TEST_F(StructureVersion, ChangesWithEveryEditTheQueriesSeeAndHoldsOtherwise) {
    test::HookRecorder::Register();
    engine::World& w = world();
    engine::GameObject& a = w.CreateObject("a");
    engine::GameObject& b = w.CreateObject("b");
    engine::GameObject& c = w.CreateObject("c");
    w.Step();
    // The edits run in this order and build on each other: "component destroyed" needs the one
    // just attached, "unparented" undoes "parented", and the last step removes what "destroyed"
    // marked. Moving an entry can turn it into an edit that changes nothing, or one that fails.
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"made", [&] { w.CreateObject("d"); }},
        {"tagged", [&] { a.SetTag("Door"); }},
        {"attached", [&] { a.AddComponent<test::HookRecorder>(); }},
        {"component destroyed", [&] { w.Destroy(*a.GetComponent<test::HookRecorder>()); }},
        {"deactivated", [&] { b.SetActive(false); }},
        {"activated", [&] { b.SetActive(true); }},
        {"parented", [&] { c.transform().SetParent(&a.transform()); }},
        {"unparented", [&] { c.transform().SetParent(nullptr); }},
        {"kept across loads", [&] { w.DontDestroyOnLoad(b); }},
        {"destroyed", [&] { w.Destroy(c); }},
        {"removed at the frame's end", [&] { w.Step(); }},
    };
    for (const auto& [what, edit] : edits) {
        const uint64_t before = w.structureVersion();
        edit();
        // Destroying an object counts twice, once when it leaves the queries and again when it is
        // removed at the end of the frame.
        EXPECT_NE(w.structureVersion(), before) << what;
    }
    // From here on nothing alters what the queries return: a move, a repeated activation, a frame
    // with nothing to remove and a query itself must all leave the version alone, or caches would
    // be rebuilt for no gain.
    const uint64_t still = w.structureVersion();
    a.transform().SetPosition({1, 2, 3});
    a.SetActive(true);  // already active
    w.Step();
    std::vector<test::HookRecorder*> found;
    w.FindComponents(found);
    EXPECT_EQ(w.structureVersion(), still);
}

TEST(StructureVersions, DifferAcrossWorlds) {
    engine::WorldConfig config;
    config.logToStderr = false;
    // This world is gone before the next one is made, so the second could even reuse its address.
    // Numbering that began afresh in each world would let a cache take one for the other.
    const uint64_t first = engine::World(config).structureVersion();
    EXPECT_NE(engine::World(config).structureVersion(), first);
}

}  // namespace
