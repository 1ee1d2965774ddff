#include "app/window_front_end.h"

#include "app/command_line.h"
#include "app/frame_time_log.h"
#include "app/startup_steps.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <thread>

#include "engine/camera/camera_types.h"
#include "engine/core/application.h"
#include "engine/core/error.h"
#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/haptics/haptics.h"
#include "engine/platform/folder_lock.h"
#include "engine/render/render_types.h"
#include "engine/renderer/gl_renderer.h"
#include "engine/renderer/particles.h"
#include "engine/renderer/program_cache.h"
#include "engine/ui/screen.h"
#include "engine/ui/ui_elements.h"
#include "engine/ui/ui_types.h"
#include "engine/window/frame_pacer.h"
#include "engine/window/input_feed.h"
#include "engine/window/sdl_audio.h"
#include "engine/window/sdl_haptics.h"
#include "engine/window/window.h"
#include "game/game_types.h"

namespace {

using engine::gfx::GlRenderer;
using engine::window::GlWindow;

void RegisterDrawnTypes() {
    RegisterGameTypes();
    engine::RegisterRenderTypes();
    engine::RegisterCameraTypes();
    engine::RegisterUiTypes();
}

// One line across the foot of the screen (clear of the buttons at the top) while the progress is
// not on disk; the save is tried again once a second meanwhile.
class UnsavedNotice {
public:
    void AfterFrame(engine::World& world) {
        const double now = world.time().unscaledTime;
        if (now < nextCheck_) return;
        nextCheck_ = now + 1.0;
        const bool unsaved = UnsavedProgress(world).has_value();
        engine::GameObject* shown = notice_.get();
        if (unsaved && !shown) shown = &Create(world);
        if (shown && shown->activeSelf() != unsaved) shown->SetActive(unsaved);
    }

private:
    engine::GameObject& Create(engine::World& world) {
        engine::GameObject& root = world.CreateObject("Unsaved Progress Notice");
        auto& canvas = root.AddComponent<engine::Canvas>();
        canvas.sortingOrder = 1000;
        canvas.matchWidthOrHeight = 0;
        engine::GameObject& band = world.CreateObject("Notice Band", &root.transform());
        auto& bandRect = band.AddComponent<engine::RectTransform>();
        bandRect.SetAnchorMin({0, 0});
        bandRect.SetAnchorMax({1, 0});
        bandRect.SetPivot({0.5f, 0});
        bandRect.SetSizeDelta({0, 64});
        auto& shade = band.AddComponent<engine::Image>();
        shade.SetColor({0.55f, 0.05f, 0.05f, 0.85f});
        shade.SetRaycastTarget(false);
        engine::GameObject& line = world.CreateObject("Notice Text", &band.transform());
        auto& lineRect = line.AddComponent<engine::RectTransform>();
        lineRect.SetAnchorMin({0, 0});
        lineRect.SetAnchorMax({1, 1});
        lineRect.SetSizeDelta({-24, 0});
        auto& text = line.AddComponent<engine::Text>();
        text.SetText("Progress not saved: the save folder cannot be written");
        text.SetFontSize(34);
        text.SetRaycastTarget(false);
        notice_ = &root;
        return root;
    }

    engine::Handle<engine::GameObject> notice_;
    double nextCheck_ = 0;
};

// Renders the world at the requested times and writes the pictures; with a frame log, renders
// every frame and logs its time. The frames just before a picture are drawn too, so what fades
// from frame to frame (see-through props, clear_sight.h) stands in the picture as in a window.
class ScreenshotTaker {
public:
    ScreenshotTaker(std::vector<ScreenshotRequest> requests, int width, int height,
                    const std::string& frameTimesPath)
        : requests_(std::move(requests)), width_(width), height_(height) {
        engine::window::WindowOptions o;
        o.offscreen = true;
        o.resizable = false;
        o.width = width;
        o.height = height;
        window_ = GlWindow::Open(o);
        renderer_ =
            std::make_unique<GlRenderer>(std::string(), engine::gfx::DefaultProgramCacheFolder());
        if (!frameTimesPath.empty()) log_ = std::make_unique<FrameTimeLog>(frameTimesPath);
    }

    // The screen keeps the run's size (--screen), so scripted positions mean the same with or
    // without pictures; the renderer maps it onto the picture.
    void Prepare(engine::World& world) {
        world.Service<engine::gfx::ParticleSimulation>();
        if (log_) log_->Start();
    }

