#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/trace.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/navigation/nav_mesh_agent.h"
#include "engine/navigation/navigation_types.h"
#include "engine/navigation/navigation_world.h"
#include "engine/physics/collider.h"
#include "tests/support/test_world.h"

namespace test {
namespace {

using engine::Vector3;

constexpr float kDt = 1.0f / 60.0f;

// A 20 x 20 floor (top at y = 0) with a wall 6 wide across the middle, and an agent south of it.
constexpr const char* kLevel = R"([
    {"name": "Level", "components": [{"type": "NavMeshSurface", "agentRadius": 0.4}],
     "children": [
        {"name": "Floor", "position": [0, -0.5, 0], "components": [
            {"type": "BoxCollider", "size": [20, 1, 20]}]},
        {"name": "Wall", "position": [0, 1, 0], "components": [
            {"type": "BoxCollider", "size": [6, 2, 1]}]},
        {"name": "Sensor", "position": [0, 1, 3], "components": [
            {"type": "SphereCollider", "radius": 1, "isTrigger": true}]},
        {"name": "Guard", "position": [0, 0, -5], "components": [
            {"type": "CapsuleCollider", "radius": 0.4, "height": 2, "center": [0, 1, 0]},
            {"type": "NavMeshAgent", "speed": 3.5, "acceleration": 8, "angularSpeed": 360,
             "stoppingDistance": 0.5, "radius": 0.4}]}]}
])";

class NavigationTest : public WorldTest {
protected:
    NavigationTest() { engine::RegisterNavigationTypes(); }
    engine::GameObject& Guard() { return *world().FindByName("Guard"); }
    engine::NavMeshAgent& Agent() { return *Guard().GetComponent<engine::NavMeshAgent>(); }
    Vector3 GuardPosition() { return Guard().transform().position(); }
    int Builds() {
        int n = 0;
        for (auto& r : world().trace().OfKind("navmesh")) n += r["built"].get<bool>();
        return n;
    }
};

TEST_F(NavigationTest, WalksAroundTheWallAndStopsWithinItsStoppingDistance) {
    LoadScene(kLevel);
    const Vector3 goal{0, 0, 5};
    ASSERT_TRUE(Agent().SetDestination(goal));
    float widest = 0, fastest = 0;
    int frames = 0;
    for (; frames < 600 && (Agent().hasPath() || frames == 0); ++frames) {
        Frames(1);
        const Vector3 p = GuardPosition();
        // Never through the wall (its footprint grown by the agent's radius, less some slack).
        EXPECT_FALSE(std::fabs(p.x) < 3.2f && std::fabs(p.z) < 0.7f)
            << "in the wall at frame " << frames << ": " << p.x << ", " << p.z;
        widest = std::max(widest, std::fabs(p.x));
        const Vector3 v = Agent().velocity();
        fastest = std::max(fastest, std::hypot(v.x, v.z));
        if (frames == 0) {
            EXPECT_LE(std::hypot(v.x, v.z), 8.0f * kDt + 1e-3f);  // acceleration
        }
    }
    ASSERT_LT(frames, 600) << "never arrived";
    EXPECT_GT(widest, 3.0f);           // went round an end of the wall
    EXPECT_LE(fastest, 3.5f + 1e-3f);  // speed
    const Vector3 end = GuardPosition();
    const float left = std::hypot(end.x - goal.x, end.z - goal.z);
    EXPECT_LE(left, 0.5f + 0.05f);
    EXPECT_GT(left, 0.3f);  // it stopped short rather than walking on to the point
    EXPECT_LE(Agent().remainingDistance(), 0.5f);
    EXPECT_NEAR(end.y, 0.0f, 0.15f);

    Frames(30);
    EXPECT_LT((GuardPosition() - end).magnitude(), 1e-3f);
    EXPECT_EQ(Agent().velocity(), Vector3::zero());
    // It faces the way it last walked: north-ish, not still south.
    EXPECT_GT(Guard().transform().forward().z, 0.5f);
    EXPECT_EQ(Builds(), 1);
}

