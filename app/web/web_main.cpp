// The game in a browser: the HTML5 front end. Touches and the mouse are the finger, the canvas
// size is the screen, WebGL 2 runs the same renderer as the desktop, the browser paces the
// frames, and the persistent data folder lives in IndexedDB (see persist.js).

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/headless_runner.h"
#include "app/web/web_pointer.h"
#include "engine/analytics/social_app_events.h"
#include "engine/audio/audio.h"
#include "engine/core/application.h"
#include "engine/core/error.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/core/transform.h"
#include "engine/data/data_check.h"
#include "engine/data/scene_builder.h"
#include "engine/haptics/haptics.h"
#include "engine/input/input.h"
#include "engine/renderer/gl_renderer.h"
#include "engine/renderer/particles.h"
#include "engine/ui/event_system.h"
#include "engine/ui/screen.h"
#include "engine/ui/ui_elements.h"
#include "game/framework/controller_hub.h"
#include "game/gameplay/ghost/ghost_behaviour.h"
#include "game/gameplay/ghost/possesable_behaviour.h"
#include "game/progress/save_manager.h"
#include "game/ui/base_ui.h"

namespace {

constexpr const char* kCanvas = "#canvas";
constexpr const char* kDataRoot = "/data";                 // packed into the build
constexpr const char* kSaveRoot = "/save";                 // IndexedDB, mounted by persist.js
constexpr const char* kFontPath = "/fonts/GhostText.ttf";  // packed into the build
// Phones report up to 3 or 4 device pixels per CSS pixel; past 2 the text gains little and
// every frame costs more.
constexpr double kMaxPixelRatio = 2.0;
// The render scale (drawing-buffer pixels per CSS pixel) steps down while the measured frame
// interval stays over budget, never below one pixel per CSS pixel. Frames are measured in
// windows once start-up is over, so loading stalls do not count.
constexpr double kMinPixelRatio = 1.0;
constexpr double kFrameBudgetMs = 1000.0 / 45.0;
constexpr double kScaleStep = 0.8;
constexpr double kSkipMs = 1000;
constexpr int kMeasureFrames = 30;
constexpr float kMaxFrameTime = 0.1f;
// The whole data check's share of a frame: with the game's own few milliseconds, a 60 Hz frame.
constexpr std::chrono::milliseconds kCheckSliceMs{4};

// JavaScript bodies: clang-format would split its operators.
// clang-format off
// Insets of the safe area in CSS pixels: top, right, bottom, left. The page keeps an element
// padded by env(safe-area-inset-*) for this.
EM_JS(void, ghost_safe_insets, (double* out), {
    var probe = document.getElementById('safe-probe');
    var s = probe ? getComputedStyle(probe) : null;
    var px = function(v) {
        var n = s ? parseFloat(v) : 0;
        return isFinite(n) ? n : 0;
    };
    HEAPF64[(out >> 3) + 0] = px(s && s.paddingTop);
    HEAPF64[(out >> 3) + 1] = px(s && s.paddingRight);
    HEAPF64[(out >> 3) + 2] = px(s && s.paddingBottom);
    HEAPF64[(out >> 3) + 3] = px(s && s.paddingLeft);
});

EM_JS(void, ghost_mark, (const char* what), {
    if (Module.ghostTimes) Module.ghostTimes[UTF8ToString(what)] = performance.now();
});

// False while the navigation library the page loads is still starting (app/web/navigation.js).
EM_JS(bool, ghost_navigation_ready, (), {
    return typeof window === 'undefined' || !window.ghostNavigationLibrary || !!Module.ghostNav;
});

EM_JS(void, ghost_page_ready, (), {
    if (Module.ghostReady) Module.ghostReady();
});

EM_JS(void, ghost_page_error, (const char* text), {
    if (Module.ghostError) Module.ghostError(UTF8ToString(text));
});

EM_JS(bool, ghost_can_vibrate, (), {
    return typeof navigator !== 'undefined' && typeof navigator.vibrate === 'function';
});

EM_JS(void, ghost_vibrate, (int kind), {
    // Selection, Success, Warning, Failure, Light, Medium, Heavy.
    var patterns = [ 10, [ 20, 60, 20 ], [ 30, 60, 30 ], [ 50, 60, 50, 60, 50 ], 15, 25, 40 ];
    try {
        navigator.vibrate(patterns[kind] || 10);
    } catch (e) {
    }
});

// The output rate of the page's audio (app/web/audio.js), or 0 without one.
EM_JS(int, ghost_audio_open, (), {
    return Module.ghostAudio ? Module.ghostAudio.open() : 0;
});

EM_JS(void, ghost_audio_pause, (bool paused), {
    if (Module.ghostAudio) Module.ghostAudio.pause(paused);
});

// The scripted run's options as JSON into `out` (app/web/script_mode.js): 1 when the page asks
// for one, 0 when its script could not be had, -1 for play as usual.
EM_JS(int, ghost_script_options, (char* out, int size), {
    if (!Module.ghostScriptOptions) return -1;
    if (Module.ghostScriptDone) return 0;
    stringToUTF8(JSON.stringify(Module.ghostScriptOptions), out, size);
    return 1;
});

EM_JS(void, ghost_script_finished, (int status, const char* tracePath), {
    Module.ghostScriptFinished(status, UTF8ToString(tracePath));
});

// clang-format on

// The page's audio output; it pulls frames through ghost_audio_render.
class WebAudioDevice : public engine::AudioDevice {
public:
    explicit WebAudioDevice(int rate) : rate_(rate) {}
    int sampleRate() const override { return rate_; }
    void SetPaused(bool paused) override { ghost_audio_pause(paused); }
    std::string_view name() const override { return "the browser's audio"; }

private:
    int rate_;
};

// The phone's vibration motor, where the browser offers it.
class VibrationDevice : public engine::HapticDevice {
public:
    void Play(engine::HapticKind kind) override { ghost_vibrate(static_cast<int>(kind)); }
    std::string_view name() const override { return "browser vibration"; }
};

struct WebGame {
    std::unique_ptr<engine::Application> app;
    std::unique_ptr<engine::gfx::GlRenderer> renderer;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
    web::WebPointer pointer;
    web::CanvasSize size;
    double insets[4] = {-1, -1, -1, -1};
    double lastFrameMs = 0;
    double firstFrameMs = 0;
    uint64_t frames = 0;
    double renderScale = 0;  // 0 until the first size: then min(device ratio, kMaxPixelRatio)
    double windowMs = 0;     // frame intervals summed over the current measuring window
    int windowFrames = 0;
    bool hidden = false;
    bool stopped = false;
    std::unique_ptr<engine::FolderCheck> check;  // the whole data check under way
    bool checked = false;
    std::string status;  // the last status handed to the page
};

WebGame* game = nullptr;

engine::World& World() {
    return game->app->world();
}

void Stop(const std::string& why) {
    std::fprintf(stderr, "ghostgame: %s\n", why.c_str());
    game->stopped = true;
    emscripten_cancel_main_loop();
    ghost_page_error(why.c_str());
}

engine::Input& GameInput() {
    return World().Service<engine::Input>();
}

// The drawing buffer's size for the canvas's CSS size at the render scale; false before the
// page has laid the canvas out.
bool DrawingSize(web::CanvasSize& size) {
    double cssW = 0, cssH = 0;
    if (emscripten_get_element_css_size(kCanvas, &cssW, &cssH) != EMSCRIPTEN_RESULT_SUCCESS)
        return false;
    if (cssW < 1 || cssH < 1) return false;
    const double device = std::clamp(emscripten_get_device_pixel_ratio(), 1.0, kMaxPixelRatio);
    if (game->renderScale <= 0 || game->renderScale > device) game->renderScale = device;
    const double ratio = game->renderScale;
    size = {cssW, cssH, std::max(1, static_cast<int>(std::lround(cssW * ratio))),
            std::max(1, static_cast<int>(std::lround(cssH * ratio)))};
    return true;
}

// A canvas given a size drops its drawing buffer and makes a new one, even for the size it has.
void SizeCanvasElement(int width, int height) {
    int w = 0, h = 0;
    emscripten_get_canvas_element_size(kCanvas, &w, &h);
    if (w != width || h != height) emscripten_set_canvas_element_size(kCanvas, width, height);
}

// Sizes the drawing buffer to the canvas's CSS size and hands size and safe area to the game.
void UpdateCanvasSize() {
    web::CanvasSize drawing;
    if (!DrawingSize(drawing)) return;
    const double cssW = drawing.cssWidth, cssH = drawing.cssHeight;
    const int pw = drawing.pixelWidth, ph = drawing.pixelHeight;
    double insets[4];
    ghost_safe_insets(insets);
    const bool resized = pw != game->size.pixelWidth || ph != game->size.pixelHeight;
    const bool moved = !std::equal(insets, insets + 4, game->insets);
    game->size = {cssW, cssH, pw, ph};
    if (!resized && !moved) return;
    std::copy(insets, insets + 4, game->insets);
    if (resized) SizeCanvasElement(pw, ph);
    engine::Screen& screen = World().Service<engine::Screen>();
    screen.SetSize(pw, ph);
    if (resized) game->pointer.Remap(GameInput(), game->size);
    const double sx = pw / cssW, sy = ph / cssH;
    const engine::Rect safe(static_cast<float>(insets[3] * sx), static_cast<float>(insets[2] * sy),
                            static_cast<float>(pw - (insets[1] + insets[3]) * sx),
                            static_cast<float>(ph - (insets[0] + insets[2]) * sy));
    if (safe.width >= 1 && safe.height >= 1 && safe != engine::Rect(0, 0, pw, ph)) {
        try {
            screen.SetSafeArea(safe);
        } catch (const engine::Error& e) {
            engine::Log::Warning(std::string("safe area ignored: ") + e.what());
        }
    }
}

EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void*) {
    if (!game || game->stopped) return EM_FALSE;
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (!t.isChanged) continue;
        const double x = t.targetX, y = t.targetY;
        switch (type) {
            case EMSCRIPTEN_EVENT_TOUCHSTART:
                game->pointer.TouchStart(GameInput(), t.identifier, x, y, game->size);
                break;
            case EMSCRIPTEN_EVENT_TOUCHMOVE:
                game->pointer.TouchMove(GameInput(), t.identifier, x, y, game->size);
                break;
            default:  // end and cancel
                game->pointer.TouchEnd(GameInput(), t.identifier, x, y, game->size);
                break;
        }
    }
    // Handled: no scrolling, no zoom, and no mouse events made up from the touch.
    return EM_TRUE;
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void*) {
    if (!game || game->stopped) return EM_FALSE;
    const double x = e->targetX, y = e->targetY;
    switch (type) {
        case EMSCRIPTEN_EVENT_MOUSEDOWN:
            if (e->button != 0) return EM_FALSE;
            game->pointer.MouseDown(GameInput(), x, y, game->size);
            return EM_TRUE;
        case EMSCRIPTEN_EVENT_MOUSEMOVE:
            game->pointer.MouseMove(GameInput(), x, y, game->size);
            return EM_FALSE;
        case EMSCRIPTEN_EVENT_MOUSEUP:
            if (e->button != 0) return EM_FALSE;
            game->pointer.MouseUp(GameInput(), x, y, game->size);
            return EM_TRUE;
        default:  // left the canvas: the drag ends there
            game->pointer.MouseUp(GameInput(), x, y, game->size);
            return EM_FALSE;
    }
}

