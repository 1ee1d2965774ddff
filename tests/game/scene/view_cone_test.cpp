// The floor marking of a seeing agent's cone shows where it sees the ghost: cut behind a wall
// and a person, not by a low wall or a pole thinner than the ghost, following the agent as it
// turns and what moves in front of it, and agreeing with the agent's own sight over a grid.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/game_object.h"
#include "engine/navigation/nav_mesh_agent.h"
#include "engine/render/renderers.h"
#include "game/gameplay/scene/agent_behaviour.h"
#include "game/gameplay/scene/catch_zone.h"
#include "tests/game/scene/scene_fixture.h"

namespace scenetest {
namespace {

using engine::Vector3;

class ViewConeTest : public SceneTest {
protected:
    // The "Watch" level with its guard standing at (0, 10) looking `yaw` degrees round from
    // -Z (towards the wall at z = 6), its marking cut for that.
    void Watch(float yaw = 0) {
        StartLevel(1, "Watch");
        agent_ = Object("Guard").GetComponent<AgentBehaviour>();
        agent_->shouldPatrol = false;
        Face(yaw);
        agent_->navMeshAgent->Warp({0, 0, 10});
        agent_->navMeshAgent->SetDestination({0, 0, 10});
        Frames(2);
        zone_ = Object("Catch Zone").GetComponent<CatchZone>();
        ASSERT_TRUE(zone_->marking->enabled());
    }
    void Face(float yaw) {
        Object("Guard").transform().SetRotation(engine::Quaternion::Euler(0, 180 + yaw, 0));
    }

    // Whether the marking covers the floor point: it lies in one of the mesh's triangles.
    bool Marked(Vector3 point) const {
        const Vector3 p = zone_->marking->transform().InverseTransformPoint(point);
        const engine::ModelPrimitive& m = zone_->marking->model->primitives.at(0);
        auto cross = [&](const float* a, const float* b) {
            return (b[0] - a[0]) * (p.z - a[2]) - (b[2] - a[2]) * (p.x - a[0]);
        };
        for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
            const float* a = m.vertices[m.indices[t]].position;
            const float* b = m.vertices[m.indices[t + 1]].position;
            const float* c = m.vertices[m.indices[t + 2]].position;
            const float ab = cross(a, b), bc = cross(b, c), ca = cross(c, a);
            if ((ab >= 0 && bc >= 0 && ca >= 0) || (ab <= 0 && bc <= 0 && ca <= 0)) return true;
        }
        return false;
    }

    // Whether the guard sees the ghost standing on the floor point.
    bool Seen(Vector3 point) {
        Ghost().transform().SetPosition(point);
        return agent_->SeesGhost(Ghost());
    }

    AgentBehaviour* agent_ = nullptr;
    CatchZone* zone_ = nullptr;
};

// The places of AgentTest's sight cases, and more behind each thing that stands in the way.
TEST_F(ViewConeTest, TheMarkingStopsBehindWallsAndPeopleButNotLowWallsOrPoles) {
    struct Case {
        const char* where;
        Vector3 at;
        bool marked;
    };
    const Case cases[] = {
        {"in the open before the wall", {0.3f, 0, 7.2f}, true},
        {"behind the wall", {0, 0, 4}, false},
        {"far behind the wall", {0.5f, 0, 1.6f}, false},
        {"beside the wall", {3, 0, 4}, true},
        {"behind the low wall", {-4, 0, 5}, true},
        {"just behind the low wall", {-3.2f, 0, 5.6f}, true},
        // Far behind a person the ghost is hidden only on a sliver narrower than the marking's
        // step: the marking errs on the side of seen.
        {"far behind the bystander", {5, 0, 3}, true},
        {"behind a pole thinner than the ghost", {-1.6f, 0, 7.2f}, true},
        {"further behind the pole", {-2, 0, 6.5f}, true},
    };
    Watch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_TRUE(agent_->Sees(c.at));
        EXPECT_EQ(Marked(c.at), c.marked);
    }
    // The touch circle stays whole, the wall and all.
    const float touch = CatchZone::TouchRadius(*agent_, Ghost());
    for (float a = 0; a < 360; a += 10) {
        const float r = a * engine::Mathf::Deg2Rad;
        EXPECT_TRUE(Marked({0.95f * touch * std::sin(r), 0, 10 + 0.95f * touch * std::cos(r)}))
            << a << " degrees";
    }
}

