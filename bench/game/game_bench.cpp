// The game's own cost, run the way the headless runner runs it: a steady-state frame of a
// typical shipped level and of the stress level kept beside this file (bench/game/data), start-up
// to the first simulated frame, building one level, and advancing the stored progress.
//
// Frames report heap allocations per frame, which should be zero once the level is running.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <epoxy/gl.h>
#include "app/autoplay.h"
#include "app/headless_runner.h"
#include "bench/alloc_counter.h"
#include "engine/analytics/analytics_sender.h"

#include <nlohmann/json.hpp>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/trace.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/data/asset_database.h"
#include "engine/data/scene_builder.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/renderer/gl_renderer.h"
#include "engine/ui/screen.h"
#include "engine/window/window.h"
#include "game/framework/controller_hub.h"
#include "game/gameplay/ghost/ghost_behaviour.h"
#include "game/gameplay/scene/level_behaviour.h"
#include "game/progress/level_controller.h"
#include "game/progress/save_manager.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kScreenW = 1080;
constexpr int kScreenH = 1920;

// A folder under the system's temporary folder, removed with the object.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag) {
        static int counter = 0;
        path_ =
            fs::temp_directory_path() / ("ghost-bench-" + tag + "-" + std::to_string(::getpid()) +
                                         "-" + std::to_string(++counter));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The shipped data with the benchmark's own level files laid over it, so the stress level can
// name the shipped materials and tweens.
const std::string& StressDataRoot() {
    static ScratchDir dir("data");
    static bool made = false;
    if (!made) {
        fs::copy(GHOST_DATA_DIR, dir.path(), fs::copy_options::recursive);
        fs::copy(GHOST_BENCH_DATA_DIR, dir.path(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        made = true;
    }
    static const std::string root = dir.path().string();
    return root;
}

// The shipped data as it was before the characters had models: every skinned model a capsule
// and no state playing a clip, so a level's frame can be measured both ways.
void ToCapsules(nlohmann::json& v) {
    if (v.is_object()) {
        if (v.value("type", "") == "SkinnedMeshRenderer" && v.contains("model")) {
            v = {{"type", "MeshRenderer"},
                 {"shape", "Capsule"},
                 {"materials", {"@materials/Civilian"}}};
            return;
        }
        for (const char* key : {"clip", "blendClip", "blendParameter", "events"}) v.erase(key);
    }
    if (v.is_object() || v.is_array())
        for (auto& item : v) ToCapsules(item);
}

const std::string& CapsuleDataRoot() {
    static ScratchDir dir("capsules");
    static bool made = false;
    if (!made) {
        fs::copy(GHOST_DATA_DIR, dir.path(), fs::copy_options::recursive);
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            if (entry.path().extension() != ".json") continue;
            std::ifstream in(entry.path());
            nlohmann::json doc = nlohmann::json::parse(in);
            in.close();
            ToCapsules(doc);
            std::ofstream(entry.path(), std::ios::trunc) << doc.dump();
        }
        made = true;
    }
    static const std::string root = dir.path().string();
    return root;
}

void WriteProgress(const fs::path& saveDir, int levelNo) {
    std::ofstream out(saveDir / "level.dat", std::ios::trunc);
    out << R"({"currentLevelIndex":)" << levelNo - 1 << R"(,"currentLevelNo":)" << levelNo
        << R"(,"levelIndicesToRepeat":[]})";
}

// One running game: the shipped start-up (loader, then "Game Scene"), as the headless runner
// makes it, with the trace kept out of memory.
class Game {
public:
    Game(const std::string& dataRoot, int levelNo) : save_("save") {
        RegisterRunnerTypes();
        if (levelNo > 1) WriteProgress(save_.path(), levelNo);
        engine::WorldConfig config;
        config.dataRoot = dataRoot;
        config.persistentRoot = save_.path().string();
        config.fixedDeltaTime = 1.0f / 60.0f;
        config.randomSeed = 1;
        config.logToStderr = false;
        config.sceneBuilder = engine::MakeSceneBuilder;
        app_ = std::make_unique<engine::Application>(config);
        world().trace().SetKeepInMemory(false);
        world().Service<engine::Screen>().SetSize(kScreenW, kScreenH);
        app_->Boot("Loader");
        // The loader's first frame loads the game scene, which builds the stored level.
        Frames(2);
    }

    engine::World& world() { return app_->world(); }
    BaseLevelController& levels() { return ControllerHub::Get<BaseLevelController>(); }
    void Frame() { app_->Frame(); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) app_->Frame();
    }

    // Puts `path` in place of the level on screen, through the controller's own switch.
    void SwitchTo(const std::string& path) {
        BaseLevelController& controller = levels();
        controller.allLevels = {&world().assets().Load<LevelContent>(path)};
        controller.GoToNextLevel();
        Frames(2);
    }

    engine::Vector3 GhostPosition() {
        GhostBehaviour* ghost = world().FindFirstComponent<GhostBehaviour>();
        return ghost ? ghost->transform().position() : engine::Vector3{};
    }

    // The finger goes down at one edge of the screen and drags to the other: full deflection,
    // so the ghost walks its tightest circle (about 8.6 m across at the shipped speed),
    // turning right (+1) or left (-1).
    void Press(int turn) {
        world().Service<engine::Input>().QueuePress({turn > 0 ? 2.0f : kScreenW - 2.0f, 500});
    }
    void Drag(int turn, int frame) {
        const float wobble = (frame % 2) ? 2.0f : 0.0f;
        const float x = turn > 0 ? kScreenW - 2.0f - wobble : 2.0f + wobble;
        world().Service<engine::Input>().QueueDrag({x, 500});
    }

private:
    ScratchDir save_;
    std::unique_ptr<engine::Application> app_;
};