EM_BOOL OnKey(int, const EmscriptenKeyboardEvent* e, void*) {
    if (!game || game->stopped || e->repeat) return EM_FALSE;
    const std::string name = web::KeyName(e->key);
    if (name.empty()) return EM_FALSE;
    GameInput().QueueKey(name);
    return name == "Space" ? EM_TRUE : EM_FALSE;  // no page scroll
}

// Lowers the render scale when a window of frames runs over budget.
void MeasureFrame(double intervalMs) {
    if (game->lastFrameMs - game->firstFrameMs < kSkipMs) return;
    game->windowMs += intervalMs;
    if (++game->windowFrames < kMeasureFrames) return;
    const double mean = game->windowMs / game->windowFrames;
    game->windowMs = 0;
    game->windowFrames = 0;
    if (mean > kFrameBudgetMs && game->renderScale > kMinPixelRatio)
        game->renderScale = std::max(kMinPixelRatio, game->renderScale * kScaleStep);
}

// The tab hidden or shown: the social service's hide and show, which stops the game clock and
// the sound; the first frame after showing does not count the time away.
EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    if (!game || game->stopped || !game->app) return EM_FALSE;
    const bool hidden = e->hidden != 0;
    if (hidden == game->hidden) return EM_FALSE;
    game->hidden = hidden;
    game->lastFrameMs = emscripten_get_now();
    game->windowMs = 0;
    game->windowFrames = 0;
    try {
        World().Service<engine::SocialAppEvents>().RaiseHideGame(!hidden);
    } catch (const std::exception& ex) {
        Stop(std::string("the game stopped: ") + ex.what());
    }
    return EM_FALSE;
}

