/*
 * Steps small physics scenes frame by frame and compares the enter and exit events each object's
 * TriggerProbe gathered with an expected list. A test places or switches an object, runs Frames so
 * that physics sees the change, then reads Probe(...).Take(). Take also empties the record, so a
 * call whose result is dropped is there to clear events that a later check must not see. The
 * TriggerTest cases share one scene of a volume and a visitor; the last two tests load their own,
 * for layer pairs and for level data that must be refused.
 */
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/physics/physics_world.h"
#include "tests/engine/physics/physics_test_support.h"

namespace test {
namespace {

using engine::Vector3;

// A trigger sphere at the origin and a solid sphere waiting outside it.
constexpr const char* kVolumeAndVisitor = R"([
    {"name": "Volume", "components": [
        {"type": "SphereCollider", "radius": 1, "isTrigger": true},
        {"type": "TriggerProbe"}]},
    {"name": "Visitor", "position": [-5, 0, 0], "components": [
        {"type": "SphereCollider", "id": "visitorCollider", "radius": 0.5},
        {"type": "TriggerProbe"}]}
])";

class TriggerTest : public PhysicsTest {
protected:
    void SetUp() override {
        LoadScene(kVolumeAndVisitor);
        // The centres start 5 apart and the radii add up to 1.5, so this first frame leaves both
        // probes empty for the test body.
        Frames(1);
    }
    engine::Collider& VisitorCollider() {
        // Relies on the scene giving Visitor a collider, which is looked up by its base type; a
        // scene without one would make this dereference null.
        return *Object("Visitor").GetComponent<engine::Collider>();
    }
};

TEST_F(TriggerTest, EnterOnceWhileInsideAndExitOnLeavingOnBothObjects) {
    EXPECT_EQ(Probe("Volume").Take(), Events{});
    Place("Visitor", {-1.6f, 0, 0});  // surfaces 0.1 apart
    Frames(1);
    EXPECT_EQ(Probe("Volume").Take(), Events{});
    // The centres are now 1.45 apart against radii of 1 + 0.5 = 1.5, so the spheres overlap by
    // just 0.05. Together with the step before, this pins the contact distance between 1.45 and
    // 1.6.
    Place("Visitor", {-1.45f, 0, 0});
    Frames(1);
    EXPECT_EQ(Probe("Volume").Take(), Events{"enter Visitor"});
    EXPECT_EQ(Probe("Visitor").Take(), Events{"enter Volume"});
    // Jumps past the volume's centre but stays inside, as 0.3 is less than 1.5. Five frames
    // without an event show that a lasting contact is not reported again.
    Place("Visitor", {0.3f, 0, 0});
    Frames(5);
    EXPECT_EQ(Probe("Volume").Take(), Events{});
    Place("Visitor", {3, 0, 0});
    Frames(1);
    EXPECT_EQ(Probe("Volume").Take(), Events{"exit Visitor"});
    EXPECT_EQ(Probe("Visitor").Take(), Events{"exit Volume"});
}

TEST_F(TriggerTest, ColliderSwitchedOffInsideGivesNoExitAndSwitchedOnGivesNewEnter) {
    Place("Visitor", {0, 0, 0});
    Frames(1);
    EXPECT_EQ(Probe("Volume").Take(), Events{"enter Visitor"});
    // Drops the visitor's own enter, so that the empty check after the switch sees only what the
    // switch caused.
    Probe("Visitor").Take();

    VisitorCollider().SetEnabled(false);
    Frames(3);
    EXPECT_EQ(Probe("Volume").Take(), Events{});
    EXPECT_EQ(Probe("Visitor").Take(), Events{});

    // Leaving while switched off is no exit either.
    Place("Visitor", {5, 0, 0});
    Frames(1);
    Place("Visitor", {0, 0, 0});
    Frames(1);
    EXPECT_EQ(Probe("Volume").Take(), Events{});

    // The visitor is already back at the centre here, so the enter comes from the collider being
    // switched on and not from a move.
    VisitorCollider().SetEnabled(true);
    Frames(1);
    EXPECT_EQ(Probe("Volume").Take(), Events{"enter Visitor"});
    EXPECT_EQ(Probe("Visitor").Take(), Events{"enter Volume"});
    Place("Visitor", {5, 0, 0});
    Frames(1);
    EXPECT_EQ(Probe("Volume").Take(), Events{"exit Visitor"});
}

TEST_F(TriggerTest, DeactivatedOrDestroyedObjectGivesNoExit) {
    Place("Visitor", {0, 0, 0});
    Frames(1);
    Probe("Volume").Take();

    Object("Visitor").SetActive(false);
    Frames(2);
    EXPECT_EQ(Probe("Volume").Take(), Events{});
    Object("Visitor").SetActive(true);
    Frames(1);
    EXPECT_EQ(Probe("Volume").Take(), Events{"enter Visitor"});

    // The reference stays valid through the Destroy below because this probe belongs to the
    // visitor, while the volume is what goes. Taking first clears the enters gathered so far.
    TriggerProbe& visitor = Probe("Visitor");
    visitor.Take();
    world().Destroy(Object("Volume"));
    Frames(2);
    EXPECT_EQ(visitor.Take(), Events{});
}

