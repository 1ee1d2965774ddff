// Frames of shipped levels drawn off-screen at 540x960 on whatever GL the machine has (Mesa's
// software renderer here), side by side: level 12 as it was before the levels became places
// (a flat plate, kept in data/ beside this file) and the largest shipped level with its walls,
// props, shadows and fog. Time per frame is world step + draw + waiting for the GPU; the
// counters main_ms and gl_thread_ms split its CPU time between the bench's thread (the world's
// step, the draw calls, the software GL's vertex work) and the software GL's own threads.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

#include "app/headless_runner.h"
#include "bench/alloc_counter.h"
#include "engine/core/world.h"
#include "engine/data/scene_builder.h"
#include "engine/renderer/gl_renderer.h"
#include "engine/renderer/particles.h"
#include "engine/ui/screen.h"
#include "engine/window/window.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 540, kHeight = 960;
// The names of Mesa's software renderer's own threads (pixels, and with more than one thread
// its share of the vertices); the rest of the frame runs on the bench's thread.
constexpr const char* kSoftwareGlThreads = "llvmpipe";

std::string ReadText(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int CountOf(const std::string& text, const std::string& word) {
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// The main level whose template draws the most shapes: (list index, template name).
std::pair<int, std::string> LargestLevel() {
    std::pair<int, std::string> best{0, ""};
    int most = -1;
    for (int i = 0;; ++i) {
        const std::string name = (i < 9 ? "Level0" : "Level") + std::to_string(i + 1);
        const fs::path p = fs::path(GHOST_DATA_DIR) / "templates/levels" / (name + ".json");
        if (!fs::exists(p)) break;
        const int shapes = CountOf(ReadText(p), "MeshRenderer");
        if (shapes > most) most = shapes, best = {i, name};
    }
    return best;
}

// A folder of this run's own under the temporary folder, so two benches at once do not share it.
fs::path RunFolder(const std::string& name) {
    return fs::temp_directory_path() / (name + "-" + std::to_string(getpid()));
}

// A copy of the shipped data, with level 12's template swapped for the one of before when asked.
fs::path DataCopy(bool before) {
    const fs::path root = RunFolder(before ? "ghost-level-bench-before" : "ghost-level-bench");
    fs::remove_all(root);
    fs::copy(GHOST_DATA_DIR, root, fs::copy_options::recursive);
    if (before)
        fs::copy_file(fs::path(GHOST_BENCH_DATA_DIR) / "Level12Before.json",
                      root / "templates/levels/Level12.json", fs::copy_options::overwrite_existing);
    return root;
}

// Nanoseconds run so far by this process's threads whose names start with `prefix`, and by
// the others: under a loaded machine these split a frame's cost more steadily than its time.
std::pair<double, double> ThreadRunTime(const std::string& prefix) {
    double named = 0, rest = 0;
    for (const auto& t : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(t.path() / "comm"), sched(t.path() / "schedstat");
        std::string name;
        double ns = 0;
        std::getline(comm, name);
        sched >> ns;
        (name.rfind(prefix, 0) == 0 ? named : rest) += ns;
    }
    return {named, rest};
}

void RunLevel(benchmark::State& state, bool before) {
    std::unique_ptr<engine::window::GlWindow> window;
    std::unique_ptr<engine::gfx::GlRenderer> renderer;
    try {
        engine::window::WindowOptions o;
        o.offscreen = true;
        o.resizable = false;
        o.width = kWidth;
        o.height = kHeight;
        window = engine::window::GlWindow::Open(o);
        renderer = std::make_unique<engine::gfx::GlRenderer>();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    RegisterRunnerTypes();
    const auto [index, name] = before ? std::pair<int, std::string>{11, "Level12"} : LargestLevel();
    const fs::path save = RunFolder("ghost-level-bench-save");
    fs::remove_all(save);
    fs::create_directories(save);
    std::ofstream(save / "level.dat")
        << "{\"currentLevelIndex\":" << index << ",\"currentLevelNo\":" << index + 1
        << ",\"levelIndicesToRepeat\":[]}";
    engine::WorldConfig config;
    config.sceneBuilder = engine::MakeSceneBuilder;
    const fs::path data = DataCopy(before);
    config.dataRoot = data.string();
    config.persistentRoot = save.string();
    config.logToStderr = false;
    config.randomSeed = 1;
    config.fixedDeltaTime = 1.0f / 60.0f;
    {
        engine::World world(config);
        world.Service<engine::Screen>().SetSize(kWidth, kHeight);
        world.Service<engine::gfx::ParticleSimulation>();
        world.LoadSceneNow("Game Scene");
        unsigned char pixel[4];
        for (int i = 0; i < 240; ++i) {  // past the opening shot, on the ghost camera
            world.Step();
            renderer->Render(world, kWidth, kHeight);
        }
        glFinish();  // the warm-up's queued frames are drawn before the clock starts
        uint64_t drawAllocations = 0, frames = 0;
        const auto startRun = ThreadRunTime(kSoftwareGlThreads);
        for (auto _ : state) {
            world.Step();
            const uint64_t before = bench::ThreadAllocationCount();
            renderer->Render(world, kWidth, kHeight);
            drawAllocations += bench::ThreadAllocationCount() - before;
            ++frames;
            glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);  // waits for the frame
        }
        const auto endRun = ThreadRunTime(kSoftwareGlThreads);
        const double perFrame = frames ? 1e6 * static_cast<double>(frames) : 1;
        state.counters["gl_thread_ms"] = (endRun.first - startRun.first) / perFrame;
        state.counters["main_ms"] = (endRun.second - startRun.second) / perFrame;
        state.counters["allocs/draw"] =
            frames ? static_cast<double>(drawAllocations) / static_cast<double>(frames) : 0;
        const engine::gfx::SceneSnapshot& scene = renderer->lastScene();
        state.counters["draws"] = renderer->stats().drawCalls;
        state.counters["culled"] = renderer->stats().culled;
        state.counters["triangles"] = renderer->stats().triangles;
        state.counters["skinned"] = static_cast<double>(scene.skinned.size());
        state.counters["shapes"] = static_cast<double>(scene.shapes.size());
        state.counters["batches"] =
            scene.staticBatches ? static_cast<double>(scene.staticBatches->size()) : 0;
        state.counters["moved"] = renderer->staticBatcher().moved();
        state.SetLabel(before ? "level 12 before" : "largest level now: " + name);
    }
    renderer.reset();
    fs::remove_all(data);
    fs::remove_all(save);
}

void BM_Level12FrameBefore(benchmark::State& state) {
    RunLevel(state, true);
}
void BM_LargestLevelFrame(benchmark::State& state) {
    RunLevel(state, false);
}

BENCHMARK(BM_Level12FrameBefore)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_LargestLevelFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
