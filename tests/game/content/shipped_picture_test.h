#pragma once

// A shipped level drawn off-screen in the test program's shared GL context, at its size. Tests
// skip where no context can be made.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/renderer/gl_renderer.h"
#include "engine/renderer/particles.h"
#include "engine/ui/screen.h"
#include "tests/game/content/shipped_data_test.h"
#include "tests/support/offscreen_gl.h"

namespace test {

class ShippedPictureTest : public ShippedDataTest {
protected:
    void SetUp() override {
        if (!SharedOffscreenGl().renderer)
            GTEST_SKIP() << "no off-screen GL context: " << SharedOffscreenGl().failure;
    }
    engine::gfx::GlRenderer& renderer() { return *SharedOffscreenGl().renderer; }
    std::vector<uint8_t> Render() { return RenderPixels(renderer(), world()); }

    // Builds level `number` of the main list in a fresh world whose screen is the picture's.
    void StartDrawnLevel(int number) {
        SaveAtLevel(number, number - 1);
        world().Service<engine::Screen>().SetSize(OffscreenGl::kWidth, OffscreenGl::kHeight);
        world().Service<engine::gfx::ParticleSimulation>();
        world().LoadSceneNow("Game Scene");
    }
};

}  // namespace test
