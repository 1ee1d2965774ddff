#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "engine/animation/animator.h"
#include "engine/navigation/nav_mesh_agent.h"
#include "engine/ui/ui_elements.h"
#include "game/gameplay/scene/agent_behaviour.h"
#include "tests/game/scene/scene_fixture.h"

namespace scenetest {
namespace {

using engine::Vector3;
using ::testing::HasSubstr;
using State = AgentBehaviour::State;

class AgentTest : public SceneTest {
protected:
    AgentBehaviour& Agent() { return *Object("Guard").GetComponent<AgentBehaviour>(); }
    engine::Animator& GuardAnimator() { return *Object("Guard").GetComponent<engine::Animator>(); }
    Vector3 GuardAt() { return Object("Guard").transform().position(); }
    // Puts the ghost where the guard stands; the next frame's physics step reports it.
    void GhostToGuard() { Ghost().transform().SetPosition(GuardAt()); }
    int Busted() {
        int n = 0;
        for (const std::string& p : Pings()) n += p == "busted";
        return n;
    }
};

TEST_F(AgentTest, PatrolAlternatesBetweenTwoPointsAndPausesOnArrival) {
    StartLevel(1, "Patrol");
    AgentBehaviour& agent = Agent();
    EXPECT_EQ(agent.currentState, State::Patrol);  // walking from its creation
    std::vector<int> targets{agent.targetIndex};
    std::vector<float> pauses;
    std::vector<float> blends;
    int idleSince = -1;
    for (int frame = 1; frame <= 60 * 20; ++frame) {
        const State before = agent.currentState;
        Frames(1);
        blends.push_back(GuardAnimator().GetFloat("Blend"));
        // Every point is walked to at the guard's own height.
        EXPECT_NEAR(agent.navMeshAgent->destination().y, GuardAt().y, 0.2f);
        if (before == State::Patrol && agent.currentState == State::Idle) {
            idleSince = frame;
            const Vector3 p = agent.selectedTarget->position();
            EXPECT_LT(std::hypot(p.x - GuardAt().x, p.z - GuardAt().z), 1.0f);
        }
        if (before == State::Idle && agent.currentState == State::Patrol) {
            ASSERT_GE(idleSince, 0);
            pauses.push_back((frame - idleSince) * kDt);
            targets.push_back(agent.targetIndex);
        }
    }
    ASSERT_GE(targets.size(), 4u);
    for (size_t i = 1; i < targets.size(); ++i) EXPECT_NE(targets[i], targets[i - 1]);
    for (float p : pauses) {
        EXPECT_GE(p, 0.8f - 1e-4f);
        EXPECT_LE(p, 1.6f + kDt + 1e-4f);
    }
    // The walk blend moves by a tenth a frame and stays within 0 and 1.
    for (size_t i = 1; i < blends.size(); ++i) {
        EXPECT_LE(std::fabs(blends[i] - blends[i - 1]), 0.1f + 1e-5f);
        EXPECT_GE(blends[i], 0.0f);
        EXPECT_LE(blends[i], 1.0f);
    }
    EXPECT_NEAR(blends[9], 1.0f, 1e-6f);
    EXPECT_NEAR(blends[8], 0.9f, 1e-5f);
}

TEST_F(AgentTest, ArrivalCountsOnlyStrictlyWithinOneUnitHorizontally) {
    StartLevel(1, "Patrol");
    AgentBehaviour& agent = Agent();
    auto& marker = world().CreateObject("Marker");
    agent.selectedTarget = &marker.transform();
    struct Case {
        Vector3 offset;
        bool arrived;
    };
    for (Case c : {Case{{0, 0, 0}, true}, Case{{0.99f, 0, 0}, true}, Case{{1, 0, 0}, false},
                   Case{{0, 0, -1.01f}, false}, Case{{0.6f, 5, 0.79f}, true},
                   Case{{0.71f, -3, 0.71f}, false}}) {
        SCOPED_TRACE(testing::Message() << c.offset.x << "," << c.offset.y << "," << c.offset.z);
        marker.transform().SetPosition(GuardAt() + c.offset);
        EXPECT_EQ(agent.CheckForDistance(1), c.arrived);
    }
}

TEST_F(AgentTest, CatchInGhostFormEndsThePatrolOnceAndChargesAfterADelay) {
    StartLevel(1, "Patrol");
    Seconds(0.5f);  // walking at full blend
    ASSERT_EQ(GuardAnimator().GetFloat("Blend"), 1.0f);
    ASSERT_TRUE(Ghost().InGhostForm());
    GhostToGuard();
    Frames(1);
    AgentBehaviour& agent = Agent();
    EXPECT_TRUE(agent.didCaugth);
    EXPECT_FALSE(agent.shouldPatrol);
    EXPECT_EQ(agent.currentState, State::Idle);
    EXPECT_EQ(Busted(), 1);
    EXPECT_EQ(Cam("FailCam").priority(), 11);  // the ghost's capture ran
    EXPECT_TRUE(Active("Exclamation"));
    EXPECT_EQ(Object("Alarm").GetComponent<engine::Image>()->color(), (engine::Color{1, 0, 0, 1}));

    // "Blend" steps down to 0 over 10 frames; "Charge" fires 0.5 to 1.5 s after the catch.
    std::vector<float> blends;
    int charged = -1;
    for (int frame = 1; frame <= 120; ++frame) {
        Frames(1);
        if (frame <= 11) blends.push_back(GuardAnimator().GetFloat("Blend"));
        if (charged < 0 && GuardAnimator().GetBool("Charge")) charged = frame;
    }
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(blends[i], 0.8f - 0.1f * i, 1e-5f) << i;
    EXPECT_EQ(blends[9], 0.0f);
    EXPECT_EQ(blends[10], 0.0f);
    ASSERT_GE(charged, 0);
    EXPECT_GE(charged * kDt, 0.5f - kDt);
    EXPECT_LE(charged * kDt, 1.5f + kDt);

    // It stands where it caught the ghost and faces it, levelled to its own height.
    const Vector3 stood = GuardAt();
    Ghost().transform().SetPosition(stood + Vector3{0, 0, 3});
    Seconds(2);
    EXPECT_LT((GuardAt() - stood).magnitude(), 0.05f);
    EXPECT_EQ(agent.currentState, State::Idle);
    // A second touch does nothing at this agent.
    GhostToGuard();
    Frames(2);
    EXPECT_EQ(Busted(), 1);
    EXPECT_EQ(Cam("FailCam").priority(), 11);
}

TEST_F(AgentTest, CatchTurnsTheGuardToTheGhostAndCancelsAPendingPause) {
    StartLevel(1, "Patrol");
    AgentBehaviour& agent = Agent();
    while (agent.currentState == State::Patrol) Frames(1);
    const int index = agent.targetIndex;
    // The ghost stands just east of the guard, a little higher: the guard turns flat to it.
    Ghost().transform().SetPosition(GuardAt() + Vector3{0.5f, 0.4f, 0});
    Frames(1);
    ASSERT_TRUE(agent.didCaugth);
    const Vector3 facing = Object("Guard").transform().forward();
    EXPECT_NEAR(facing.x, 1.0f, 1e-3f);
    EXPECT_NEAR(facing.y, 0.0f, 1e-3f);
    Seconds(3);
    EXPECT_EQ(agent.targetIndex, index);
    EXPECT_EQ(agent.currentState, State::Idle);
    EXPECT_FALSE(agent.navMeshAgent->hasPath());
}

TEST_F(AgentTest, GhostRidingABodyWalksThroughTheGuard) {
    StartLevel(1, "Patrol");
    Frames(1);
    Ghost().movementSource = &Object("Outlined").transform();  // riding something
    ASSERT_FALSE(Ghost().InGhostForm());
    for (int i = 0; i < 30; ++i) {
        GhostToGuard();
        Frames(1);
    }
    EXPECT_FALSE(Agent().didCaugth);
    EXPECT_TRUE(Agent().shouldPatrol);
    EXPECT_EQ(Busted(), 0);
    EXPECT_EQ(Cam("FailCam").priority(), 9);
    EXPECT_FALSE(Active("Exclamation"));
}

// Once the level is settled (the ghost caught by another agent, refused at the door, or past
// the door or the speaker), the guard's touch catches nothing more: no second alarm, no second
// failure panel, and the guard walks on.
TEST_F(AgentTest, ASettledLevelIgnoresLaterCatches) {
    struct Case {
        const char* what;
        bool caughtBefore;  // another agent caught it first
        bool doorReached;   // refused or let through by the door, or the speaker is down
    };
    for (const Case c :
         {Case{"caught by another agent", true, false}, Case{"refused at the door", false, true}}) {
        SCOPED_TRACE(c.what);
        StartLevel(1, "Patrol");
        Frames(1);
        GhostBehaviour& ghost = Ghost();
        if (c.caughtBefore) ghost.GetCaught();
        ghost.doorReached = c.doorReached;
        ASSERT_TRUE(ghost.InGhostForm());
        for (int i = 0; i < 10; ++i) {
            GhostToGuard();
            Frames(1);
        }
        EXPECT_FALSE(Agent().didCaugth);
        EXPECT_TRUE(Agent().shouldPatrol);
        EXPECT_EQ(Busted(), 0);
        EXPECT_FALSE(Active("Exclamation"));
        EXPECT_EQ(ghost.didFail, c.caughtBefore);
    }
}

// A ghost that turns to ghost form while already inside the guard's touch is caught there; one
// that left the touch, or whose contact ended unheard, is not.
TEST_F(AgentTest, TheTouchCatchesAGhostThatTurnsToGhostFormInsideIt) {
    struct Case {
        const char* what;
        bool guardWalksOn;  // the guard comes to the riding ghost instead
        bool leaves;        // the ghost leaves the touch before it turns
        bool unheard;       // its body's collider goes off inside and comes on away from it
        bool caught;
    };
    for (const Case c : {Case{"out of a body inside", false, false, false, true},
                         Case{"the guard walked onto the rider", true, false, false, true},
                         Case{"out of a body after leaving", false, true, false, false},
                         Case{"its contact ended unheard", false, false, true, false}}) {
        SCOPED_TRACE(c.what);
        StartLevel(1, "Patrol");
        Frames(1);
        GhostBehaviour& ghost = Ghost();
        engine::Transform& self = ghost.transform();
        ghost.movementSource = &Object("Outlined").transform();  // riding something
        AgentBehaviour& agent = Agent();
        if (c.guardWalksOn) {
            // Standing on the guard's way to its point, the rider is walked onto.
            const Vector3 point = agent.selectedTarget->position();
            self.SetPosition((GuardAt() + Vector3{point.x, GuardAt().y, point.z}) * 0.5f);
            for (int i = 0; i < 300 && (GuardAt() - self.position()).magnitude() > 0.5f; ++i)
                Frames(1);
        } else {
            GhostToGuard();
            agent.shouldPatrol = false;
            agent.navMeshAgent->SetDestination(GuardAt());
        }
        Frames(3);
        ASSERT_FALSE(agent.didCaugth);
        const Vector3 away = GuardAt() + Vector3{0, 0, -6};
        if (c.leaves) {
            self.SetPosition(away);
            Frames(2);
        }
        if (c.unheard) {  // within one frame: the physics step hears of neither
            ghost.characterController->SetEnabled(false);
            self.SetPosition(away);
            ghost.characterController->SetEnabled(true);
        }
        if (!c.guardWalksOn) agent.navMeshAgent->SetDestination(GuardAt());
        ghost.movementSource = &self;
        Frames(2);
        EXPECT_EQ(agent.didCaugth, c.caught);
        EXPECT_EQ(ghost.didFail, c.caught);
        EXPECT_EQ(Busted(), c.caught ? 1 : 0);
    }
}

// A guard with sight looks past nothing solid: the wall hides the ghost, a wall lower than its
// eyes hides only the ghost's middle, a pole only a strip of it, a person standing in the way
// hides it whole.
TEST_F(AgentTest, SightIsBlockedBySolidThingsBetweenTheEyesAndTheGhost) {
    struct Case {
        const char* where;
        Vector3 at;
        bool caught;
    };
    const Case cases[] = {
        {"behind the wall", {0, 0, 4}, false},
        {"beside the wall", {3, 0, 4}, true},
        {"behind the low wall", {-4, 0, 5}, true},
        {"behind the bystander", {5, 0, 3}, false},
        {"behind a pole thinner than the ghost", {-1.6f, 0, 7.2f}, true},
        {"in the open before the wall", {-1, 0, 7.6f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        StartLevel(1, "Watch");
        AgentBehaviour& agent = Agent();
        agent.shouldPatrol = false;
        engine::Transform& guard = Object("Guard").transform();
        guard.SetPosition({0, 0, 10});
        guard.SetRotation(engine::Quaternion::Euler(0, 180, 0));
        agent.navMeshAgent->Warp({0, 0, 10});
        agent.navMeshAgent->SetDestination({0, 0, 10});
        Frames(2);
        ASSERT_FALSE(agent.didCaugth);
        ASSERT_TRUE(agent.Sees(c.at));  // every place is in the cone
        Ghost().transform().SetPosition(c.at);
        Seconds(0.5f);
        EXPECT_EQ(agent.didCaugth, c.caught);
        EXPECT_EQ(Busted(), c.caught ? 1 : 0);
    }
}

TEST_F(AgentTest, FewerThanTwoPatrolPointsAreRefusedWhenTheDataLoads) {
    for (const char* points : {R"("movementTargets": [],)", R"("movementTargets": ["p"],)", ""}) {
        SCOPED_TRACE(points);
        world_.reset();
        try {
            LoadScene(std::string(R"([{"name": "P", "id": "p"},
              {"name": "Lone Guard", "components": [{"type": "NavMeshAgent"},
                 {"type": "AgentBehaviour", )") +
                      points + R"( "navMeshAgent": "guard"}], "id": "guard"}])");
            ADD_FAILURE() << "loaded";
        } catch (const engine::DataError& e) {
            EXPECT_THAT(e.what(), HasSubstr("scenes/Test.json"));
            EXPECT_THAT(e.what(), HasSubstr("Lone Guard"));
            EXPECT_THAT(e.what(), HasSubstr("movementTargets"));
            EXPECT_THAT(e.what(), HasSubstr("at least 2"));
        }
    }
}

// The floor marking is drawn in its renderer's frame, so it must move with the agent.
TEST_F(AgentTest, ACatchZoneMarkingAwayFromItsAgentIsRefusedWhenTheDataLoads) {
    const std::string guard = R"({"name": "P", "id": "p"}, {"name": "Q", "id": "q"},
        {"name": "Guard", "id": "guard", "components": [{"type": "NavMeshAgent", "id": "nav"},
           {"type": "AgentBehaviour", "id": "logic", "navMeshAgent": "nav",
            "movementTargets": ["p", "q"]}])";
    const std::string zone = R"({"name": "Zone", "components": [
           {"type": "SkinnedMeshRenderer", "id": "mark", "enabled": false},
           {"type": "CatchZone", "agent": "logic", "marking": "mark"}]})";
    // Below the agent it loads.
    EXPECT_NO_THROW(LoadScene("[" + guard + R"(, "children": [)" + zone + "]}]"));
    world_.reset();
    try {
        LoadScene("[" + guard + "}, " + zone + "]");
        ADD_FAILURE() << "loaded";
    } catch (const engine::DataError& e) {
        EXPECT_THAT(e.what(), HasSubstr("CatchZone"));
        EXPECT_THAT(e.what(), HasSubstr("marking"));
        EXPECT_THAT(e.what(), HasSubstr("Zone"));
        EXPECT_THAT(e.what(), HasSubstr("below it"));
    }
}

TEST_F(AgentTest, GuardMadeInCodeWithoutEnoughPointsStandsStill) {
    StartLevel(1, "Plain");
    for (int count : {0, 1}) {
        SCOPED_TRACE(count);
        auto& go = world().CreateObject("Code Guard " + std::to_string(count));
        go.transform().SetPosition({2, 0, 4});
        go.SetActive(false);
        auto& nav = go.AddComponent<engine::NavMeshAgent>();
        auto& agent = go.AddComponent<AgentBehaviour>();
        agent.navMeshAgent = &nav;
        if (count == 1) agent.movementTargets.emplace_back(&Object("Outlined").transform());
        go.SetActive(true);  // creation: the point draw must not spin forever
        Seconds(1);
        EXPECT_EQ(agent.currentState, State::Idle);
        EXPECT_EQ(agent.targetIndex, -1);
        EXPECT_LT((go.transform().position() - Vector3{2, 0, 4}).magnitude(), 0.2f);
    }
}

}  // namespace
}  // namespace scenetest
