// The ghost stands out from the floor it floats over, from the follow camera at a phone's size:
// shipped levels of a light venue and a dark one drawn off-screen at 540x960, with and without
// the ghost's body, and its pixels against what lies behind them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/renderer/gl_renderer.h"
#include "engine/renderer/particles.h"
#include "engine/ui/screen.h"
#include "tests/game/content/shipped_picture_test.h"
#include "tests/support/offscreen_gl.h"

namespace {

constexpr int kWidth = test::OffscreenGl::kWidth, kHeight = test::OffscreenGl::kHeight;

struct Contrast {
    int pixels = 0;     // the ghost's: those within its outline
    int clear = 0;      // of them, those at least kClear apart from what is behind
    int edge = 0;       // along its outline, next to a pixel outside
    int clearEdge = 0;  // of them, those clearly apart
};

constexpr int kClear = 40;  // of 255, in the channel that differs most
constexpr int kSame = 8;    // at most this far apart: the ghost leaves the pixel alone

class GhostPictureTest : public test::ShippedPictureTest {
protected:
    // Level `number` played from its start, past the opening shot, the ghost sent up the hall
    // for a moment so the camera sits behind it.
    void Play(int number) {
        StartDrawnLevel(number);
        Frames(200);
        auto& input = world().Service<engine::Input>();
        input.QueuePress({270, 300});
        Frames(1);
        input.QueueDrag({270, 420});
        Frames(20);
        input.QueueRelease({270, 420});
        Frames(40);  // the camera settles behind the ghost
    }

    // The pixels the ghost leaves alone that can be reached from the picture's border without
    // crossing it: what lies outside its outline.
    static std::vector<bool> Outside(const std::vector<int>& apart) {
        std::vector<bool> out(apart.size(), false);
        std::vector<size_t> pending;
        auto visit = [&](size_t i) {
            if (!out[i] && apart[i] <= kSame) out[i] = true, pending.push_back(i);
        };
        for (int x = 0; x < kWidth; ++x)
            visit(static_cast<size_t>(x)), visit(static_cast<size_t>(kHeight - 1) * kWidth + x);
        for (int y = 0; y < kHeight; ++y)
            visit(static_cast<size_t>(y) * kWidth),
                visit(static_cast<size_t>(y) * kWidth + kWidth - 1);
        while (!pending.empty()) {
            const size_t i = pending.back();
            pending.pop_back();
            const size_t x = i % kWidth;
            if (x > 0) visit(i - 1);
            if (x + 1 < kWidth) visit(i + 1);
            if (i >= kWidth) visit(i - kWidth);
            if (i + kWidth < apart.size()) visit(i + kWidth);
        }
        return out;
    }

    Contrast Measure(const std::string& name) {
        engine::GameObject* body = world().FindByName("Ghost Body");
        EXPECT_NE(body, nullptr);
        if (!body) return {};
        const std::vector<uint8_t> with = Render();
        body->SetActive(false);
        const std::vector<uint8_t> without = Render();
        body->SetActive(true);
        if (const char* dir = std::getenv("TEST_PICTURE_DIR"))
            engine::gfx::WritePng(std::string(dir) + "/ghost-" + name + ".png", kWidth, kHeight,
                                  with);
        std::vector<int> apart(static_cast<size_t>(kWidth) * kHeight);
        for (size_t i = 0; i < apart.size(); ++i)
            for (int ch = 0; ch < 3; ++ch)
                apart[i] = std::max(apart[i], std::abs(with[i * 4 + ch] - without[i * 4 + ch]));
        const std::vector<bool> outside = Outside(apart);
        Contrast c;
        for (int y = 1; y + 1 < kHeight; ++y)
            for (int x = 1; x + 1 < kWidth; ++x) {
                const size_t i = static_cast<size_t>(y) * kWidth + x;
                if (outside[i]) continue;
                // A pixel inside that matches what is behind counts against the ghost.
                ++c.pixels;
                c.clear += apart[i] >= kClear;
                if (outside[i - 1] || outside[i + 1] || outside[i - kWidth] ||
                    outside[i + kWidth]) {
                    ++c.edge;
                    c.clearEdge += apart[i] >= kClear;
                }
            }
        std::printf("%s: %d ghost pixels, %d clearly apart from behind; outline %d, %d clear\n",
                    name.c_str(), c.pixels, c.clear, c.edge, c.clearEdge);
        return c;
    }
};

// The office's pale floor and the rooftop's, the gala's dark red carpet and the street at night:
// on each the ghost is a good size on the phone, most of its body is clearly lighter than the
// floor behind it and nearly all its outline is (its rim).
TEST_F(GhostPictureTest, TheGhostStandsOutFromLightAndDarkFloors) {
    struct Case {
        int level;
        const char* venue;
    };
    for (const Case c :
         {Case{6, "office"}, Case{2, "rooftop"}, Case{9, "gala"}, Case{14, "street"}}) {
        SCOPED_TRACE(c.venue);
        Play(c.level);
        const Contrast seen = Measure(c.venue);
        EXPECT_GT(seen.pixels, kWidth * kHeight / 200) << "too small to read on a phone";
        EXPECT_GT(seen.clear, seen.pixels * 2 / 3);
        EXPECT_GT(seen.clearEdge, seen.edge * 9 / 10);
    }
}

}  // namespace
