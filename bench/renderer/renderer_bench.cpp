// Frames of a scene with a few hundred lit shapes, some outlined, a particle effect and a UI,
// drawn off-screen on whatever GL the machine has (Mesa's software renderer here). Reports the
// time per frame (world step + draw + waiting for the GPU) and heap allocations per frame.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/alloc_counter.h"
#include "engine/camera/camera_types.h"
#include "engine/core/world.h"
#include "engine/data/scene_builder.h"
#include "engine/render/render_types.h"
#include "engine/renderer/gl_renderer.h"
#include "engine/renderer/particles.h"
#include "engine/ui/screen.h"
#include "engine/ui/ui_types.h"
#include "engine/window/window.h"

namespace {

namespace fs = std::filesystem;

// Missing parent folders are made first, as an ofstream cannot open a file without them. A file
// from an earlier call is replaced.
void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// A level-sized scene: `n` shapes over a 30 x 30 floor, a tenth of them outlined people.
fs::path MakeScene(int n) {
    // The name is fixed, so each benchmark case rewrites the same files, and its world must be
    // built after this call.
    const fs::path root = fs::temp_directory_path() / "ghost-renderer-bench";
    Write(root / "materials/Sky.json",
          R"({"format": 1, "type": "Material", "shader": "Sky",
              "colors": {"_Color1": [0.3, 0.5, 0.9], "_Color2": [0.9, 0.8, 0.6]}})");
    Write(root / "materials/A.json",
          R"({"format": 1, "type": "Material", "colors": {"_Color": [0.8, 0.4, 0.3]}})");
    Write(root / "materials/B.json",
          R"({"format": 1, "type": "Material", "colors": {"_Color": [0.3, 0.5, 0.8]}})");
    // The fixed part of the scene, present even with n = 0. It ends without a comma because every
    // shape added below brings its own.
    std::string objects = R"(
      {"name": "Director", "components": [{"type": "CameraDirector"}]},
      {"name": "Cam", "position": [0, 14, -22], "rotation": [35, 0, 0],
       "components": [{"type": "VirtualCamera"}]},
      {"name": "Sun", "rotation": [50, -30, 0], "components": [{"type": "Light"}]},
      {"name": "Sky", "components": [{"type": "MeshRenderer", "materials": ["@materials/Sky"]}]},
      {"name": "Floor", "scale": [3, 1, 3],
       "components": [{"type": "MeshRenderer", "shape": "Plane", "materials": ["@materials/B"]}]},
      {"name": "Fx", "position": [0, 1, 0], "components": [{"type": "ParticleSystem"}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Label", "components": [{"type": "RectTransform", "sizeDelta": [800, 120]},
                                         {"type": "Text", "text": "LEVEL 12", "fontSize": 80}]},
        {"name": "Ring", "components": [{"type": "RectTransform", "anchoredPosition": [0, 300]},
                                        {"type": "Image", "sprite": "Ring", "fillAmount": 0.4}]}]})";
    const char* shapes[] = {"Box", "Capsule", "Sphere", "Cylinder"};
    // Shapes fill rows of 20, 1.5 apart. Shape 47 has column 7 and row 2, so x = -3.5 and z = -7;
    // 47 % 4 = 3 makes it a cylinder, and being odd it takes material A.
    for (int i = 0; i < n; ++i) {
        const float x = static_cast<float>(i % 20) * 1.5f - 14;
        const float z = static_cast<float>(i / 20) * 1.5f - 10;
        // Every tenth shape gets an outline, so n = 300 gives 30. Those indices are even, which
        // means the outlined ones are boxes and spheres in material B.
        objects += ",{\"name\": \"S\", \"position\": [" + std::to_string(x) + ", 0.5, " +
                   std::to_string(z) + "], \"scale\": [0.6, 0.5, 0.6], \"components\": [" +
                   "{\"type\": \"MeshRenderer\", \"shape\": \"" + shapes[i % 4] +
                   "\", \"materials\": [\"@materials/" + (i % 2 ? "A" : "B") + "\"]}" +
                   (i % 10 == 0 ? ",{\"type\": \"Outline\"}" : "") + "]}";
    }
    Write(root / "scenes/Bench.json",
          R"({"format": 1, "type": "Scene", "objects": [)" + objects + "]}");
    return root;
}

// Runs one case: range(0) is the number of shapes and range(1) the width in pixels. Set-up and
// warm-up happen before the state loop, so they are not timed.
void BM_RenderFrame(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int width = static_cast<int>(state.range(1));
    // Multiplying before dividing keeps the integer result exact: 540 * 16 / 9 = 960, and 1080
    // gives 1920.
    const int height = width * 16 / 9;
    engine::RegisterRenderTypes();
    engine::RegisterCameraTypes();
    engine::RegisterUiTypes();
    // Both are declared outside the try block so they outlive it, the window first because the
    // renderer's GL calls need its context.
    std::unique_ptr<engine::window::GlWindow> window;
    std::unique_ptr<engine::gfx::GlRenderer> renderer;
    try {
        engine::window::WindowOptions o;
        o.offscreen = true;
        o.resizable = false;
        o.width = width;
        o.height = height;
        window = engine::window::GlWindow::Open(o);
        renderer = std::make_unique<engine::gfx::GlRenderer>();
    } catch (const std::exception& e) {
        // A machine that cannot open a GL window gets this case reported as an error, and the
        // other benchmarks still run.
        state.SkipWithError(e.what());
        return;
    }
    engine::WorldConfig config;
    config.dataRoot = MakeScene(n).string();
    config.logToStderr = false;
    config.randomSeed = 1;
    config.sceneBuilder = engine::MakeSceneBuilder;
    {
        engine::World world(config);
        world.Service<engine::Screen>().SetSize(width, height);
        world.Service<engine::gfx::ParticleSimulation>();
        world.LoadSceneNow("Bench");
        unsigned char pixel[4];
        for (int i = 0; i < 120; ++i) {  // warm: particles reach their steady count
            world.Step();
            renderer->Render(world, width, height);
        }
        // Read after the warm-up, so allocations made while loading and while the particle count
        // grows are left out.
        const uint64_t before = bench::AllocationCount();
        uint64_t inRender = 0;
        // The total covers step, draw and readback; inRender adds up the draw alone. Without the
        // one-pixel readback, the loop could time little more than the queuing of GL commands.
        for (auto _ : state) {
            world.Step();
            const uint64_t r = bench::AllocationCount();
            renderer->Render(world, width, height);
            inRender += bench::AllocationCount() - r;
            glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);  // waits for the frame
        }
        // Dividing as doubles keeps fractions: 250 allocations over 100 frames show as 2.5.
        const auto perFrame = [&](uint64_t count) {
            return static_cast<double>(count) / static_cast<double>(state.iterations());
        };
        state.counters["allocs/frame"] = perFrame(bench::AllocationCount() - before);
        state.counters["allocs/draw"] = perFrame(inRender);
        // These two are read once after the loop and are not divided by the number of frames.
        state.counters["draws"] = renderer->stats().drawCalls;
        state.counters["particles"] = renderer->stats().particles;
    }
    renderer.reset();
}

// The case with 0 shapes gives the base cost of floor, sky, particles and UI. The two cases with
// 300 shapes differ only in size, 1080 x 1920 having four times the pixels of 540 x 960, which
// separates cost per pixel from cost per object. Real time is used because waiting for the GPU
// need not show up as CPU time.
BENCHMARK(BM_RenderFrame)
    ->Args({0, 540})
    ->Args({100, 540})
    ->Args({300, 540})
    ->Args({300, 1080})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
