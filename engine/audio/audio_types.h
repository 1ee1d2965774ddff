#pragma once

namespace engine {

// Registers the audio types level data can name: SoundAsset, SoundSource, StepSounds and the
// SoundBus enumeration. Idempotent.
void RegisterAudioTypes();

}  // namespace engine