// The whole data check costs more than the rest of the start here: it starts once the first
// frame shows and takes a few milliseconds of each frame after, a file or a template copy at a
// time, so the level's opening plays on. The first scene's faults have stopped the boot already.
void ContinueDataCheck() {
    if (game->frames < 2 || game->checked || game->stopped) return;
    try {
        if (!game->check) game->check = std::make_unique<engine::FolderCheck>(kDataRoot);
        if (!game->check->Continue(kCheckSliceMs)) return;
        game->checked = true;
        const std::vector<std::string> faults = game->check->faults();
        game->check.reset();
        ghost_mark("checked");
        if (!faults.empty()) Stop("bad level data: " + faults.front());
    } catch (const std::exception& e) {
        game->checked = true;
        game->check.reset();
        Stop(std::string("bad level data: ") + e.what());
    }
}

void Frame() {
    if (!game || game->stopped) return;
    // The first step builds the level's navigation mesh.
    if (game->frames == 0 && !ghost_navigation_ready()) return;
    const double now = emscripten_get_now();
    if (game->frames > 0 && !game->hidden) MeasureFrame(now - game->lastFrameMs);
    float dt =
        game->frames == 0 ? 1.0f / 60.0f : static_cast<float>((now - game->lastFrameMs) / 1000.0);
    dt = std::clamp(dt, 0.0f, kMaxFrameTime);
    game->lastFrameMs = now;
    if (game->frames == 0) game->firstFrameMs = now;
    try {
        UpdateCanvasSize();
        game->app->Frame(dt);
        if (game->frames == 0) ghost_mark("stepped");
        game->renderer->Render(World(), game->size.pixelWidth, game->size.pixelHeight);
    } catch (const std::exception& e) {
        Stop(std::string("the game stopped: ") + e.what());
        return;
    }
    if (++game->frames == 1) {
        ghost_page_ready();
        // Making the page's audio takes tens of milliseconds: the first picture comes first.
        if (const int rate = ghost_audio_open(); rate > 0)
            World().Service<engine::Audio>().SetDevice(std::make_unique<WebAudioDevice>(rate));
        ghost_mark("sound");
    }
    ContinueDataCheck();
}

