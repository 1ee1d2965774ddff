// A prop or a person between the ghost camera and the ghost does not hide it: level 2's tank
// right in front of the ghost, seen from behind and above, the south wall, and a civilian of
// level 3, drawn off-screen at 540x960 with the shipped data.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/render/clear_sight.h"
#include "engine/renderer/gl_renderer.h"
#include "engine/renderer/particles.h"
#include "engine/ui/screen.h"
#include "game/gameplay/ghost/ghost_behaviour.h"
#include "tests/game/content/shipped_picture_test.h"
#include "tests/support/offscreen_gl.h"

namespace {

constexpr int kWidth = test::OffscreenGl::kWidth, kHeight = test::OffscreenGl::kHeight;

class ClearSightPictureTest : public test::ShippedPictureTest {
protected:
    // The pixels the ghost's body changes: the frame with it against the same frame without it
    // (its glow on the floor is not what the sight lines keep clear).
    int GhostPixels() {
        engine::GameObject* body = world().FindByName("Ghost Body");
        const std::vector<uint8_t> with = Render();
        body->SetActive(false);
        const std::vector<uint8_t> without = Render();
        body->SetActive(true);
        if (const char* dir = std::getenv("TEST_PICTURE_DIR"))
            engine::gfx::WritePng(
                std::string(dir) + "/clear-sight-" + std::to_string(++shots_) + ".png", kWidth,
                kHeight, with);
        int n = 0;
        for (size_t i = 0; i < with.size(); i += 4)
            for (int ch = 0; ch < 3; ++ch)
                if (std::abs(with[i + ch] - without[i + ch]) > 8) {
                    ++n;
                    break;
                }
        return n;
    }
    int shots_ = 0;
};

// Level 2's tank just ahead of the ghost on the way from the camera hides its lower half; the
// south wall, with the ghost walking away from it, its feet; a civilian of level 3 just ahead of
// it, most of it. Seen through, the ghost shows nearly as much of itself as with nothing there
// at all.
TEST_F(ClearSightPictureTest, WhatStandsBetweenTheCameraAndTheGhostShowsItThrough) {
    struct Case {
        int level;
        const char* inTheWay;
        engine::Vector3 offset;  // the ghost from it
        float hiddenShare;       // at most this share of the ghost seen without the sight
    };
    for (const Case c :
         {Case{2, "Tank 6", {0, 0, 1.35f}, 0.7f}, Case{2, "Wall South", {2, 0, 0.9f}, 0.95f},
          Case{3, "Civilian 1", {0, 0, 0.8f}, 0.8f}}) {
        SCOPED_TRACE(c.inTheWay);
        StartDrawnLevel(c.level);
        Frames(200);  // past the opening shot
        // A tap puts the first drag's hand away.
        world().Service<engine::Input>().QueuePress({270, 250});
        Frames(1);
        world().Service<engine::Input>().QueueRelease({270, 250});
        engine::GameObject* prop = world().FindByName(c.inTheWay);
        ASSERT_NE(prop, nullptr);
        auto* ghost = world().FindFirstComponent<GhostBehaviour>();
        ghost->transform().SetPosition(prop->transform().position() + c.offset);
        Frames(60);  // the camera settles behind the ghost
        auto* sight = world().FindFirstComponent<engine::ClearSight>();
        ASSERT_NE(sight, nullptr) << "the shipped scene keeps nothing in sight";

        const int seen = GhostPixels();
        sight->SetEnabled(false);
        const int hidden = GhostPixels();
        prop->SetActive(false);
        const int whole = GhostPixels();
        sight->SetEnabled(true);
        std::printf("ghost pixels: %d seen through %s, %d behind it, %d without it\n", seen,
                    c.inTheWay, hidden, whole);
        EXPECT_LT(hidden, whole * c.hiddenShare) << "it does not hide the ghost here";
        EXPECT_GT(seen, whole * 9 / 10);
    }
}

}  // namespace
