// The floor marking of where agents catch the ghost matches the catch itself: on a level whose
// agents catch by touch and on one whose agents also see ahead, the ghost placed just outside
// the marked area all the way round is not caught, and just inside it is; riding a body it is
// not caught inside either.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/render/renderers.h"
#include "game/gameplay/ghost/ghost_behaviour.h"
#include "game/gameplay/ghost/possesable_behaviour.h"
#include "game/gameplay/scene/agent_behaviour.h"
#include "game/gameplay/scene/catch_zone.h"
#include "tests/game/content/shipped_data_test.h"

namespace {

using engine::Vector3;

constexpr float kProbe = 0.1f;  // metres inside or outside the marked edge

class CatchZoneTest : public test::ShippedDataTest {
protected:
    // Builds a level past its opening with only its first agent, standing still, and nobody
    // to possess.
    void StartLevel(int number, int index) {
        ShippedDataTest::StartLevel(number, index);
        Frames(240);
        std::vector<AgentBehaviour*> agents;
        world().FindComponents(agents);
        ASSERT_FALSE(agents.empty());
        agent_ = agents.front();
        for (AgentBehaviour* a : agents)
            if (a != agent_) a->gameObject().SetActive(false);
        std::vector<PossesableBehaviour*> people;
        world().FindComponents(people);
        for (PossesableBehaviour* p : people) p->gameObject().SetActive(false);
        agent_->shouldPatrol = false;
        agent_->navMeshAgent->SetDestination(agent_->transform().position());
        Frames(60);
        zone_ = nullptr;
        for (engine::Transform* c : agent_->transform().children())
            if (auto* z = c->gameObject().GetComponent<CatchZone>()) zone_ = z;
        ASSERT_NE(zone_, nullptr);
        ASSERT_TRUE(zone_->marking->enabled());
        ASSERT_NE(zone_->marking->model.get(), nullptr);
    }

    GhostBehaviour& Ghost() { return *world().FindFirstComponent<GhostBehaviour>(); }

    // How far the marking reaches from the agent at `degrees` off its heading: where a ray
    // from the centre of the mesh leaves its triangles.
    float MarkedReach(float degrees) const {
        const engine::ModelPrimitive& p = zone_->marking->model->primitives.at(0);
        const float r = degrees * engine::Mathf::Deg2Rad;
        const float dx = std::sin(r), dz = std::cos(r);
        float reach = 0;
        for (size_t t = 0; t + 2 < p.indices.size(); t += 3) {
            const auto& a = p.vertices[p.indices[t + 1]].position;
            const auto& b = p.vertices[p.indices[t + 2]].position;
            // The ray (dx, dz) * s meets a + (b - a) * u.
            const float ex = b[0] - a[0], ez = b[2] - a[2];
            const float det = dx * -ez - dz * -ex;
            if (std::fabs(det) < 1e-9f) continue;
            const float s = (a[0] * -ez - a[2] * -ex) / det;
            const float u = (dx * a[2] - dz * a[0]) / det;
            if (s > 0 && u >= -1e-5f && u <= 1 + 1e-5f) reach = std::max(reach, s);
        }
        return reach;
    }

    // Puts the ghost `reach` metres from the agent at `degrees` off its heading, on the floor.
    void PlaceGhost(float degrees, float reach) {
        const float r = degrees * engine::Mathf::Deg2Rad;
        const engine::Transform& frame = zone_->transform();
        Vector3 p = frame.TransformPoint({reach * std::sin(r), 0, reach * std::cos(r)});
        p.y = Ghost().transform().position().y;
        Ghost().transform().SetPosition(p);
    }

    bool Caught() { return agent_->didCaugth || Ghost().didFail; }

    AgentBehaviour* agent_ = nullptr;
    CatchZone* zone_ = nullptr;
};

TEST_F(CatchZoneTest, TheGhostIsCaughtJustInsideTheMarkingAndNotJustOutside) {
    struct Case {
        int number, index;
        bool sight;
    };
    for (const Case c : {Case{2, 1, false}, Case{16, 15, true}}) {
        SCOPED_TRACE("level " + std::to_string(c.number));
        StartLevel(c.number, c.index);
        EXPECT_EQ(agent_->sightRange > 0, c.sight);
        const float half = agent_->sightAngle / 2;
        auto nearConeEdge = [&](float a) {
            return c.sight && std::fabs(std::fabs(a) - half) < 1.5f;
        };
        // The marking reaches the cone ahead and the touch all round.
        EXPECT_NEAR(MarkedReach(0), c.sight ? agent_->sightRange : MarkedReach(180), 0.01f);
        EXPECT_GT(MarkedReach(180), 1.5f);

        ASSERT_TRUE(Ghost().InGhostForm());
        for (float a = -180; a < 180; a += 5) {
            if (nearConeEdge(a)) continue;
            SCOPED_TRACE("outside at " + std::to_string(a) + " degrees");
            PlaceGhost(a, MarkedReach(a) + kProbe);
            Frames(2);
            ASSERT_FALSE(Caught());
        }
        // Riding a body the ghost passes anywhere, cone included.
        engine::Transform& ghostSelf = Ghost().transform();
        Ghost().movementSource = &zone_->transform();
        ASSERT_FALSE(Ghost().InGhostForm());
        for (float a : {0.0f, 90.0f, 180.0f}) {
            PlaceGhost(a, MarkedReach(a) * 0.5f);
            Frames(2);
            EXPECT_FALSE(Caught()) << "riding, at " << a << " degrees";
        }
        Ghost().movementSource = &ghostSelf;
        std::vector<float> inside{0, 90, 180, -135};
        if (c.sight) inside.insert(inside.end(), {half - 3, -(half - 3)});
        for (float a : inside) {
            SCOPED_TRACE("inside at " + std::to_string(a) + " degrees");
            StartLevel(c.number, c.index);
            PlaceGhost(a, MarkedReach(a) - kProbe);
            Frames(2);
            EXPECT_TRUE(Caught());
        }
    }
}

// The touch circle is where the agent's trigger first meets the ghost's volumes.
TEST_F(CatchZoneTest, TheTouchRadiusComesFromBothSidesVolumes) {
    StartLevel(2, 1);
    const float touch = CatchZone::TouchRadius(*agent_, Ghost());
    // The agent's sphere (0.8) and the ghost's reach (1.2), their centres 0.1 apart in height.
    EXPECT_NEAR(touch, std::sqrt(2.0f * 2.0f - 0.1f * 0.1f), 1e-3f);
    EXPECT_NEAR(MarkedReach(180), touch, 0.01f);
    EXPECT_NEAR(MarkedReach(37), touch, 0.01f);
}

}  // namespace