TEST_F(NavigationTest, DestinationAtItsOwnPositionStopsItWhereItStands) {
    LoadScene(kLevel);
    Agent().SetDestination({8, 0, -5});
    Frames(40);
    ASSERT_GT(std::hypot(Agent().velocity().x, Agent().velocity().z), 1.0f);
    const Vector3 here = GuardPosition();
    EXPECT_TRUE(Agent().SetDestination(here));
    EXPECT_FALSE(Agent().hasPath());
    EXPECT_EQ(Agent().velocity(), Vector3::zero());
    Frames(30);
    EXPECT_LT((GuardPosition() - here).magnitude(), 1e-3f);
    // And it walks again when sent elsewhere.
    Agent().SetDestination({-8, 0, -5});
    Frames(30);
    EXPECT_LT(GuardPosition().x, here.x - 1.0f);
}

TEST_F(NavigationTest, BuildsLazilyKeepsAnEarlyDestinationAndRebuildsForANewLevel) {
    // An agent whose level has no ground yet: the destination waits for a mesh.
    LoadScene(R"([{"name": "Guard", "position": [-5, 0, -5], "components": [
        {"type": "NavMeshAgent", "stoppingDistance": 0.2}]}])");
    Agent().SetDestination({5, 0, -5});
    Frames(5);
    EXPECT_EQ(Builds(), 0);
    EXPECT_FALSE(Agent().isOnNavMesh());
    EXPECT_EQ(GuardPosition(), Vector3(-5, 0, -5));

    // The level arrives with its surface: the next frame builds and the agent sets off.
    auto& floor = world().CreateObject("Floor");
    floor.transform().SetPosition({0, -0.5f, 0});
    floor.AddComponent<engine::BoxCollider>().SetSize({20, 1, 20});
    floor.AddComponent<engine::NavMeshSurface>();
    Frames(1);
    EXPECT_EQ(Builds(), 1);
    EXPECT_TRUE(Agent().isOnNavMesh());
    Frames(300);
    EXPECT_NEAR(GuardPosition().x, 5.0f, 0.25f);
    EXPECT_EQ(Builds(), 1);

    // An explicit rebuild takes in a new obstacle; agents stay on the mesh.
    auto& block = world().CreateObject("Block");
    block.transform().SetPosition({0, 1, -5});
    block.AddComponent<engine::BoxCollider>().SetSize({2, 2, 6});
    world().Service<engine::NavigationWorld>().Build();
    EXPECT_EQ(Builds(), 2);
    EXPECT_TRUE(Agent().isOnNavMesh());
    Vector3 onBlock;
    EXPECT_FALSE(
        world().Service<engine::NavigationWorld>().SamplePosition({0, 0, -5}, 0.5f, onBlock));
    Agent().SetDestination({-5, 0, -5});
    for (int i = 0; i < 300; ++i) {
        Frames(1);
        EXPECT_FALSE(std::fabs(GuardPosition().x) < 1.2f &&
                     std::fabs(GuardPosition().z + 5) < 3.2f);
    }
    EXPECT_NEAR(GuardPosition().x, -5.0f, 0.25f);
}

TEST_F(NavigationTest, OffMeshDestinationIsRefused) {
    LoadScene(kLevel);
    Frames(1);
    EXPECT_FALSE(Agent().SetDestination({40, 0, 40}));
    EXPECT_FALSE(Agent().hasPath());
    Frames(10);
    EXPECT_LT((GuardPosition() - Vector3(0, 0, -5)).magnitude(), 0.2f);
}