std::string FirstScene() {
    std::error_code ec;
    return std::filesystem::is_regular_file(std::string(kDataRoot) + "/scenes/Loader.json", ec)
               ? "Loader"
               : "Game Scene";
}

void Start() {
    // The context is made at the size the game draws at: resizing it after costs as much again.
    if (web::CanvasSize first; DrawingSize(first))
        SizeCanvasElement(first.pixelWidth, first.pixelHeight);
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.majorVersion = 2;
    attrs.minorVersion = 0;
    attrs.alpha = EM_FALSE;
    attrs.depth = EM_TRUE;
    attrs.stencil = EM_FALSE;
    attrs.antialias = EM_TRUE;
    // The renderer keeps to core WebGL 2; turning every extension on costs tens of milliseconds.
    attrs.enableExtensionsByDefault = EM_FALSE;
    game->context = emscripten_webgl_create_context(kCanvas, &attrs);
    if (game->context <= 0) {
        Stop("this browser cannot make a WebGL 2 context");
        return;
    }
    emscripten_webgl_make_context_current(game->context);

    ghost_mark("main");
    RegisterRunnerTypes();
    engine::WorldConfig config;
    config.dataRoot = kDataRoot;
    config.persistentRoot = kSaveRoot;
    config.randomSeed = 0;
    config.sceneBuilder = engine::MakeSceneBuilder;
    try {
        game->renderer = std::make_unique<engine::gfx::GlRenderer>(kFontPath);
        ghost_mark("renderer");
        game->app = std::make_unique<engine::Application>(config);
        engine::World& world = World();
        world.trace().SetKeepInMemory(false);
        world.Service<engine::gfx::ParticleSimulation>();
        if (ghost_can_vibrate())
            world.Service<engine::Haptics>().SetDevice(std::make_unique<VibrationDevice>());
        UpdateCanvasSize();
        game->app->Boot(FirstScene());
        ghost_mark("booted");
    } catch (const engine::DataError& e) {
        Stop(std::string("bad level data: ") + e.what());
        return;
    } catch (const std::exception& e) {
        Stop(std::string("cannot start: ") + e.what());
        return;
    }

    emscripten_set_touchstart_callback(kCanvas, nullptr, EM_FALSE, OnTouch);
    emscripten_set_touchmove_callback(kCanvas, nullptr, EM_FALSE, OnTouch);
    emscripten_set_touchend_callback(kCanvas, nullptr, EM_FALSE, OnTouch);
    emscripten_set_touchcancel_callback(kCanvas, nullptr, EM_FALSE, OnTouch);
    emscripten_set_mousedown_callback(kCanvas, nullptr, EM_FALSE, OnMouse);
    emscripten_set_mousemove_callback(kCanvas, nullptr, EM_FALSE, OnMouse);
    emscripten_set_mouseup_callback(kCanvas, nullptr, EM_FALSE, OnMouse);
    emscripten_set_mouseleave_callback(kCanvas, nullptr, EM_FALSE, OnMouse);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnKey);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, OnVisibility);
    emscripten_set_main_loop(Frame, 0, false);
}

