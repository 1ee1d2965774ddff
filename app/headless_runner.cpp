#include "app/headless_runner.h"

#include "app/input_recorder.h"

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "engine/analytics/analytics_sender.h"
#include "engine/analytics/analytics_types.h"
#include "engine/analytics/social_app_events.h"
#include "engine/animation/animation_types.h"
#include "engine/audio/audio_types.h"
#include "engine/camera/camera_types.h"
#include "engine/camera/cameras.h"
#include "engine/core/application.h"
#include "engine/core/error.h"
#include "engine/core/game_object.h"
#include "engine/core/trace.h"
#include "engine/core/world.h"
#include "engine/data/asset_database.h"
#include "engine/data/data_check.h"
#include "engine/data/scene_builder.h"
#include "engine/haptics/haptics_types.h"
#include "engine/input/input.h"
#include "engine/input/input_script.h"
#include "engine/input/input_types.h"
#include "engine/navigation/nav_mesh_agent.h"
#include "engine/navigation/navigation_types.h"
#include "engine/physics/physics_types.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/folder_lock.h"
#include "engine/render/render_types.h"
#include "engine/ui/screen.h"
#include "engine/ui/ui_types.h"
#include "game/events/game_event.h"
#include "game/events/typed_events.h"
#include "game/framework/controller_hub.h"
#include "game/game_types.h"
#include "game/gameplay/ghost/ghost_behaviour.h"
#include "game/gameplay/ghost/possesable_behaviour.h"
#include "game/progress/level_controller.h"
#include "game/progress/save_manager.h"

namespace fs = std::filesystem;
using Json = engine::Trace::Json;

namespace {

constexpr const char* kSaveFile = "level.dat";
// Work done beside the data check: on a thread of its own where there are threads, else when
// its result is asked for.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr std::launch kBesideLaunch = std::launch::deferred;
#else
constexpr std::launch kBesideLaunch = std::launch::async;
#endif
// After the last counted outcome the run goes on this long, so the responses to it (panels,
// haptic patterns, the saved progress) are part of the run.
constexpr double kSecondsAfterLastOutcome = 3.0;

// SIGTERM and SIGINT while a run lasts: the frame under way finishes, then the run ends as it
// would at its last frame (the save retried, the `end` record, the trace flushed), with the
// status of a process stopped by that signal. A second signal kills at once.
volatile std::sig_atomic_t gStopSignal = 0;

extern "C" void OnStopSignal(int signal) {
    gStopSignal = signal;
}

class StopSignals {
public:
    StopSignals() {
        gStopSignal = 0;
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        ::sigaction(SIGTERM, &action, &previousTerm_);
        ::sigaction(SIGINT, &action, &previousInt_);
    }
    ~StopSignals() {
        ::sigaction(SIGTERM, &previousTerm_, nullptr);
        ::sigaction(SIGINT, &previousInt_, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    static int received() { return gStopSignal; }

private:
    struct sigaction previousTerm_ {};
    struct sigaction previousInt_ {};
};

// A failure of the run's set-up: bad arguments, data, save folder or script (exit status 2).
class SetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the trace goes: a file, standard output, or nowhere.
class TraceSink {
public:
    explicit TraceSink(const std::string& path) {
        if (path.empty()) return;
        if (path == "-") {
            out_ = &std::cout;
            return;
        }
        file_ = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc);
        if (!*file_) throw SetupError("cannot open the trace file '" + path + "' for writing");
        out_ = file_.get();
    }
    void Write(const Json& record) {
        if (!out_) return;
        *out_ << record.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    }
    void Flush() {
        if (out_) out_->flush();
    }

private:
    std::unique_ptr<std::ofstream> file_;
    std::ostream* out_ = nullptr;
};

// Adds the game's own kinds to the engine's trace and writes every record to the sink: events
// raised (through a listener on each event asset of data/events, added before the first scene
// so the start-up raises are seen too), levels built, the live camera, and the text of every
// save. Records are taken from the engine's trace after each frame, so memory stays flat.
class GameTracer {
public:
    GameTracer(engine::World& world, TraceSink& sink) : world_(world), sink_(sink) {
        world_.trace().SetKeepInMemory(true);
    }
    ~GameTracer() {
        for (auto& s : subscriptions_) s->unsubscribe();
    }
    GameTracer(const GameTracer&) = delete;
    GameTracer& operator=(const GameTracer&) = delete;