// The mesh leaves out the floor's underside, but not the underside of a block with floor below
// it: a block hanging 1.2 m up leaves too little head room for an agent 2 m tall beneath it.
TEST_F(NavigationTest, RaisedBlockStillRoofsTheFloorBeneathIt) {
    LoadScene(R"([
        {"name": "Level", "components": [{"type": "NavMeshSurface", "agentRadius": 0.4}],
         "children": [
            {"name": "Floor", "position": [0, -0.5, 0], "components": [
                {"type": "BoxCollider", "size": [20, 1, 20]}]},
            {"name": "Block", "position": [0, 1.7, 0], "components": [
                {"type": "BoxCollider", "size": [6, 1, 6]}]}]}
    ])");
    Frames(1);
    auto& nav = world().Service<engine::NavigationWorld>();
    Vector3 found;
    EXPECT_TRUE(nav.SamplePosition({6, 0, 6}, 0.3f, found));     // open floor
    EXPECT_FALSE(nav.SamplePosition({0, 0, 0}, 0.3f, found));    // under the block
    EXPECT_TRUE(nav.SamplePosition({0, 2.2f, 0}, 0.3f, found));  // on top of it
}

// A level too wide for its cell size is refused before anything is allocated for it, saying why;
// its agents stand where they are.
TEST_F(NavigationTest, ALevelTooLargeForItsCellSizeIsRefusedWithTheReason) {
    LoadScene(R"([{"name": "Level", "components": [{"type": "NavMeshSurface"}], "children": [
        {"name": "Floor", "position": [0, -0.5, 0], "components": [
            {"type": "BoxCollider", "size": [1030, 1, 1030]}]},
        {"name": "Guard", "components": [{"type": "NavMeshAgent"}]}]}])");
    Agent().SetDestination({5, 0, 0});
    Frames(10);
    const auto records = world().trace().OfKind("navmesh");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0]["built"].get<bool>());
    EXPECT_EQ(records[0]["reason"], "the level is too large for cell size 0.250000");
    EXPECT_FALSE(Agent().isOnNavMesh());
    EXPECT_EQ(GuardPosition(), Vector3::zero());
}

// A crowd is made for the agents of the level at its build; agents added later beyond its slots
// make a larger one, and every agent, those already walking too, goes on to its destination.
TEST_F(NavigationTest, AgentsBeyondTheCrowdsSlotsAreAllPlacedAndWalkOn) {
    LoadScene(R"([{"name": "Level", "components": [{"type": "NavMeshSurface"}], "children": [
        {"name": "Floor", "position": [0, -0.5, 0], "components": [
            {"type": "BoxCollider", "size": [40, 1, 40]}]}]}])");
    struct Walker {
        engine::GameObject* object;
        Vector3 goal;
    };
    std::vector<Walker> walkers;
    auto add = [&](Vector3 at) {
        auto& go = world().CreateObject("Walker " + std::to_string(walkers.size()));
        go.transform().SetPosition(at);
        auto& agent = go.AddComponent<engine::NavMeshAgent>();
        const Vector3 goal = at + Vector3(0, 0, 3);
        EXPECT_TRUE(agent.SetDestination(goal));
        walkers.push_back({&go, goal});
    };
    add({-17, 0, -17});
    Frames(1);
    ASSERT_EQ(Builds(), 1);
    // More than the first crowd's 128 slots, added while the first walker is on its way.
    for (int row = 0; row < 10; ++row)
        for (int col = 0; col < 14; ++col) add({-13.0f + col * 2.0f, 0, -16.0f + row * 3.2f});
    Frames(240);
    for (const Walker& w : walkers) {
        const Vector3 p = w.object->transform().position();
        EXPECT_TRUE(w.object->GetComponent<engine::NavMeshAgent>()->isOnNavMesh())
            << w.object->name();
        // In a crowd this large a walker can settle a little off its point.
        EXPECT_LT(std::hypot(p.x - w.goal.x, p.z - w.goal.z), 0.3f) << w.object->name();
    }
    EXPECT_EQ(Builds(), 1);
}

}  // namespace
}  // namespace test
