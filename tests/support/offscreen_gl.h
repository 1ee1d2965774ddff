#pragma once

// One off-screen GL context and renderer for a whole test program, made on first use: a
// context per test would cost the software GL its program compiles every time. Where none can
// be made, `renderer` is null and `failure` says why, so tests skip.

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/gl_renderer.h"
#include "engine/window/window.h"

namespace test {

struct OffscreenGl {
    static constexpr int kWidth = 540, kHeight = 960;
    std::unique_ptr<engine::window::GlWindow> window;
    std::unique_ptr<engine::gfx::GlRenderer> renderer;
    std::string failure;
};

inline OffscreenGl& SharedOffscreenGl() {
    static OffscreenGl gl = [] {
        OffscreenGl g;
        try {
            engine::window::WindowOptions o;
            o.offscreen = true;
            o.resizable = false;
            o.width = OffscreenGl::kWidth;
            o.height = OffscreenGl::kHeight;
            g.window = engine::window::GlWindow::Open(o);
            g.renderer = std::make_unique<engine::gfx::GlRenderer>();
        } catch (const std::exception& e) {
            g.renderer.reset();
            g.window.reset();
            g.failure = e.what();
        }
        return g;
    }();
    return gl;
}

// The world drawn at the shared size; pixels bottom row first, as screen positions count.
inline std::vector<uint8_t> RenderPixels(engine::gfx::GlRenderer& renderer, engine::World& world) {
    renderer.Render(world, OffscreenGl::kWidth, OffscreenGl::kHeight);
    std::vector<uint8_t> px;
    renderer.ReadPixels(OffscreenGl::kWidth, OffscreenGl::kHeight, px);
    return px;
}

}  // namespace test