    void SubscribeEvents() {
        const fs::path folder = fs::path(world_.assets().dataRoot()) / "events";
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) return;
        std::vector<std::string> paths;
        for (const auto& entry : fs::directory_iterator(folder, ec))
            if (entry.is_regular_file() && entry.path().extension() == ".json")
                paths.push_back("events/" + entry.path().stem().string());
        std::sort(paths.begin(), paths.end());
        for (const std::string& path : paths) {
            engine::Asset* asset = nullptr;
            try {
                asset = &world_.assets().LoadAny(path);
            } catch (const engine::Error&) {
                // The scene that uses a broken event reports it with its full context.
                continue;
            }
            Subscribe(*asset);
        }
    }

    // Called after every frame (and once after the first scene loaded). Returns the message of
    // a scene load that failed during the frame, or nothing.
    std::optional<std::string> AfterFrame() {
        PollGhost();
        EmitAgentPositions();
        PollCamera();
        if (raisedThisFrame_ || !saveSeen_) PollSave();
        raisedThisFrame_ = false;
        std::optional<std::string> failedLoad;
        for (Json record : world_.trace().records()) {
            const std::string kind = record.value("kind", "");
            if (kind == "analytics" && record.contains("parameters") && !record.contains("params"))
                record["params"] = record["parameters"];
            if (kind == "log" && record.value("level", "") == "error" && !failedLoad) {
                const std::string text = record.value("text", "");
                if (text.rfind("loading scene '", 0) == 0) failedLoad = text;
            }
            if (kind == "outcome") ++outcomes_;
            sink_.Write(record);
        }
        world_.trace().Clear();
        return failedLoad;
    }

    int outcomes() const { return outcomes_; }

private:
    struct Subscription {
        GameTracer* tracer = nullptr;
        std::string name;
        std::function<void()> unsubscribe;
    };

    template <class E, class Data>
    bool TrySubscribeTyped(engine::Asset& asset, Subscription& s) {
        auto* event = dynamic_cast<E*>(&asset);
        if (!event) return false;
        typename E::Action action{&s, [](void* t, const Data&) {
                                      auto& sub = *static_cast<Subscription*>(t);
                                      sub.tracer->Raised(sub);
                                  }};
        event->AddListener(action);
        s.unsubscribe = [event, action] { event->RemoveListener(action); };
        return true;
    }

    void Subscribe(engine::Asset& asset) {
        auto s = std::make_unique<Subscription>();
        s->tracer = this;
        s->name = asset.name();
        if (auto* plain = dynamic_cast<GameEvent*>(&asset)) {
            GameEvent::Action action{s.get(), [](void* t) {
                                         auto& sub = *static_cast<Subscription*>(t);
                                         sub.tracer->Raised(sub);
                                     }};
            plain->AddListener(action);
            s->unsubscribe = [plain, action] { plain->RemoveListener(action); };
        } else if (!TrySubscribeTyped<LevelCreatedGameEvent, LevelCreatedData>(asset, *s) &&
                   !TrySubscribeTyped<LevelCompletedGameEvent, LevelCompletedData>(asset, *s) &&
                   !TrySubscribeTyped<LevelFailedGameEvent, LevelFailedData>(asset, *s) &&
                   !TrySubscribeTyped<GhostBustedGameEvent, GhostBustedData>(asset, *s) &&
                   !TrySubscribeTyped<CorrectPersonPossesedGameEvent, CorrectPersonPossesedData>(
                       asset, *s)) {
            return;
        }
        if (dynamic_cast<LevelCreatedGameEvent*>(&asset)) levelCreatedName_ = s->name;
        subscriptions_.push_back(std::move(s));
    }

    void Raised(const Subscription& s) {
        raisedThisFrame_ = true;
        world_.trace().Emit("event", {{"name", s.name}});
        if (s.name == levelCreatedName_) EmitLevel();
    }

    // The level just built, as the level controller and the save store name it.
    void EmitLevel() {
        Json fields = Json::object();
        try {
            const GameSaveManager& save = ControllerHub::Get<GameSaveManager>();
            fields["no"] = save.CurrentLevelNo();
            fields["index"] = save.CurrentLevelIndex();
            const BaseLevelController& levels = ControllerHub::Get<BaseLevelController>();
            const LevelContent* content = levels.currentLevelContent.get();
            fields["template"] = content ? content->levelTemplate.path() : "";
        } catch (const engine::Error& e) {
            fields["error"] = e.what();
        }
        world_.trace().Emit("level", std::move(fields));
    }