nlohmann::json Point(engine::Vector3 p) {
    return {p.x, p.y, p.z};
}

// Where the ghost, the people and the door are, for a test that plays by touch.
nlohmann::json GhostStatus(engine::World& world) {
    GhostBehaviour* ghost = world.FindFirstComponent<GhostBehaviour>();
    if (!ghost) return nullptr;
    nlohmann::json g = nlohmann::json::object();
    const engine::Transform& t = ghost->transform();
    g["position"] = Point(t.position());
    g["forward"] = Point(t.forward());
    g["canMove"] = ghost->canMove;
    g["doorReached"] = ghost->doorReached;
    g["caught"] = ghost->didFail;
    const PossesableBehaviour* rider = ghost->possesedOne.get();
    g["possessed"] = rider ? nlohmann::json(rider->gameObject().name()) : nlohmann::json(nullptr);
    g["possessedCorrect"] = rider && rider->isCorrectPerson;
    if (const engine::Transform* door = ghost->doorTransform.get())
        g["door"] = Point(door->position());
    std::vector<PossesableBehaviour*> people;
    world.FindComponents(people);
    nlohmann::json list = nlohmann::json::array();
    for (const PossesableBehaviour* p : people)
        if (p->gameObject().activeInHierarchy())
            list.push_back({{"name", p->gameObject().name()},
                            {"position", Point(p->transform().position())},
                            {"correct", p->isCorrectPerson},
                            {"possessed", p->isPossesed}});
    g["people"] = std::move(list);
    return g;
}

}  // namespace

// Mixes `frames` stereo frames for the page's audio; the samples stay valid until the next call.
// Silence (nullptr) while the game is not running.
extern "C" EMSCRIPTEN_KEEPALIVE float* ghost_audio_render(int frames) {
    static std::array<float, 2 * 8192> buffer;
    if (!game || !game->app || game->stopped) return nullptr;
    frames = std::clamp(frames, 0, int(buffer.size() / 2));
    World().Service<engine::Audio>().Render(buffer.data(), frames);
    return buffer.data();
}

