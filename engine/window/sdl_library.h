#pragma once

// SDL's functions, the library opened at their first use rather than when the process starts:
// a run that opens no window, sound output or vibration motor (headless) never loads it and
// the thirty-odd libraries it pulls in (X11, Wayland, the sound servers' clients).

#include <SDL2/SDL.h>

namespace engine::window {

#define GHOST_SDL_FUNCTIONS(X)                                                                    \
    X(SDL_InitSubSystem)                                                                          \
    X(SDL_QuitSubSystem)                                                                          \
    X(SDL_GetError) X(SDL_SetHint) X(SDL_GetCurrentVideoDriver) X(SDL_CreateWindow)               \
        X(SDL_DestroyWindow) X(SDL_GetWindowSize) X(SDL_SetWindowSize) X(SDL_GL_SetAttribute)     \
            X(SDL_GL_CreateContext) X(SDL_GL_DeleteContext) X(SDL_GL_SetSwapInterval)             \
                X(SDL_GL_SwapWindow) X(SDL_GL_GetDrawableSize) X(SDL_PollEvent) X(SDL_GetKeyName) \
                    X(SDL_OpenAudioDevice) X(SDL_CloseAudioDevice) X(SDL_PauseAudioDevice)        \
                        X(SDL_GetCurrentAudioDriver) X(SDL_NumHaptics) X(SDL_HapticOpen)          \
                            X(SDL_HapticClose) X(SDL_HapticName) X(SDL_HapticRumbleSupported)     \
                                X(SDL_HapticRumbleInit) X(SDL_HapticRumblePlay)

struct SdlLibrary {
#define GHOST_SDL_POINTER(name) decltype(&::name) name = nullptr;
    GHOST_SDL_FUNCTIONS(GHOST_SDL_POINTER)
#undef GHOST_SDL_POINTER
};

// The functions, the library loaded at the first call. Throws WindowError (window.h) when it
// cannot be loaded or lacks one of them.
const SdlLibrary& Sdl();

// Whether the library has been loaded in this process (for tests of what a run loads).
bool SdlLoaded();

}  // namespace engine::window