    // Possessions and the four outcomes, as the ghost's state shows them at the end of a frame.
    void PollGhost() {
        GhostBehaviour* ghost = ghost_.get();
        if (!ghost) {
            ghost = world_.FindFirstComponent<GhostBehaviour>();
            if (!ghost) return;
            ghost_ = engine::Handle<GhostBehaviour>(ghost);
            rider_ = {};
            doorReached_ = ghost->doorReached;
            caught_ = ghost->didFail;
        }
        PossesableBehaviour* person = ghost->possesedOne.get();
        engine::Handle<PossesableBehaviour> now(person);
        if (now != rider_) {
            rider_ = now;
            if (person)
                world_.trace().Emit("possession", {{"person", person->gameObject().name()},
                                                   {"correct", person->isCorrectPerson}});
        }
        if (ghost->doorReached && !doorReached_) {
            doorReached_ = true;
            const char* outcome = "Door refused";
            if (person && person->isCorrectPerson) {
                // Passing the door raises the success camera at once; the speaker moves none.
                const engine::VirtualCamera* success = ghost->successVCam.get();
                outcome = success && success->priority() >= 11 ? "Door passed" : "Speaker down";
            }
            world_.trace().Emit("outcome", {{"name", outcome}});
        }
        if (ghost->didFail && !caught_) {
            caught_ = true;
            world_.trace().Emit("outcome", {{"name", "Caught"}});
        }
        EmitGhostPosition(*ghost);
    }

    // Where the navigation agents walk, once a second of game time, in the scene's order.
    void EmitAgentPositions() {
        const double now = world_.time().time;
        if (now < nextAgentRecord_) return;
        nextAgentRecord_ = std::floor(now) + 1.0;
        agents_.clear();
        world_.FindComponents(agents_);
        Json list = Json::array();
        for (const engine::NavMeshAgent* a : agents_) {
            if (!a->isActiveAndEnabled()) continue;
            const engine::Vector3 p = a->transform().position();
            list.push_back({{"name", a->gameObject().name()}, {"position", {p.x, p.y, p.z}}});
        }
        if (!list.empty()) world_.trace().Emit("agents", {{"agents", std::move(list)}});
    }

    // Where the player went, once a second of game time: the body ridden, else the ghost.
    void EmitGhostPosition(GhostBehaviour& ghost) {
        const double now = world_.time().time;
        if (now < nextGhostRecord_) return;
        nextGhostRecord_ = std::floor(now) + 1.0;
        const engine::Transform* body = ghost.movementSource.get();
        const engine::Vector3 p = (body ? *body : ghost.transform()).position();
        world_.trace().Emit("ghost", {{"position", {p.x, p.y, p.z}}});
    }

    void PollCamera() {
        engine::CameraDirector* director = director_.get();
        if (!director) {
            director = world_.FindFirstComponent<engine::CameraDirector>();
            if (!director) return;
            director_ = engine::Handle<engine::CameraDirector>(director);
        }
        engine::VirtualCamera* live = director->liveCamera();
        engine::Handle<engine::VirtualCamera> now(live);
        if (now == liveCamera_) return;
        liveCamera_ = now;
        if (live) world_.trace().Emit("camera", {{"name", live->gameObject().name()}});
    }

    void PollSave() {
        const engine::DataFolder& files = world_.files();
        if (!files.Exists(kSaveFile)) return;
        std::string text;
        try {
            text = files.ReadText(kSaveFile);
        } catch (const engine::Error&) {
            return;
        }
        saveSeen_ = true;
        if (text == lastSave_) return;
        lastSave_ = text;
        world_.trace().Emit("save", {{"text", text}});
    }

    engine::World& world_;
    TraceSink& sink_;
    std::vector<std::unique_ptr<Subscription>> subscriptions_;
    std::string levelCreatedName_;
    engine::Handle<GhostBehaviour> ghost_;
    engine::Handle<PossesableBehaviour> rider_;
    bool doorReached_ = false;
    bool caught_ = false;
    double nextGhostRecord_ = 0;
    double nextAgentRecord_ = 0;
    std::vector<engine::NavMeshAgent*> agents_;
    engine::Handle<engine::CameraDirector> director_;
    engine::Handle<engine::VirtualCamera> liveCamera_;
    bool raisedThisFrame_ = false;
    bool saveSeen_ = false;
    std::string lastSave_;
    int outcomes_ = 0;
};

// With `leave` set, the world outlives the run: the process ends at once after it, and the
// system takes its memory back faster than freeing it would (see leaveWorldToExit).
class LeftToExit {
public:
    LeftToExit(std::unique_ptr<engine::Application>& app, bool leave) : app_(app), leave_(leave) {}
    ~LeftToExit() {
        // Kept reachable, so a leak check at exit does not count it.
        static std::vector<engine::Application*> left;
        if (leave_) left.push_back(app_.release());
    }
    LeftToExit(const LeftToExit&) = delete;
    LeftToExit& operator=(const LeftToExit&) = delete;

private:
    std::unique_ptr<engine::Application>& app_;
    bool leave_;
};

void CheckDataFolder(const std::string& dataRoot) {
    std::error_code ec;
    if (!fs::is_directory(dataRoot, ec))
        throw SetupError("cannot read the level data: '" + dataRoot + "' is not a folder");
}

}  // namespace

