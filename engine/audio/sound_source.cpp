/*
 * Lets scene objects play sound assets. SoundSource remembers the voice it started, so it can end
 * that one alone; StepSounds plays each step at its object's position and keeps no voice.
 */
#include "engine/audio/sound_source.h"

#include <algorithm>

#include "engine/audio/audio.h"
#include "engine/core/error.h"

namespace engine {

void SoundSource::Reflect(TypeBuilder<SoundSource>& t) {
    t.Field("sound", &SoundSource::sound)
        .Field("playOnStart", &SoundSource::playOnStart)
        .Field("stopOnDisable", &SoundSource::stopOnDisable)
        .Operation("Play", &SoundSource::Play)
        .Operation("Stop", &SoundSource::Stop);
}

void SoundSource::Play() {
    SoundAsset& s = *sound;
    s.Play();
    // Copied now because another user of the asset may replace its last voice.
    voice_ = s.lastVoice();
}

void SoundSource::Stop() {
    SoundAsset& s = *sound;
    if (s.bus == SoundBus::Music) {
        s.Stop();
        return;
    }
    world().Service<Audio>().Stop(voice_, s.fadeOut);
    voice_ = {};
}

void SoundSource::Start() {
    if (playOnStart) Play();
}

void SoundSource::OnDisable() {
    SoundAsset* s = sound.get();
    // Music plays on after its source is disabled, and a missing sound is tolerated here.
    if (!s || !voice_ || !stopOnDisable || s->bus == SoundBus::Music) return;
    world().Service<Audio>().Stop(voice_, s->fadeOut);
    voice_ = {};
}

void StepSounds::Reflect(TypeBuilder<StepSounds>& t) {
    t.Field("sound", &StepSounds::sound)
        .Field("footPan", &StepSounds::footPan)
        .Range(0, 1)
        .Operation("Step", &StepSounds::Step);
}

void StepSounds::Step(float side) {
    // With footPan 0.3, a side of -1 shifts the pan by -0.3.
    sound->PlayAt(transform().position(), std::clamp(side, -1.0f, 1.0f) * footPan);
}

}  // namespace engine
