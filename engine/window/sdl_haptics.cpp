/*
 * Finds the first haptic device that supports rumble and wraps it in an object that plays each
 * haptic kind as one strength and duration. The open handle and the started haptic subsystem pass
 * to that object, whose destructor releases both.
 */
#include "engine/window/sdl_haptics.h"

#include "engine/window/sdl_library.h"

#include <string>

namespace engine::window {
namespace {

class SdlRumble : public HapticDevice {
public:
    SdlRumble(SDL_Haptic* h, std::string name) : haptic_(h), name_(std::move(name)) {}
    ~SdlRumble() override {
        // The device is closed before its subsystem stops; this balances the open and the init in
        // OpenSdlHapticDevice.
        Sdl().SDL_HapticClose(haptic_);
        Sdl().SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    }
    void Play(HapticKind kind) override {
        // Used for a kind that matches no case below.
        float strength = 0.5f;
        Uint32 ms = 40;
        switch (kind) {
            case HapticKind::Selection:
                strength = 0.25f, ms = 15;
                break;
            case HapticKind::LightImpact:
                strength = 0.35f, ms = 25;
                break;
            case HapticKind::MediumImpact:
                strength = 0.6f, ms = 35;
                break;
            case HapticKind::HeavyImpact:
                strength = 1.0f, ms = 50;
                break;
            case HapticKind::Success:
                strength = 0.6f, ms = 120;
                break;
            case HapticKind::Warning:
                strength = 0.8f, ms = 150;
                break;
            case HapticKind::Failure:
                strength = 1.0f, ms = 250;
                break;
        }
        if (Sdl().SDL_HapticRumblePlay(haptic_, strength, ms) != 0)
            throw Error(std::string("haptic device failed: ") + Sdl().SDL_GetError());
    }
    std::string_view name() const override { return name_; }

private:
    SDL_Haptic* haptic_;
    std::string name_;
};

}  // namespace

std::unique_ptr<HapticDevice> OpenSdlHapticDevice() {
    if (Sdl().SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) return nullptr;
    for (int i = 0; i < Sdl().SDL_NumHaptics(); ++i) {
        SDL_Haptic* h = Sdl().SDL_HapticOpen(i);
        if (!h) continue;
        // Rumble must be initialised before SDL_HapticRumblePlay can work, so a device that fails
        // either check is closed and the search goes on.
        if (Sdl().SDL_HapticRumbleSupported(h) == SDL_TRUE && Sdl().SDL_HapticRumbleInit(h) == 0) {
            // SDL may return no name, and a std::string must not be built from null.
            const char* n = Sdl().SDL_HapticName(i);
            return std::make_unique<SdlRumble>(h, n ? n : "rumble");
        }
        Sdl().SDL_HapticClose(h);
    }
    // With no device to own the subsystem, its init is undone here.
    Sdl().SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    return nullptr;
}

}  // namespace engine::window