std::unique_ptr<engine::FolderLock> ClaimSaveFolder(const std::string& saveRoot) {
    std::error_code ec;
    fs::create_directories(saveRoot, ec);
    if (ec || !fs::is_directory(saveRoot))
        throw std::invalid_argument("cannot use the save folder '" + saveRoot +
                                    "': " + (ec ? ec.message() : std::string("not a folder")));
    std::unique_ptr<engine::FolderLock> lock;
    try {
        lock = std::make_unique<engine::FolderLock>(saveRoot);
    } catch (const engine::FolderInUseError&) {
        throw std::invalid_argument("the save folder '" + saveRoot +
                                    "' is in use by another game; close it first");
    } catch (const engine::Error& e) {
        throw std::invalid_argument("cannot use the save folder '" + saveRoot + "': " + e.what());
    }
    // A save's worth of bytes, written and flushed the way saves are: a full disk shows here.
    const engine::DataFolder folder(saveRoot);
    const char* probe = ".ghostgame-write-test";
    try {
        folder.WriteTextAtomic(probe, std::string(512, ' '));
    } catch (const engine::Error& e) {
        throw std::invalid_argument("the save folder '" + saveRoot +
                                    "' cannot take a save: " + e.what());
    }
    folder.Delete(probe);
    return lock;
}

std::optional<std::string> UnsavedProgress(engine::World& world) {
    GameSaveManager* save = nullptr;
    try {
        save = &ControllerHub::Get<GameSaveManager>();
    } catch (const engine::Error&) {
        return std::nullopt;  // no progress store in this data
    }
    if (!save->ProgressUnsaved()) return std::nullopt;
    save->SaveLevelData();  // one last try
    if (!save->ProgressUnsaved()) return std::nullopt;
    return "progress not saved: '" + world.files().Path(kSaveFile) +
           "' could not be written (see the log); the last level reached is lost";
}

namespace {

std::string FirstScene(const HeadlessOptions& options) {
    if (!options.scene.empty()) return options.scene;
    std::error_code ec;
    if (fs::is_regular_file(fs::path(options.dataRoot) / "scenes" / "Loader.json", ec))
        return "Loader";
    return "Game Scene";
}

}  // namespace

void RegisterRunnerTypes() {
    RegisterGameTypes();
    engine::RegisterPhysicsTypes();
    engine::RegisterNavigationTypes();
    engine::RegisterAnimationTypes();
    engine::RegisterCameraTypes();
    engine::RegisterInputTypes();
    engine::RegisterUiTypes();
    engine::RegisterRenderTypes();
    engine::RegisterHapticsTypes();
    engine::RegisterAudioTypes();
    engine::RegisterAnalyticsTypes();
}

std::vector<std::string> CheckLevelData(const std::string& dataRoot) {
    RegisterRunnerTypes();
    return engine::CheckDataFolder(dataRoot);
}

std::vector<std::string> CheckLevelData(engine::World& world) {
    RegisterRunnerTypes();
    engine::DataCheck check(world);
    return check.Run();
}

bool ReportDataFaults(const std::vector<std::string>& faults) {
    for (const std::string& fault : faults)
        std::fprintf(stderr, "ghostgame: bad level data: %s\n", fault.c_str());
    return !faults.empty();
}

int RunDataCheck(const std::string& dataRoot) {
    const std::vector<std::string> faults = CheckLevelData(dataRoot);
    ReportDataFaults(faults);
    if (faults.empty()) {
        std::printf("level data '%s': no faults\n", dataRoot.c_str());
        return kExitOk;
    }
    std::printf("level data '%s': %zu fault%s\n", dataRoot.c_str(), faults.size(),
                faults.size() == 1 ? "" : "s");
    return kExitBadSetup;
}

engine::WorldConfig MakeWorldConfig(const HeadlessOptions& options) {
    engine::WorldConfig config;
    config.dataRoot = options.dataRoot;
    config.persistentRoot = options.saveRoot;
    config.fixedDeltaTime = options.frameTime;
    config.randomSeed = options.seed;
    config.sceneBuilder = engine::MakeSceneBuilder;
    return config;
}

