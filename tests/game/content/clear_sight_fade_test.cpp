// A prop that comes between the ghost camera and the ghost fades to see-through over a few
// frames and back once it is out of the way, as the frames of the shipped level 2 collect it at
// a fixed frame time (no GL: the snapshot is what the renderer draws).

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/game_object.h"
#include "engine/render/clear_sight.h"
#include "engine/renderer/scene_snapshot.h"
#include "engine/ui/screen.h"
#include "game/gameplay/ghost/ghost_behaviour.h"
#include "tests/game/content/shipped_data_test.h"

namespace {

using engine::gfx::SceneSnapshot;

class ClearSightFadeTest : public test::ShippedDataTest {
protected:
    // The share of its colour a merged member is drawn with in the frame collected.
    static float ShownAlpha(const SceneSnapshot& frame, const engine::Renderer& member) {
        for (const SceneSnapshot::FadedPart& f : frame.fadedParts)
            if ((*frame.staticBatches)[f.batch].parts[f.part].renderer == &member) return f.alpha;
        return 1;
    }
    // Steps `frames` frames, collecting each, and lists the member's alpha in them.
    std::vector<float> Follow(const engine::Renderer& member, int frames) {
        std::vector<float> alphas;
        for (int i = 0; i < frames; ++i) {
            Frames(1);
            collector_.Collect(world(), frame_);
            alphas.push_back(ShownAlpha(frame_, member));
        }
        return alphas;
    }
    engine::gfx::SceneCollector collector_;
    SceneSnapshot frame_;
};

// The ghost steps from beside level 2's tank to right behind it and back; each way the tank's
// alpha moves one way only, takes 0.15-0.25 s from its first step to its end (at 60 frames a
// second) and ends at the ClearSight's alpha, then at 1.
TEST_F(ClearSightFadeTest, APropInTheWayFadesInAndOutOverAFewFrames) {
    SaveAtLevel(2, 1);
    world().Service<engine::Screen>().SetSize(540, 960);
    world().LoadSceneNow("Game Scene");
    Frames(200);  // past the opening shot
    engine::GameObject* tank = world().FindByName("Tank 6 Body");
    ASSERT_NE(tank, nullptr);
    const auto& member = *tank->GetComponent<engine::Renderer>();
    auto* ghost = world().FindFirstComponent<GhostBehaviour>();
    const engine::Vector3 behind = tank->transform().position() + engine::Vector3{0, -1.2f, 1.35f};
    const engine::Vector3 beside = behind + engine::Vector3{2.5f, 0, 0};
    const float level = world().FindFirstComponent<engine::ClearSight>()->alpha;
    const double frame = world().config().fixedDeltaTime;

    ghost->transform().SetPosition(beside);
    for (float a : Follow(member, 60)) ASSERT_EQ(a, 1) << "the tank is in the way from beside it";
    struct Leg {
        const char* name;
        engine::Vector3 to;
        float from, end;
    };
    for (const Leg& leg : {Leg{"in", behind, 1, level}, Leg{"out", beside, level, 1}}) {
        SCOPED_TRACE(leg.name);
        ghost->transform().SetPosition(leg.to);
        const std::vector<float> alphas = Follow(member, 60);
        size_t first = 0, last = 0;  // the frames of its first and last step
        float before = leg.from;
        for (size_t i = 0; i < alphas.size(); ++i) {
            if (alphas[i] == before) continue;
            EXPECT_EQ(alphas[i] < before, leg.end < leg.from) << "it turns back at frame " << i;
            if (first == 0) first = i + 1;
            last = i + 1;
            before = alphas[i];
        }
        ASSERT_GT(first, 0u) << "it never fades";
        EXPECT_FLOAT_EQ(alphas.back(), leg.end);
        const double took = static_cast<double>(last - first + 1) * frame;
        EXPECT_GE(took, 0.15) << "it pops";
        EXPECT_LE(took, 0.25);
    }
}

}  // namespace
