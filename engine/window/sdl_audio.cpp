#include "engine/window/sdl_audio.h"

#include "engine/window/sdl_library.h"

#include <string>

#include "engine/core/log.h"

namespace engine::window {
namespace {

class SdlAudioOut : public AudioDevice {
public:
    SdlAudioOut(SDL_AudioDeviceID id, int rate, std::string name)
        : id_(id), rate_(rate), name_(std::move(name)) {}
    ~SdlAudioOut() override {
        // Waits for a callback in progress, so the mixer is never read after this.
        Sdl().SDL_CloseAudioDevice(id_);
        Sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    int sampleRate() const override { return rate_; }
    void SetPaused(bool paused) override { Sdl().SDL_PauseAudioDevice(id_, paused ? 1 : 0); }
    std::string_view name() const override { return name_; }

private:
    SDL_AudioDeviceID id_;
    int rate_;
    std::string name_;
};

void Fill(void* userdata, Uint8* stream, int bytes) {
    static_cast<Audio*>(userdata)->Render(reinterpret_cast<float*>(stream),
                                          bytes / int(2 * sizeof(float)));
}

}  // namespace

std::unique_ptr<AudioDevice> OpenSdlAudioDevice(Audio& audio) {
    if (Sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Warning(std::string("audio: no output (") + Sdl().SDL_GetError() +
                     "); the game is silent");
        return nullptr;
    }
    SDL_AudioSpec want{}, got{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;  // about 11 ms: a touch is heard at once
    want.callback = Fill;
    want.userdata = &audio;
    const SDL_AudioDeviceID id =
        Sdl().SDL_OpenAudioDevice(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (id == 0) {
        Log::Warning(std::string("audio: cannot open the output (") + Sdl().SDL_GetError() +
                     "); the game is silent");
        // The subsystem stays up: stopping it waits out its device watcher's sleep (a tenth of
        // a second with no sound card), and a silent game loses nothing by it.
        return nullptr;
    }
    const char* driver = Sdl().SDL_GetCurrentAudioDriver();
    return std::make_unique<SdlAudioOut>(
        id, got.freq, std::string("SDL audio (") + (driver ? driver : "?") + ")");
}

}  // namespace engine::window
