// Agents on their patrols as the shipped levels play them: the walk shows while they move and
// the standing pose while they stand, so they neither glide over the floor standing nor walk on
// the spot.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/core/world.h"
#include "game/gameplay/scene/agent_behaviour.h"
#include "tests/game/content/shipped_data_test.h"

namespace {

using engine::Vector3;

class AgentWalkTest : public test::ShippedDataTest {
protected:
    void StartLevel(int number, int index) {
        ShippedDataTest::StartLevel(number, index);
        Frames(240);  // past the level's opening
    }
};

TEST_F(AgentWalkTest, AgentsGlideNoFurtherThanAStepWhileTheirStandingPoseLeads) {
    const struct { int number, index; } levels[] = {{4, 3}, {8, 7}, {16, 15}};
    for (const auto& level : levels) {
        SCOPED_TRACE("level " + std::to_string(level.number));
        StartLevel(level.number, level.index);
        std::vector<AgentBehaviour*> agents;
        world().FindComponents(agents);
        ASSERT_FALSE(agents.empty());
        std::vector<Vector3> last(agents.size());
        for (size_t i = 0; i < agents.size(); ++i) last[i] = agents[i]->transform().position();
        // Per agent: metres moved while the standing pose led, in the worst single stretch.
        std::vector<float> glide(agents.size()), worst(agents.size());
        float walked = 0;
        const float dt = 1.0f / 60;
        for (int frame = 0; frame < 30 * 60; ++frame) {
            Frames(1);
            for (size_t i = 0; i < agents.size(); ++i) {
                const Vector3 now = agents[i]->transform().position();
                const float moved =
                    (Vector3{now.x, 0, now.z} - Vector3{last[i].x, 0, last[i].z}).magnitude();
                last[i] = now;
                walked += moved;
                const float blend = agents[i]->agentAnimator->GetFloat("Blend");
                if (blend < 0.5f && moved > 0.05f * dt) {
                    glide[i] += moved;
                    worst[i] = std::max(worst[i], glide[i]);
                } else {
                    glide[i] = 0;
                }
            }
        }
        EXPECT_GT(walked, 10.0f) << "the agents patrolled";
        for (size_t i = 0; i < agents.size(); ++i)
            EXPECT_LT(worst[i], 0.15f)
                << agents[i]->gameObject().name() << ": metres glided standing at a stop";
    }
}

}  // namespace