    // After a frame: renders and logs it when a log is kept, then takes every picture whose
    // time has come.
    void AfterFrame(engine::World& world) {
        bool drawn = false;
        if (log_) {
            renderer_->Render(world, width_, height_);
            renderer_->Finish();
            log_->EndFrame(renderer_->stats());
            drawn = true;
        }
        const double now = world.time().unscaledTime;
        const double half = world.config().fixedDeltaTime * 0.5;
        constexpr double kLeadIn = 0.3;  // seconds: longer than any fade
        if (!drawn && next_ < requests_.size() && now + half + kLeadIn >= requests_[next_].at) {
            renderer_->Render(world, width_, height_);
            drawn = true;
        }
        while (next_ < requests_.size() && now + half >= requests_[next_].at) {
            const ScreenshotRequest& r = requests_[next_++];
            if (!drawn) renderer_->Render(world, width_, height_);
            drawn = true;
            renderer_->ReadPixels(width_, height_, pixels_);
            engine::gfx::WritePng(r.path, width_, height_, pixels_);
            std::printf("screenshot %s at %.2f s (frame %llu)\n", r.path.c_str(), now,
                        static_cast<unsigned long long>(world.time().frameCount));
            world.trace().Emit("screenshot", {{"path", r.path}, {"time", now}});
        }
    }
    bool done() const { return next_ >= requests_.size(); }
    size_t missing() const { return requests_.size() - next_; }

private:
    std::vector<ScreenshotRequest> requests_;
    size_t next_ = 0;
    int width_, height_;
    std::unique_ptr<GlWindow> window_;
    std::unique_ptr<GlRenderer> renderer_;
    std::unique_ptr<FrameTimeLog> log_;
    std::vector<uint8_t> pixels_;
};

// One line on standard output as the first frame is shown, for start-up timing from outside,
// and one with the time of each step before it.
void ReportFirstFrame(StartupSteps& steps, const StartupSteps& worldSteps,
                      const GlRenderer& renderer) {
    steps.Mark("first drawing");
    std::printf("first frame shown %.1f ms after main\n", steps.totalMs());
    std::printf("start-up steps (ms): %s\n", steps.Summary().c_str());
    std::printf("start-up steps of the world's thread (ms): %s\n", worldSteps.Summary().c_str());
    const engine::gfx::ProgramCacheStats& programs = renderer.programCacheStats();
    std::printf("program cache: %d loaded, %d written, %d rejected\n", programs.loaded,
                programs.written, programs.rejected);
    std::fflush(stdout);
}

// The game's world made, its level data read whole and its first frame stepped on a thread of
// its own while the window and its GL context open on this one: neither needs the other before
// the first frame is drawn, and the check reads in the game's own world, so nothing it loaded
// is read again. The world is laid out for the window's requested size meanwhile.
class WorldReader {
public:
    WorldReader(const HeadlessOptions& options, int width, int height,
                std::chrono::steady_clock::time_point start)
        : steps_(start),
          thread_([this, options, width, height] { Read(options, width, height); }) {}
    ~WorldReader() { Abandon(); }
    WorldReader(const WorldReader&) = delete;
    WorldReader& operator=(const WorldReader&) = delete;

    // Waits for the reading. Null when the data has faults (each reported on standard error);
    // rethrows what the reading threw.
    std::unique_ptr<engine::Application> Finish() {
        thread_.join();
        if (failure_) std::rethrow_exception(failure_);
        if (ReportDataFaults(faults_)) app_.reset();
        return std::move(app_);
    }
    // Waits for the reading and throws the world away.
    void Abandon() {
        if (thread_.joinable()) thread_.join();
        app_.reset();
    }
    // Its steps, once finished.
    const StartupSteps& steps() const { return steps_; }

private:
    void Read(const HeadlessOptions& options, int width, int height) {
        try {
            app_ = std::make_unique<engine::Application>(MakeWorldConfig(options));
            engine::World& world = app_->world();
            engine::Trace& trace = world.trace();
            trace.SetKeepInMemory(false);
            if (!options.tracePath.empty()) trace.OpenFile(options.tracePath);
            steps_.Mark("world");
            faults_ = CheckLevelData(world);
            steps_.Mark("data check");
            if (!faults_.empty()) return;
            world.Service<engine::Screen>().SetSize(width, height);
            world.Service<engine::gfx::ParticleSimulation>();
            world.Service<engine::Audio>();
            app_->Boot(options.scene);
            app_->Frame(1.0f / 60.0f);
            steps_.Mark("first step");
        } catch (...) {
            failure_ = std::current_exception();
        }
    }

    std::unique_ptr<engine::Application> app_;
    std::vector<std::string> faults_;
    std::exception_ptr failure_;
    StartupSteps steps_;
    std::thread thread_;  // last: starts once the rest is in place
};

// The vibration motor and the sound output.
void OpenDevices(engine::World& world) {
    if (auto device = engine::window::OpenSdlHapticDevice()) {
        engine::Log::Info("haptics on " + std::string(device->name()));
        world.Service<engine::Haptics>().SetDevice(std::move(device));
    }
    engine::Audio& audio = world.Service<engine::Audio>();
    audio.SetDevice(engine::window::OpenSdlAudioDevice(audio));
}

int RunFallback(HeadlessOptions options) {
    // With no finger to play, the built-in player shows the game.
    if (!options.autoplay && options.inputPath.empty()) UseBuiltInPlayer(options);
    const std::string folder = "ghostgame-screenshots";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::vector<ScreenshotRequest> shots;
    for (double t : {1.0, 3.0, 6.0, 9.0}) {
        char name[64];
        std::snprintf(name, sizeof name, "/at-%04.1fs.png", t);
        shots.push_back({folder + name, t});
    }
    ScreenshotOptions size;
    size.width = 540;  // a phone's screen at half size
    size.FitTo(options.screenWidth, options.screenHeight);
    return RunHeadlessWithScreenshots(options, std::move(shots), size.width, size.height, {});
}

}  // namespace

