#pragma once

// A window with an OpenGL ES 3.0 context, visible on the desktop or off-screen (SDL's offscreen
// video driver over EGL, for pictures without a display). One GL window at a time.

#include <memory>
#include <string>

#include "engine/core/error.h"

struct SDL_Window;

namespace engine::window {

class WindowError : public Error {
public:
    using Error::Error;
};

struct WindowOptions {
    std::string title = "ghostgame";
    int width = 540;  // window units; portrait by default
    int height = 960;
    bool resizable = true;
    bool offscreen = false;  // sets SDL_VIDEODRIVER=offscreen before the video subsystem starts
    bool vsync = true;
};

// Whether a desktop display is named in the environment (DISPLAY or WAYLAND_DISPLAY).
bool DisplayNamed();

// Sets what the video subsystem reads from the process's environment where the user has not:
// call it before other threads start (setenv races with their getenv). Open calls it too.
void PrepareWindowEnvironment();

class GlWindow {
public:
    // Opens the window and makes its context current. Throws WindowError with SDL's reason.
    static std::unique_ptr<GlWindow> Open(const WindowOptions& options);
    ~GlWindow();
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;

    void Swap();
    // Size of the framebuffer in pixels, and of the window in the units its events use.
    int pixelWidth() const;
    int pixelHeight() const;
    int windowWidth() const;
    int windowHeight() const;
    bool offscreen() const { return offscreen_; }
    bool vsync() const { return vsync_; }
    // The video driver in use ("x11", "wayland", "offscreen"...).
    std::string driver() const;
    SDL_Window* sdl() const { return window_; }

private:
    GlWindow() = default;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool offscreen_ = false;
    bool vsync_ = false;
    int fixedWidth_ = 0, fixedHeight_ = 0;  // off-screen: the size it was made with
};

}  // namespace engine::window
