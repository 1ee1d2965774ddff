#include "engine/audio/sound_source.h"

#include <cmath>

#include "engine/audio/audio.h"
#include "engine/core/error.h"
#include "engine/core/transform.h"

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
    if (!s || !voice_ || !stopOnDisable || s->bus == SoundBus::Music) return;
    world().Service<Audio>().Stop(voice_, s->fadeOut);
    voice_ = {};
}

void StepSounds::Reflect(TypeBuilder<StepSounds>& t) {
    t.Field("sound", &StepSounds::sound)
        .Field("stride", &StepSounds::stride)
        .Field("maxStep", &StepSounds::maxStep);
}

void StepSounds::OnLoaded() {
    if (!(stride > 0.05f)) throw DataError("field 'stride': must be more than 0.05 m");
    if (!(maxStep > 0)) throw DataError("field 'maxStep': must be positive");
}

void StepSounds::OnEnable() {
    last_ = transform().position();
    walked_ = 0;
}

void StepSounds::LateUpdate() {
    const Vector3 now = transform().position();
    const float dx = now.x - last_.x, dz = now.z - last_.z;
    last_ = now;
    const float step = std::sqrt(dx * dx + dz * dz);
    if (step > maxStep) {
        walked_ = 0;
        return;
    }
    walked_ += step;
    if (walked_ < stride) return;
    walked_ -= stride;
    sound->Play();
}

}  // namespace engine
