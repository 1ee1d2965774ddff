// Cover on a level crossed behind screens, as the shipped data plays it: the ghost waiting behind
// the first row's screen stays uncaught while the watcher nearest it walks its whole beat up to
// the screen and back, though it stands inside the watcher's cone on the way; stepped out into the
// open ahead of the watcher it is caught at once and the failure panel says "Caught!".

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/ui/ui_elements.h"
#include "game/gameplay/ghost/ghost_behaviour.h"
#include "game/gameplay/scene/agent_behaviour.h"
#include "tests/game/content/shipped_data_test.h"

namespace {

using engine::Vector3;

class CoverTest : public test::ShippedDataTest {
protected:
    // Level 15 past its opening, with only the watcher that paces up to the first screen.
    void SetUp() override {
        StartLevel(15, 14);
        Frames(200);
        engine::GameObject* screen = world().FindByName("Screen 1");
        ASSERT_NE(screen, nullptr);
        screen_ = screen->GetComponent<engine::BoxCollider>()->bounds();
        const Vector3 at = (screen_.min + screen_.max) * 0.5f;
        std::vector<AgentBehaviour*> agents;
        world().FindComponents(agents);
        ASSERT_GE(agents.size(), 2u);
        auto nearestPoint = [&](const AgentBehaviour* a) {
            float nearest = 1e9f;
            for (const auto& p : a->movementTargets)
                nearest = std::min(nearest, (p->position() - at).magnitude());
            return nearest;
        };
        watcher_ = agents.front();
        for (AgentBehaviour* a : agents)
            if (nearestPoint(a) < nearestPoint(watcher_)) watcher_ = a;
        for (AgentBehaviour* a : agents)
            if (a != watcher_) a->gameObject().SetActive(false);
        ASSERT_GT(watcher_->sightRange, 0);
    }

    GhostBehaviour& Ghost() { return *world().FindFirstComponent<GhostBehaviour>(); }
    bool Caught() { return watcher_->didCaugth || Ghost().didFail; }
    void Place(Vector3 p) {
        p.y = Ghost().transform().position().y;
        Ghost().transform().SetPosition(p);
    }
    bool Shown(const std::string& text) {
        std::vector<engine::Text*> labels;
        world().FindComponents(labels);
        for (engine::Text* l : labels)
            if (l->text() == text && l->gameObject().activeInHierarchy()) return true;
        return false;
    }

    AgentBehaviour* watcher_ = nullptr;
    engine::physics::Aabb screen_;
};

TEST_F(CoverTest, BehindTheScreenTheGhostIsHiddenAndInTheOpenItIsCaught) {
    // The screen stands beyond the beat's open end; the ghost waits on its far side, level
    // with the row.
    const float side = screen_.min.x > 0 ? 1.0f : -1.0f;
    const float row = watcher_->transform().position().z;
    const float face = side > 0 ? screen_.max.x : screen_.min.x;
    const Vector3 hidden{face + side * 1.0f, 0, row + 1.0f};
    Place(hidden);
    ASSERT_TRUE(Ghost().InGhostForm());
    float nearest = 1e9f;
    int inCone = 0;
    for (int frame = 0; frame < 20 * 60; ++frame) {
        Frames(1);
        ASSERT_FALSE(Caught()) << "at frame " << frame;
        const Vector3 w = watcher_->transform().position();
        nearest = std::min(nearest, std::hypot(w.x - hidden.x, w.z - hidden.z));
        if (watcher_->Sees(Ghost().transform().position())) ++inCone;
    }
    EXPECT_LT(nearest, 5.0f) << "the watcher came up to the screen";
    EXPECT_GT(inCone, 30) << "frames the ghost stood in the cone, hidden";

    // Out into the open: four metres ahead of the watcher as it walks away from the screen,
    // out of its touch and with nothing between.
    auto walkingAway = [&] {
        return watcher_->navMeshAgent->velocity().x * side < -1 &&
               watcher_->transform().forward().x * side < -0.95f;
    };
    for (int frame = 0; frame < 20 * 60 && !walkingAway(); ++frame) Frames(1);
    const Vector3 ahead = watcher_->transform().forward();
    ASSERT_LT(ahead.x * side, -0.9f);
    Place(watcher_->transform().position() + Vector3{ahead.x, 0, ahead.z} * 4.0f);
    Frames(1);
    EXPECT_TRUE(Caught());
    Frames(4 * 60);
    EXPECT_TRUE(Shown("Caught!"));
}

}  // namespace
