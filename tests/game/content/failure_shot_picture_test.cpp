// The failure shot reads through the failure panel: the agent and the ghost it caught stand out
// from the veiled venue around them in the band between the panel's reason line and its
// button, on a light venue and a dark one. Drawn off-screen at 540x960 with the shipped data.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/input/input.h"
#include "engine/renderer/gl_renderer.h"
#include "engine/renderer/particles.h"
#include "engine/ui/screen.h"
#include "game/gameplay/ghost/ghost_behaviour.h"
#include "game/gameplay/scene/agent_behaviour.h"
#include "game/ui/base_ui.h"
#include "tests/game/content/shipped_picture_test.h"
#include "tests/support/offscreen_gl.h"

namespace {

constexpr int kWidth = test::OffscreenGl::kWidth, kHeight = test::OffscreenGl::kHeight;

class FailureShotPictureTest : public test::ShippedPictureTest {
protected:
    // Plays level `number` until its agent has caught the ghost and the failure panel is shown.
    void CatchOn(int number) {
        StartDrawnLevel(number);
        Frames(210);
        world().Service<engine::Input>().QueuePress({270, 250});  // past the opening's lock
        Frames(30);
        agent_ = &world().FindFirstComponent<AgentBehaviour>()->gameObject();
        auto* ghost = world().FindFirstComponent<GhostBehaviour>();
        ghost->transform().SetPosition(agent_->transform().position() +
                                       engine::Vector3{0.6f, 0, -0.6f});
        ghost_ = &ghost->gameObject();
        std::vector<BaseUI*> panels;
        world().FindComponents(panels);
        const BaseUI* failure = nullptr;
        for (const BaseUI* p : panels)
            if (!dynamic_cast<const VictoryUI*>(p)) failure = p;
        ASSERT_NE(failure, nullptr);
        for (int f = 0; f < 1800 && failure->CurrentState() != UIState::Shown; ++f) Frames(1);
        ASSERT_EQ(failure->CurrentState(), UIState::Shown) << "no failure panel";
    }
    // The rows (from the bottom) between the reason line's box and the button.
    std::pair<int, int> Band() {
        int low = 0, high = kHeight;
        for (const engine::gfx::UiDraw& d : renderer().lastScene().ui) {
            const std::string& name = d.graphic->gameObject().name();
            if (name == "Failure Reason Text") high = static_cast<int>(d.rect.y);
            if (name == "Retry Button") low = static_cast<int>(d.rect.y + d.rect.height);
        }
        return {low, high};
    }
    void ShowFigures(bool on) {
        for (engine::GameObject* who : {agent_, ghost_}) {
            std::vector<engine::SkinnedMeshRenderer*> bodies;
            who->GetComponentsInChildren(bodies);
            for (engine::SkinnedMeshRenderer* b : bodies)
                if (!b->bones().empty()) b->SetEnabled(on);  // not the catch zone's disc
        }
    }
    engine::GameObject* agent_ = nullptr;
    engine::GameObject* ghost_ = nullptr;
};

int Luma(const std::vector<uint8_t>& px, size_t i) {
    return (px[i] * 30 + px[i + 1] * 59 + px[i + 2] * 11) / 100;
}

// The band's pixels against the same frame without the figures: many of them differ by a clear
// step of brightness (a veil as dark as the one behind the texts takes three quarters of each
// step away).
TEST_F(FailureShotPictureTest, TheCaughtPairStandsOutOfTheVeilOnLightAndDarkVenues) {
    struct Case {
        int level;
        const char* venue;
    };
    for (const Case c :
         {Case{6, "office"}, Case{2, "rooftop at dusk"}, Case{5, "street at night"}}) {
        SCOPED_TRACE(c.venue);
        CatchOn(c.level);
        if (HasFatalFailure()) return;
        const std::vector<uint8_t> with = Render();
        const auto [low, high] = Band();
        ASSERT_LT(low + 100, high) << "no band between the reason and the button";
        ShowFigures(false);
        const std::vector<uint8_t> without = Render();
        ShowFigures(true);
        if (const char* dir = std::getenv("TEST_PICTURE_DIR"))
            engine::gfx::WritePng(
                std::string(dir) + "/failure-shot-" + std::to_string(c.level) + ".png", kWidth,
                kHeight, with);
        // Pixels of the band the figures change, and those of them by a clear step.
        int changed = 0, clear = 0;
        for (int y = low; y < high; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const size_t i = (static_cast<size_t>(y) * kWidth + x) * 4;
                const int step = std::abs(Luma(with, i) - Luma(without, i));
                changed += step > 4;
                clear += step >= 40;
            }
        std::printf("%s: rows %d-%d, %d pixels changed by the figures, %d of them clearly\n",
                    c.venue, low, high, changed, clear);
        EXPECT_GT(changed, 3000) << "the figures are not in the band";
        EXPECT_GT(clear, 2000) << "the figures fade into the veil";
    }
}

}  // namespace
