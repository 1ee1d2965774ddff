#pragma once

// SDL2's audio output as the engine's audio device: a stereo float stream the audio service
// fills from SDL's own thread.

#include <memory>

#include "engine/audio/audio.h"

namespace engine::window {

// nullptr (and the reason in the log) when SDL has no audio output to open.
std::unique_ptr<AudioDevice> OpenSdlAudioDevice(Audio& audio);

}  // namespace engine::window