TEST_F(TriggerTest, DisabledBehavioursHearNothing) {
    // Only the probe is disabled, not the volume's collider, so the contact still happens and the
    // visitor still hears of it.
    Probe("Volume").SetEnabled(false);
    Place("Visitor", {0, 0, 0});
    Frames(1);
    EXPECT_EQ(Probe("Volume").Take(), Events{});
    EXPECT_EQ(Probe("Visitor").Take(), Events{"enter Volume"});
}

// Switching the other collider off from inside an enter hook: the other object never hears
// about the contact, and no exit follows.
class SwitchOffOther : public engine::Behaviour {
public:
    void OnTriggerEnter(engine::Collider& other) override { other.SetEnabled(false); }
};

TEST_F(TriggerTest, HookSwitchingTheOtherOffCancelsItsEnter) {
    engine::TypeRegistry::Global().Register<SwitchOffOther, engine::Behaviour>("SwitchOffOther");
    // Added after the probe that came with the scene, so the probe's hook records the enter before
    // this one switches the visitor off.
    Object("Volume").AddComponent<SwitchOffOther>();
    Place("Visitor", {0, 0, 0});
    Frames(1);
    EXPECT_EQ(Probe("Volume").Take(), Events{"enter Visitor"});  // before the switch in order
    EXPECT_EQ(Probe("Visitor").Take(), Events{});
    EXPECT_FALSE(VisitorCollider().enabled());
    Place("Visitor", {5, 0, 0});
    Frames(2);
    EXPECT_EQ(Probe("Volume").Take(), Events{});
}

// Layers 8 and 9 are set not to meet; the volume is on 8.
TEST_F(PhysicsTest, LayersSetApartInLevelDataDoNotMeet) {
    // The box reaches 1 from the origin on each axis, so Ghost at z 0.5 and Person at x 0.5 both
    // overlap it from the start. Only their layers decide who is reported.
    LoadScene(R"([
        {"name": "Settings", "components": [
            {"type": "PhysicsSettings", "ignoredLayerPairs": [{"layerA": 8, "layerB": 9}]}]},
        {"name": "Volume", "layer": 8, "components": [
            {"type": "BoxCollider", "size": [2, 2, 2], "isTrigger": true},
            {"type": "TriggerProbe"}]},
        {"name": "Ghost", "layer": 9, "position": [0, 0, 0.5], "components": [
            {"type": "SphereCollider", "radius": 0.3}, {"type": "TriggerProbe"}]},
        {"name": "Person", "layer": 0, "position": [0.5, 0, 0], "components": [
            {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8}, {"type": "TriggerProbe"}]}
    ])");
    Frames(1);
    EXPECT_EQ(Probe("Volume").Take(), Events{"enter Person"});
    EXPECT_EQ(Probe("Ghost").Take(), Events{});

    // Moving onto a layer that meets the volume is an enter; back again an exit.
    Object("Ghost").SetLayer(0);
    Frames(1);
    EXPECT_EQ(Probe("Volume").Take(), Events{"enter Ghost"});
    Object("Ghost").SetLayer(9);
    Frames(1);
    EXPECT_EQ(Probe("Volume").Take(), Events{"exit Ghost"});

    auto& physics = world().Service<engine::PhysicsWorld>();
    // Asked as (9, 8) although the data says 8 and 9: the order within a pair must not matter.
    EXPECT_TRUE(physics.GetIgnoreLayerCollision(9, 8));
    EXPECT_FALSE(physics.GetIgnoreLayerCollision(8, 0));
}

TEST_F(PhysicsTest, BadLevelDataIsRefusedWithItsField) {
    struct Case {
        const char* component;
        const char* mentions;
    };
    // The expected text points at the exact spot: the bad number in [1, -2, 1] is the second,
    // hence size.y, and the bad pair is the first in its list, hence index 0.
    const Case cases[] = {
        {R"({"type": "SphereCollider", "radius": -1})", "radius"},
        {R"({"type": "CapsuleCollider", "direction": 3})", "direction"},
        {R"({"type": "BoxCollider", "size": [1, -2, 1]})", "size.y"},
        {R"({"type": "PhysicsSettings", "ignoredLayerPairs": [{"layerA": 3, "layerB": 40}]})",
         "ignoredLayerPairs[0]"},
        {R"({"type": "CharacterController", "stepOffset": -0.1})", "stepOffset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        try {
            LoadScene(std::string(R"([{"name": "Broken", "components": [)") + c.component + "]}]");
            // Reached only when the load did not throw. ADD_FAILURE records the failure without
            // leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "loaded";
        } catch (const engine::DataError& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("Broken"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace test