// What the player sees, for the page and its tests: the visible texts by object name, each
// panel's state, the level number and the saved progress.
extern "C" EMSCRIPTEN_KEEPALIVE const char* ghost_web_status() {
    static const char* const kNotStarted = "{\"running\":false}";
    if (!game || !game->app) return kNotStarted;
    nlohmann::json s = nlohmann::json::object();
    {
        engine::World& world = World();
        s["running"] = !game->stopped;
        s["frames"] = game->frames;
        s["renderScale"] = game->renderScale;
        s["hidden"] = game->hidden;
        s["time"] = world.time().time;
        s["timeScale"] = world.time().timeScale;
        s["screen"] = {world.Service<engine::Screen>().width(),
                       world.Service<engine::Screen>().height()};
        const auto rectOf = [](const engine::GameObject& o) -> nlohmann::json {
            const auto* r = o.GetComponent<engine::RectTransform>();
            if (!r) return nullptr;
            const engine::Rect px = r->ScreenRect();
            return {px.x, px.y, px.width, px.height};
        };
        std::vector<engine::Text*> texts;
        world.FindComponents(texts);
        nlohmann::json shown = nlohmann::json::object();
        for (const engine::Text* t : texts)
            if (t->isActiveAndEnabled())
                shown[t->gameObject().name()] = {{"text", t->text()},
                                                 {"rect", rectOf(t->gameObject())}};
        s["texts"] = std::move(shown);
        std::vector<BaseUI*> panels;
        world.FindComponents(panels);
        nlohmann::json states = nlohmann::json::object();
        for (const BaseUI* p : panels)
            states[p->gameObject().name()] = {{"state", UIStateName(p->CurrentState())},
                                              {"active", p->gameObject().activeInHierarchy()},
                                              {"rect", rectOf(p->gameObject())}};
        s["panels"] = std::move(states);
        // What a finger can press, to check it lies where a finger can reach.
        std::vector<engine::PointerHandler*> handlers;
        world.FindComponents(handlers);
        nlohmann::json buttons = nlohmann::json::object();
        for (const engine::PointerHandler* h : handlers)
            if (h->isActiveAndEnabled()) buttons[h->gameObject().name()] = rectOf(h->gameObject());
        s["buttons"] = std::move(buttons);
        s["ghost"] = GhostStatus(world);
        const engine::Input& input = world.Service<engine::Input>();
        s["pointer"] = {{"held", input.pointerHeld()},
                        {"position", {input.pointerPosition().x, input.pointerPosition().y}}};
        try {
            s["level"] = ControllerHub::Get<GameSaveManager>().CurrentLevelNo();
        } catch (const std::exception&) {
            s["level"] = nullptr;
        }
        try {
            s["save"] = world.files().Exists("level.dat") ? world.files().ReadText("level.dat")
                                                          : std::string();
        } catch (const std::exception&) {
            s["save"] = nullptr;
        }
    }
    game->status = s.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return game->status.c_str();
}

namespace {

// The page asked for a scripted run: the options of a headless run from its JSON, or a message.
std::optional<HeadlessOptions> ScriptedRunOptions(const std::string& json, std::string& why) {
    const nlohmann::json o = nlohmann::json::parse(json, nullptr, false);
    const auto number = [&](const char* key) {
        return o.is_object() && o.contains(key) && o[key].is_number() ? o[key].get<double>() : NAN;
    };
    const double fps = number("fps"), seconds = number("seconds"), seed = number("seed");
    int width = 0, height = 0;
    const std::string screen = o.is_object() ? o.value("screen", "") : "";
    if (!(fps >= 1 && fps <= 1000))
        why = "fps must be from 1 to 1000";
    else if (!(seconds > 0 && seconds <= 3600))
        why = "seconds must be above 0 and at most 3600";
    else if (!(seed >= 0 && seed <= 4294967295.0) || seed != std::floor(seed))
        why = "seed must be a whole number from 0 to 4294967295";
    else if (std::sscanf(screen.c_str(), "%dx%d", &width, &height) != 2 || width < 16 ||
             height < 16 || width > 8192 || height > 8192)
        why = "screen must be WxH, each from 16 to 8192 pixels";
    if (!why.empty()) return std::nullopt;
    HeadlessOptions options;
    options.dataRoot = kDataRoot;
    options.saveRoot = "/run/save";
    options.inputPath = "/run/input.txt";
    options.tracePath = "/run/trace.jsonl";
    options.frameTime = static_cast<float>(1.0 / fps);
    options.frames = static_cast<uint64_t>(std::llround(seconds * fps));
    options.seed = static_cast<uint32_t>(seed);
    options.screenWidth = width;
    options.screenHeight = height;
    return options;
}

// Plays the page's input script as a headless run does; false when the page asked for none.
bool RunScripted() {
    char json[512] = {};
    const int asked = ghost_script_options(json, sizeof json);
    if (asked < 0) return false;
    if (asked == 0) return true;  // the page has said why
    std::string why;
    const std::optional<HeadlessOptions> options = ScriptedRunOptions(json, why);
    if (!options) {
        ghost_page_error(("scripted run: " + why).c_str());
        ghost_script_finished(kExitBadSetup, "");
        return true;
    }
    ghost_script_finished(RunHeadless(*options), options->tracePath.c_str());
    return true;
}

}  // namespace

int main() {
    if (RunScripted()) return 0;
    game = new WebGame();  // lives as long as the page
    Start();
    return 0;
}
