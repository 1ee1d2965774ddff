#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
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
    world().Service<Walk>();
    world().Service<Step>();
    world().Step();
    const std::string step = std::to_string(static_cast<int>(engine::PhaseSlot::PhysicsStep));
    const std::string walk = std::to_string(static_cast<int>(engine::PhaseSlot::Navigation));
    EXPECT_THAT(PhaseLog(), ElementsAre(step, walk));
    world().SubscribePhase(engine::FramePhase::Physics, engine::PhaseSlot::Navigation,
                           world().Service<Step>());  // a second subscription changes nothing
    PhaseLog().clear();
    world().Step();
    EXPECT_THAT(PhaseLog(), ElementsAre(step, walk));
}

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