int RunHeadlessWithScreenshots(HeadlessOptions options, std::vector<ScreenshotRequest> requests,
                               int width, int height, const std::string& frameTimesPath) {
    RegisterDrawnTypes();
    // Long enough to reach the last picture.
    double last = 0;
    for (const ScreenshotRequest& r : requests) last = std::max(last, r.at);
    const auto needed = static_cast<uint64_t>(std::ceil(last / options.frameTime)) + 1;
    options.frames = std::max(options.frames, needed);
    std::unique_ptr<ScreenshotTaker> taker;
    try {
        taker =
            std::make_unique<ScreenshotTaker>(std::move(requests), width, height, frameTimesPath);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot render off-screen: %s\n", e.what());
        return 1;
    }
    // Chained, so the built-in player or a script installed before still drives the run.
    auto previousBoot = options.beforeBoot;
    auto previousFrame = options.afterFrame;
    UnsavedNotice notice;
    options.beforeBoot = [&, previousBoot](engine::Application& app) {
        if (previousBoot) previousBoot(app);
        taker->Prepare(app.world());
    };
    options.afterFrame = [&, previousFrame](engine::World& world) {
        notice.AfterFrame(world);
        taker->AfterFrame(world);
        return previousFrame ? previousFrame(world) : true;
    };
    const int status = RunHeadless(options);
    if (status == 0 && !taker->done()) {
        std::fprintf(stderr, "error: the run ended before %zu picture(s) were taken\n",
                     taker->missing());
        return 1;
    }
    return status;
}

int RunWindowed(const HeadlessOptions& options, const WindowRunOptions& run) {
    StartupSteps steps(std::chrono::steady_clock::now());
    if (!engine::window::DisplayNamed()) {
        std::printf(
            "no display (DISPLAY and WAYLAND_DISPLAY are unset): running headless, "
            "pictures in ghostgame-screenshots/\n");
        return RunFallback(options);
    }
    std::unique_ptr<engine::FolderLock> claim;
    try {
        claim = ClaimSaveFolder(options.saveRoot);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "ghostgame: %s\n", e.what());
        return kExitBadSetup;
    }
    RegisterDrawnTypes();
    engine::window::PrepareWindowEnvironment();  // before the world's thread starts
    const engine::window::WindowOptions requested;
    WorldReader reader(options, requested.width, requested.height, steps.start());
    std::unique_ptr<GlWindow> window;
    std::unique_ptr<GlRenderer> renderer;
    std::unique_ptr<FrameTimeLog> log;
    try {
        engine::window::WindowOptions o;
        o.vsync = run.vsync;
        window = GlWindow::Open(o);
        steps.Mark("window");
        renderer =
            std::make_unique<GlRenderer>(std::string(), engine::gfx::DefaultProgramCacheFolder());
        steps.Mark("renderer");
        if (!run.frameTimesPath.empty()) log = std::make_unique<FrameTimeLog>(run.frameTimesPath);
    } catch (const std::exception& e) {
        renderer.reset();
        window.reset();
        reader.Abandon();
        claim.reset();
        std::printf(
            "no usable display (%s): running headless, pictures in "
            "ghostgame-screenshots/\n",
            e.what());
        return RunFallback(options);
    }

    try {
        std::unique_ptr<engine::Application> game = reader.Finish();
        steps.Mark("world");
        if (!game) return kExitBadSetup;
        engine::Application& app = *game;
        engine::World& world = app.world();
        engine::Trace& trace = world.trace();
        world.Service<engine::Screen>().SetSize(window->pixelWidth(), window->pixelHeight());

        engine::window::SdlInputFeed feed;
        UnsavedNotice notice;
        engine::window::FramePacer pacer(60, 0.1f, run.vsync && !window->vsync());
        uint64_t frames = 1;  // the reader stepped the first
        if (log) log->Start();
        for (bool first = true; feed.Pump(world, *window) && !app.quitRequested(); first = false) {
            if (!first) {
                app.Frame(pacer.Next());
                ++frames;
            }
            notice.AfterFrame(world);
            renderer->Render(world, window->pixelWidth(), window->pixelHeight());
            window->Swap();
            if (log) {
                renderer->Finish();
                log->EndFrame(renderer->stats());
                if (first) ReportFirstFrame(steps, reader.steps(), *renderer);
            }
            // Opened once a frame is shown: sounds started before begin a few milliseconds late.
            if (first) OpenDevices(world);
            if (run.maxFrames > 0 && frames >= run.maxFrames) break;
        }
        trace.Emit("end", {{"frames", frames}});
        renderer.reset();  // before its context goes
        game.reset();      // before the save folder is let go
        return 0;
    } catch (const engine::DataError& e) {
        std::fprintf(stderr, "bad level data: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}
