#include "engine/window/sdl_library.h"

#include <dlfcn.h>

#include <atomic>
#include <string>

#include "engine/window/window.h"

namespace engine::window {

namespace {

constexpr const char* kLibrary = "libSDL2-2.0.so.0";

std::atomic<bool> gLoaded{false};

SdlLibrary Load() {
    void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        throw WindowError(std::string("cannot load SDL (") + kLibrary + "): " + (why ? why : "?"));
    }
    SdlLibrary library;
    // Kept loaded for the process's life: SDL's own threads and atexit work may outlive any
    // one window.
#define GHOST_SDL_RESOLVE(name)                                               \
    library.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
    if (!library.name) throw WindowError(std::string(kLibrary) + " has no " #name);
    GHOST_SDL_FUNCTIONS(GHOST_SDL_RESOLVE)
#undef GHOST_SDL_RESOLVE
    gLoaded = true;
    return library;
}

}  // namespace

const SdlLibrary& Sdl() {
    // A failed load throws out of the initialiser, and the next call tries again.
    static const SdlLibrary library = Load();
    return library;
}

bool SdlLoaded() {
    return gLoaded;
}

}  // namespace engine::window