int RunHeadless(const HeadlessOptions& options) {
    RegisterRunnerTypes();
    const StopSignals signals;
    try {
        CheckDataFolder(options.dataRoot);
        // The save folder is claimed (made, locked, a save's worth written and synced) while
        // the level data is read; its failure is still the one reported before the data's.
        std::future<std::unique_ptr<engine::FolderLock>> claiming =
            std::async(kBesideLaunch, ClaimSaveFolder, options.saveRoot);
        // Declared before the world, so they outlive it as they did when made first.
        std::unique_ptr<engine::FolderLock> claim;
        std::optional<InputRecorder> recorder;
        uint64_t frames = 0;
        std::optional<engine::InputScriptPlayer> script;
        std::optional<TraceSink> sink;
        auto app = std::make_unique<engine::Application>(MakeWorldConfig(options));
        const LeftToExit leftToExit(app, options.leaveWorldToExit);
        engine::World& world = app->world();
        // A fault any later level would meet ends the run before its first frame, not at that
        // level. The check reads in the game's own world, so what it loaded is not read again.
        const std::vector<std::string> faults = CheckLevelData(world);
        claim = claiming.get();
        if (!options.recordInputPath.empty())
            recorder.emplace(options.recordInputPath, options.frameTime);
        if (!options.inputPath.empty())
            script.emplace(engine::ReadInputStepsFile(options.inputPath), options.frameTime,
                           [&](engine::World& world, bool shown) {
                               if (recorder) recorder->Shown(shown, frames + 1);
                               world.Service<engine::SocialAppEvents>().RaiseHideGame(shown);
                           });
        sink.emplace(options.tracePath);
        if (ReportDataFaults(faults)) return kExitBadSetup;
        world.Service<engine::Screen>().SetSize(options.screenWidth, options.screenHeight);
        GameTracer tracer(world, *sink);
        tracer.SubscribeEvents();
        if (options.beforeBoot) options.beforeBoot(*app);
        app->Boot(FirstScene(options));
        if (auto failed = tracer.AfterFrame()) throw SetupError(*failed);

        std::optional<double> stopAt;
        while (frames < options.frames && !app->quitRequested() && !StopSignals::received()) {
            if (script) script->BeforeFrame(world, frames + 1);
            // The built-in player takes the finger once a script has played its last step.
            if (app->beforeFrame && (!script || script->finished())) app->beforeFrame(world);
            app->Frame();
            ++frames;
            if (recorder) recorder->AfterFrame(world.Service<engine::Input>(), frames);
            if (auto failed = tracer.AfterFrame()) throw SetupError(*failed);
            // Each frame's lines reach the file, so a crash or a kill keeps all but the last.
            sink->Flush();
            if (options.afterFrame && !options.afterFrame(world)) break;
            if (options.levels > 0 && !stopAt && tracer.outcomes() >= options.levels)
                stopAt = world.time().unscaledTime + kSecondsAfterLastOutcome;
            if (stopAt && world.time().unscaledTime >= *stopAt) break;
        }
        const int signal = StopSignals::received();
        if (options.analyticsWait > 0 && !signal)
            if (auto* sender = world.FindService<engine::AnalyticsSender>())
                sender->Drain(options.analyticsWait);
        const std::optional<std::string> unsaved = UnsavedProgress(world);
        Json end = {{"frames", frames}, {"outcomes", tracer.outcomes()}};
        if (signal) end["signal"] = signal == SIGTERM ? "SIGTERM" : "SIGINT";
        world.trace().Emit("end", std::move(end));
        tracer.AfterFrame();
        sink->Flush();
        if (recorder) recorder->Flush();
        if (unsaved) {
            std::fprintf(stderr, "ghostgame: %s\n", unsaved->c_str());
            return kExitFailed;
        }
        if (signal) {
            std::fprintf(stderr, "ghostgame: stopped by %s after %llu frames\n",
                         signal == SIGTERM ? "SIGTERM" : "SIGINT",
                         static_cast<unsigned long long>(frames));
            return 128 + signal;
        }
        if (options.levels > 0 && tracer.outcomes() < options.levels) {
            std::fprintf(
                stderr, "ghostgame: stopped after %llu frames with %d of %d level outcomes\n",
                static_cast<unsigned long long>(frames), tracer.outcomes(), options.levels);
            return kExitFailed;
        }
        return kExitOk;
    } catch (const SetupError& e) {
        std::fprintf(stderr, "ghostgame: %s\n", e.what());
        return kExitBadSetup;
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "ghostgame: %s\n", e.what());
        return kExitBadSetup;
    } catch (const engine::DataError& e) {
        std::fprintf(stderr, "ghostgame: bad level data: %s\n", e.what());
        return kExitBadSetup;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ghostgame: error: %s\n", e.what());
        return kExitFailed;
    }
}