// Steady-state frames of a level with the finger held and dragging every frame. The ghost
// walks a circle on the side `turn` away from the guards, so nothing ends the level.
void RunLevelFrames(benchmark::State& state, Game& game, int turn) {
    // Past the input lock and opening shot of level 2 and later (3 s), then the finger goes
    // down; the warm-up covers a whole circle and the first use of every pool.
    game.Frames(300);
    game.Press(turn);
    game.Frame();
    int frame = 0;
    for (; frame < 900; ++frame) {
        game.Drag(turn, frame);
        game.Frame();
    }
    const engine::Vector3 start = game.GhostPosition();
    double walked = 0;
    engine::Vector3 last = start;
    const uint64_t before = bench::AllocationCount();
    for (auto _ : state) {
        game.Drag(turn, frame++);
        game.Frame();
        state.PauseTiming();
        const engine::Vector3 now = game.GhostPosition();
        walked += (now - last).magnitude();
        last = now;
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["allocs/frame"] = static_cast<double>(bench::AllocationCount() - before) / n;
    state.counters["ghost_m/frame"] = walked / n;
    GhostBehaviour* ghost = game.world().FindFirstComponent<GhostBehaviour>();
    state.counters["caught"] = ghost && ghost->didFail ? 1 : 0;
}

void BM_StressFrame(benchmark::State& state) {
    Game game(StressDataRoot(), 1);
    game.SwitchTo("levels/Stress");
    RunLevelFrames(state, game, +1);
}
BENCHMARK(BM_StressFrame)->Unit(benchmark::kMicrosecond);

void BM_Level2Frame(benchmark::State& state) {
    Game game(GHOST_DATA_DIR, 2);
    if (game.levels().allLevels.size() < 2) {
        state.SkipWithError("the shipped data has no level 2 yet");
        return;
    }
    RunLevelFrames(state, game, -1);
}
BENCHMARK(BM_Level2Frame)->Unit(benchmark::kMicrosecond);

// The steady frame of the busiest levels: 20 (stepping stones, sighted agents with view cones),
// 17 (cover, watchers behind screens) and 6 (a bouncer), the ghost walking its circle.
void BM_LevelFrame(benchmark::State& state) {
    const int levelNo = static_cast<int>(state.range(0));
    Game game(GHOST_DATA_DIR, levelNo);
    if (game.levels().allLevels.size() < static_cast<size_t>(levelNo)) {
        state.SkipWithError("the shipped data has fewer levels");
        return;
    }
    RunLevelFrames(state, game, -1);
}
BENCHMARK(BM_LevelFrame)->Arg(6)->Arg(17)->Arg(20)->Unit(benchmark::kMicrosecond);

__attribute__((noinline)) void AllocBreak() {
    asm volatile("");
}

// A level played by the built-in player, standing still (arg 2 = 0) or driving (1), from the
// end of its opening shot until its outcome: the frames on the way count, the player's own
// look at the screen before each does not. GHOST_BENCH_ALLOC_LOG=1 lists the frames that
// allocate.
void BM_LevelPlayed(benchmark::State& state) {
    const int levelNo = static_cast<int>(state.range(0));
    const bool drive = state.range(1) != 0;
    Game game(GHOST_DATA_DIR, levelNo);
    AutoPlayer player(1.0f / 60.0f);
    uint64_t allocs = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        for (int frame = 0; frame < 60 * 40; ++frame) {
            if (drive) player.BeforeFrame(game.world());
            GhostBehaviour* ghost = game.world().FindFirstComponent<GhostBehaviour>();
            if (ghost == nullptr || ghost->LevelOver()) break;
            // GHOST_BENCH_ALLOC_BREAK=N calls AllocBreak before frame N: a place for a debugger
            // to stop and then break on malloc.
            if (const char* at = std::getenv("GHOST_BENCH_ALLOC_BREAK");
                at && std::atoi(at) == frame)
                AllocBreak();
            const uint64_t before = bench::ThreadAllocationCount();
            game.Frame();
            if (frame < 300) continue;
            const uint64_t n = bench::ThreadAllocationCount() - before;
            if (n > 0 && std::getenv("GHOST_BENCH_ALLOC_LOG"))
                std::fprintf(stderr, "level %d frame %d: %llu\n", levelNo, frame,
                             static_cast<unsigned long long>(n));
            allocs += n;
            ++frames;
        }
    }
    state.counters["allocs/frame"] = frames ? static_cast<double>(allocs) / frames : 0;
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_LevelPlayed)
    ->ArgsProduct({benchmark::CreateDenseRange(1, 20, 1), {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The same frame with capsules for people and no clips: the frame before models and posing.
void BM_Level2FrameCapsules(benchmark::State& state) {
    Game game(CapsuleDataRoot(), 2);
    RunLevelFrames(state, game, -1);
}
BENCHMARK(BM_Level2FrameCapsules)->Unit(benchmark::kMicrosecond);

// Level 12 drawn off-screen at 540 x 960 each frame: arg 1 with the skinned people, 0 with the
// capsules they replaced. Wall time, the GL work included (a pixel is read back).
void BM_RenderLevel12(benchmark::State& state) {
    std::unique_ptr<engine::window::GlWindow> window;
    std::unique_ptr<engine::gfx::GlRenderer> renderer;
    constexpr int kW = 540, kH = 960;
    try {
        engine::window::WindowOptions o;
        o.offscreen = true;
        o.resizable = false;
        o.width = kW;
        o.height = kH;
        window = engine::window::GlWindow::Open(o);
        renderer = std::make_unique<engine::gfx::GlRenderer>();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    {
        Game game(state.range(0) ? GHOST_DATA_DIR : CapsuleDataRoot(), 12);
        game.Frames(240);  // past the opening shot
        unsigned char pixel[4];
        for (auto _ : state) {
            game.Frame();
            renderer->Render(game.world(), kW, kH);
            glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        }
        state.counters["draws"] = renderer->stats().drawCalls;
        state.counters["triangles"] = renderer->stats().triangles;
    }
    renderer.reset();
}
BENCHMARK(BM_RenderLevel12)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A loopback port that takes connections and never answers: a request to it keeps the
// analytics sender's worker waiting for as long as its timeout.
class SilentCollector {
public:
    SilentCollector() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("no loopback socket");
        url_ = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/batches";
    }
    ~SilentCollector() { ::close(fd_); }
    const std::string& url() const { return url_; }

private:
    int fd_ = -1;
    std::string url_;
};

// Level 2's frame while every analytics service has a batch in flight: the frame's own
// allocations (its thread only) stay at zero and its time beside BM_Level2Frame's.
void BM_Level2FrameSending(benchmark::State& state) {
    SilentCollector collector;
    const std::vector<std::pair<const char*, std::string>> env = {
        {"GHOST_COLLECTOR_URL", collector.url()},
        {"GHOST_GAME_KEY", "bench"},
        {"GHOST_SECRET_KEY", "bench"},
        {"GHOST_ATTRIBUTION_TOKEN", "bench"},
        {"GHOST_SOCIAL_CLIENT_TOKEN", "bench"}};
    for (auto& [name, value] : env) ::setenv(name, value.c_str(), 1);
    {
        Game game(GHOST_DATA_DIR, 2);
        auto* sender = game.world().FindService<engine::AnalyticsSender>();
        if (!sender || !sender->sending()) {
            state.SkipWithError("the analytics sender did not start");
        } else {
            game.Frames(300);
            game.Press(-1);
            game.Frame();
            int frame = 0;
            for (; frame < 900; ++frame) {
                game.Drag(-1, frame);
                game.Frame();
            }
            const uint64_t before = bench::ThreadAllocationCount();
            for (auto _ : state) {
                game.Drag(-1, frame++);
                game.Frame();
            }
            state.counters["allocs/frame"] =
                static_cast<double>(bench::ThreadAllocationCount() - before) /
                static_cast<double>(state.iterations());
        }
    }
    for (auto& [name, value] : env) ::unsetenv(name);
}
BENCHMARK(BM_Level2FrameSending)->Unit(benchmark::kMicrosecond);

// Building one level from its template through the controller's switch (GoToNextLevel: the old
// root is marked for destruction, the level is copied, wired and announced), and the frame after
// it, which removes the old root and builds the new level's navigation mesh.
void BuildLevel(benchmark::State& state, Game& game) {
    for (auto _ : state) {
        game.levels().GoToNextLevel();
        game.Frame();
    }
}

void BM_BuildLevel2(benchmark::State& state) {
    Game game(GHOST_DATA_DIR, 2);
    if (game.levels().allLevels.size() < 2) {
        state.SkipWithError("the shipped data has no level 2 yet");
        return;
    }
    BuildLevel(state, game);
}
BENCHMARK(BM_BuildLevel2)->Unit(benchmark::kMillisecond);

void BM_BuildLevel1(benchmark::State& state) {
    Game game(GHOST_DATA_DIR, 1);
    BuildLevel(state, game);
}
BENCHMARK(BM_BuildLevel1)->Unit(benchmark::kMillisecond);

void BM_BuildStressLevel(benchmark::State& state) {
    Game game(StressDataRoot(), 1);
    game.SwitchTo("levels/Stress");
    BuildLevel(state, game);
}
BENCHMARK(BM_BuildStressLevel)->Unit(benchmark::kMillisecond);

// NextLevel with its writes of "level.dat" into a real save folder. Past the main list every
// advance takes the four-write path of the repeat list.
void BM_NextLevel(benchmark::State& state) {
    Game game(GHOST_DATA_DIR, 1);
    BaseLevelController& levels = game.levels();
    for (auto _ : state) levels.NextLevel();
    state.counters["level_no"] =
        static_cast<double>(ControllerHub::Get<GameSaveManager>().CurrentLevelNo());
}
BENCHMARK(BM_NextLevel)->Unit(benchmark::kMicrosecond);

// Start-up of the real executable: from posix_spawn to its exit after the first simulated frame
// of level 1 (frame 1 is the loader's, which loads the game scene and builds level 1; frame 2 is
// level 1's first), from a fresh save folder each time. The exit is inside the figure.
void BM_StartupProcess(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto save = std::make_unique<ScratchDir>("startup");
        fs::remove(save->path());  // fresh: the game makes its save folder itself
        const std::string saveDir = save->path().string();
        std::vector<std::string> args = {GHOSTGAME_PATH, "--headless", "--frames", "2",
                                         "--save-dir",   saveDir};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        state.ResumeTiming();
        pid_t pid = 0;
        if (::posix_spawn(&pid, GHOSTGAME_PATH, nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot spawn ghostgame");
            return;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        state.PauseTiming();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("ghostgame failed");
            return;
        }
        save.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same start-up through the runner's code in this process (no process creation, no dynamic
// loading; type registration is done once per process and so only in the first run).
void BM_StartupInProcess(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto save = std::make_unique<ScratchDir>("startup");
        fs::remove(save->path());
        HeadlessOptions options;
        options.dataRoot = GHOST_DATA_DIR;
        options.saveRoot = save->path().string();
        options.frames = 2;
        state.ResumeTiming();
        const int status = RunHeadless(options);
        state.PauseTiming();
        if (status != kExitOk) {
            state.SkipWithError("the headless run failed");
            return;
        }
        save.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

// The stress level's physics load alone, as the peer engine's project in bench/peer builds it:
// 1,000 trigger areas and 200 static boxes over an 80 x 80 square, and N bodies walking circles
// through them, one world frame each.
void BM_PeerScene(benchmark::State& state) {
    const int movers = static_cast<int>(state.range(0));
    engine::WorldConfig config;
    config.logToStderr = false;
    config.randomSeed = 1;
    engine::World world(config);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> coord(0, 80), inner(10, 70);
    for (int i = 0; i < 1000; ++i) {
        auto& go = world.CreateObject("area");
        go.transform().SetPosition({coord(rng), 1, coord(rng)});
        auto& sphere = go.AddComponent<engine::SphereCollider>();
        sphere.SetRadius(1);
        sphere.SetIsTrigger(true);
    }
    for (int i = 0; i < 200; ++i) {
        auto& go = world.CreateObject("static");
        go.transform().SetPosition({coord(rng), 1, coord(rng)});
        go.AddComponent<engine::BoxCollider>().SetSize({1, 2, 1});
    }
    std::vector<engine::Transform*> bodies;
    std::vector<engine::Vector3> centres;
    for (int i = 0; i < movers; ++i) {
        auto& go = world.CreateObject("mover");
        auto& capsule = go.AddComponent<engine::CapsuleCollider>();
        capsule.SetRadius(0.4f);
        capsule.SetHeight(1.8f);
        bodies.push_back(&go.transform());
        centres.push_back({inner(rng), 1, inner(rng)});
    }
    const bool still = state.range(1) != 0;  // the bodies stand where they were placed
    int frame = 0;
    auto step = [&] {
        ++frame;
        const float t = static_cast<float>(frame) / 60.0f;
        for (size_t i = 0; i < bodies.size() && (!still || frame == 1); ++i) {
            const float a = t * 0.5f + static_cast<float>(i);
            bodies[i]->SetPosition(centres[i] +
                                   engine::Vector3{std::cos(a) * 8.0f, 0, std::sin(a) * 8.0f});
        }
        world.Step();
    };
    for (int i = 0; i < 60; ++i) step();
    const uint64_t before = bench::AllocationCount();
    for (auto _ : state) step();
    state.counters["allocs/frame"] = static_cast<double>(bench::AllocationCount() - before) /
                                     static_cast<double>(state.iterations());
}
// Wall time, as the peer engine's frame is timed.
BENCHMARK(BM_PeerScene)
    ->Args({10, 0})
    ->Args({100, 0})
    ->Args({100, 1})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
