#include "engine/window/window.h"

#include "engine/window/sdl_library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace engine::window {

bool DisplayNamed() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(name); v && *v) return true;
    return false;
}

void PrepareWindowEnvironment() {
    // The game reads no typed text: without this, X11's input method reads the locale's whole
    // table of compose sequences as the video subsystem starts (about 15 ms of CPU). A table
    // the user names is kept.
    setenv("XCOMPOSEFILE", "/dev/null", 0);
    // With no session bus to reach, the message bus library would fork a launcher for a new
    // one while the video subsystem starts: a bus of its own is of no use to the game, costs
    // start-up time, and a fork beside the loading threads can hang in the child.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") &&
        !(runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ignored)))
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

std::unique_ptr<GlWindow> GlWindow::Open(const WindowOptions& options) {
    PrepareWindowEnvironment();
    // An ES context through EGL where the EGL library is installed: through GLX the driver
    // first lists every visual and configuration of the screen (about 20 ms). SDL loads the
    // library again itself; the environment's setting wins.
    static void* const egl = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (egl) Sdl().SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    // Kept loaded beside it: at each GL function's first call the function loader opens the
    // GLX library to ask whether the context is GLX's, and would load and unload it each time
    // (about 180 times by the first frame, 5 to 10 ms).
    static void* const glx = egl ? dlopen("libGL.so.1", RTLD_LAZY | RTLD_LOCAL) : nullptr;
    (void)glx;
    if (options.width <= 0 || options.height <= 0)
        throw WindowError("window size must be positive");
    // Chosen explicitly: with no display and no setting, SDL tries Wayland first and complains.
    if (options.offscreen) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (Sdl().SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw WindowError(std::string("cannot start SDL video: ") + Sdl().SDL_GetError());
    std::unique_ptr<GlWindow> w(new GlWindow());  // from here its destructor stops SDL video
    if (!options.offscreen) {
        // With no reachable display SDL settles on a driver that shows nothing; a window there
        // would run unseen for ever.
        const std::string driver = w->driver();
        if (driver == "offscreen" || driver == "dummy" || driver == "evdev")
            throw WindowError("no display: SDL found only its '" + driver + "' video driver");
    }
    w->offscreen_ = options.offscreen;

    Sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    Sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    Sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    Sdl().SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Sdl().SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (options.offscreen) flags |= SDL_WINDOW_HIDDEN;
    w->window_ =
        Sdl().SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, options.width, options.height, flags);
    if (!w->window_)
        throw WindowError(std::string("cannot open a window: ") + Sdl().SDL_GetError());
    w->context_ = Sdl().SDL_GL_CreateContext(w->window_);
    if (!w->context_)
        throw WindowError(std::string("cannot make an OpenGL ES 3.0 context: ") +
                          Sdl().SDL_GetError());
    if (options.vsync && !options.offscreen) w->vsync_ = Sdl().SDL_GL_SetSwapInterval(1) == 0;
    if (options.offscreen) {
        Sdl().SDL_GL_SetSwapInterval(0);
        w->fixedWidth_ = options.width;
        w->fixedHeight_ = options.height;
    }
    return w;
}

GlWindow::~GlWindow() {
    if (context_) Sdl().SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) Sdl().SDL_DestroyWindow(window_);
    Sdl().SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void GlWindow::Swap() {
    Sdl().SDL_GL_SwapWindow(window_);
}

int GlWindow::pixelWidth() const {
    if (offscreen_) return fixedWidth_;
    int w = 0, h = 0;
    Sdl().SDL_GL_GetDrawableSize(window_, &w, &h);
    return w;
}

int GlWindow::pixelHeight() const {
    if (offscreen_) return fixedHeight_;
    int w = 0, h = 0;
    Sdl().SDL_GL_GetDrawableSize(window_, &w, &h);
    return h;
}

int GlWindow::windowWidth() const {
    int w = 0, h = 0;
    Sdl().SDL_GetWindowSize(window_, &w, &h);
    return w;
}

int GlWindow::windowHeight() const {
    int w = 0, h = 0;
    Sdl().SDL_GetWindowSize(window_, &w, &h);
    return h;
}

std::string GlWindow::driver() const {
    const char* d = Sdl().SDL_GetCurrentVideoDriver();
    return d ? d : "";
}

}  // namespace engine::window