// Turned away from the wall the cone is whole; turned back it is cut again, and a person who
// steps in front of the guard casts a shadow within a few frames.
TEST_F(ViewConeTest, TheCutFollowsTheGuardAndWhatMovesBeforeIt) {
    Watch();
    const Vector3 behindWall{0, 0, 4};
    ASSERT_FALSE(Marked(behindWall));
    Face(-90);  // towards +X, where nothing stands
    Frames(1);
    const Vector3 east{8, 0, 10};
    EXPECT_TRUE(Marked(east));
    Face(0);
    Frames(1);
    EXPECT_FALSE(Marked(behindWall));
    EXPECT_TRUE(Marked({3, 0, 4})) << "beside the wall";

    engine::Transform& bystander = Object("Bystander").transform();
    const Vector3 behindHim{-5, 0, 3.5f};
    ASSERT_TRUE(Marked(behindHim));
    bystander.SetPosition({-1.98f, 0, 7.42f});  // on the line from the guard to that place
    Frames(10);
    EXPECT_FALSE(Marked(behindHim));
    EXPECT_FALSE(Seen(behindHim));
}

// Over a grid of places in the cone, the marking and the guard's sight agree, for the guard
// facing the wall and turned partly away from it. Near where the sight changes they may not:
// within 0.15 m of distance, and a ray step and a half of bearing (a ray reaches as far as
// the floor is seen within half a step of it, and the triangle to the next spans a step).
TEST_F(ViewConeTest, TheMarkingAgreesWithTheGuardsSightOverAGrid) {
    constexpr float kEdgeDegrees = 7.5f, kNear = 0.15f;
    for (float yaw : {0.0f, 25.0f}) {
        SCOPED_TRACE("turned " + std::to_string(yaw));
        Watch(yaw);
        const float touch = CatchZone::TouchRadius(*agent_, Ghost());
        const float half = agent_->sightAngle / 2 - 0.5f;
        const Vector3 guard = Object("Guard").transform().position();
        const Vector3 ahead = Object("Guard").transform().forward();
        const float heading = std::atan2(ahead.x, ahead.z);
        // The place `degrees` round from the heading, `distance` from the guard.
        auto at = [&](float degrees, float distance) {
            const float r = heading + std::clamp(degrees, -half, half) * engine::Mathf::Deg2Rad;
            return guard + Vector3{std::sin(r), 0, std::cos(r)} * distance;
        };
        auto nearChange = [&](float degrees, float distance, bool sees) {
            for (float off = -kEdgeDegrees; off <= kEdgeDegrees; off += 1.5f)
                if (Seen(at(degrees + off, distance)) != sees) return true;
            return Seen(at(degrees, distance - kNear)) != sees ||
                   Seen(at(degrees, distance + kNear)) != sees;
        };
        int seen = 0, hidden = 0;
        for (float degrees = -half; degrees <= half; degrees += 1.5f)
            for (float distance = touch + kNear; distance < agent_->sightRange - kNear;
                 distance += 0.25f) {
                const bool sees = Seen(at(degrees, distance));
                if (nearChange(degrees, distance, sees)) continue;
                ++(sees ? seen : hidden);
                EXPECT_EQ(Marked(at(degrees, distance)), sees)
                    << "at " << degrees << " degrees, " << distance << " m";
            }
        EXPECT_GT(hidden, 100);
        EXPECT_GT(seen, 500);
    }
}

}  // namespace
}  // namespace scenetest
