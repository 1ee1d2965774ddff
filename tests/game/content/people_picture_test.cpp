// The people of shipped levels drawn small with their models' coarser versions: frames of a
// crowded level and of an early one, off-screen at 540x960, against the same frames with every
// person at full detail.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/gl_renderer.h"
#include "engine/renderer/particles.h"
#include "engine/ui/screen.h"
#include "engine/window/window.h"
#include "tests/game/content/shipped_picture_test.h"
#include "tests/support/offscreen_gl.h"

namespace {

constexpr int kWidth = test::OffscreenGl::kWidth, kHeight = test::OffscreenGl::kHeight;

class PeoplePictureTest : public test::ShippedPictureTest {
protected:
    void TearDown() override {
        if (test::SharedOffscreenGl().renderer)
            test::SharedOffscreenGl().renderer->SetCoarseSkins(true);
    }

    void StartLevel(int number) { StartDrawnLevel(number); }
    // The frame's pixels and the triangles it drew.
    std::pair<std::vector<uint8_t>, int> Render(bool coarse) {
        renderer().SetCoarseSkins(coarse);
        std::vector<uint8_t> px = test::RenderPixels(renderer(), world());
        return {std::move(px), renderer().stats().triangles};
    }
};

// The pixels more than `by`/255 apart in any channel.
int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int by) {
    int n = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
        int d = 0;
        for (int ch = 0; ch < 3; ++ch) d = std::max(d, std::abs(a[i + ch] - b[i + ch]));
        if (d > by) ++n;
    }
    return n;
}

// Level 20 has the most people, most of them far and small; level 2 a few, nearer. At a few
// moments of the ghost camera the coarser people's shading differs a little (their vertices
// are fewer) on under half a percent of the picture, and their outline by a pixel here and
// there, under a tenth of a percent, while the frame draws fewer triangles.
TEST_F(PeoplePictureTest, SmallPeopleDrawnCoarserLookTheSame) {
    struct Case {
        int level;
        float fewerTriangles;  // at least this share of the frame's triangles saved
    };
    for (const Case c : {Case{20, 0.4f}, Case{2, 0.05f}}) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        StartLevel(c.level);
        Frames(150);  // past the opening shot
        for (int moment = 0; moment < 3; ++moment, Frames(60)) {
            const auto [fine, fineTriangles] = Render(false);
            const auto [coarse, coarseTriangles] = Render(true);
            const int shaded = Differing(fine, coarse, 2), shaped = Differing(fine, coarse, 32);
            EXPECT_LT(shaded, kWidth * kHeight / 200) << "moment " << moment;
            EXPECT_LT(shaped, kWidth * kHeight / 1000) << "moment " << moment;
            EXPECT_LT(coarseTriangles, fineTriangles * (1 - c.fewerTriangles))
                << "moment " << moment;
            std::printf(
                "level %d moment %d: %d pixels apart, %d by more than 32/255; "
                "triangles %d -> %d\n",
                c.level, moment, shaded, shaped, fineTriangles, coarseTriangles);
        }
    }
}

}  // namespace
