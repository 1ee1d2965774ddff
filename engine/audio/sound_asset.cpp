/*
 * Turns a sound's level data into voices. OnLoaded checks the fields; Play, PlayPanned and PlayAt
 * settle gain and pan; Start builds the parameters and sends them to the Audio service as music or
 * as an effect. Decoding waits until clip() is first called, which Start does.
 */
#include "engine/audio/sound_asset.h"

#include <algorithm>

#include "engine/audio/audio.h"
#include "engine/core/error.h"

namespace engine {

namespace {
Audio& AudioOf(const Asset& asset) {
    World* w = asset.world();
    return (w ? *w : World::Current()).Service<Audio>();
}
}  // namespace

void SoundAsset::Reflect(TypeBuilder<SoundAsset>& t) {
    t.Field("file", &SoundAsset::file)
        .Field("volume", &SoundAsset::volume)
        .Field("pitchMin", &SoundAsset::pitchMin)
        .Field("pitchMax", &SoundAsset::pitchMax)
        .Field("pan", &SoundAsset::pan)
        .Field("loop", &SoundAsset::loop)
        .Field("bus", &SoundAsset::bus)
        .Field("fadeIn", &SoundAsset::fadeIn)
        .Field("fadeOut", &SoundAsset::fadeOut)
        .Field("minDistance", &SoundAsset::minDistance)
        .AtLeast(0)
        .Field("maxDistance", &SoundAsset::maxDistance)
        .AtLeast(0)
        .Operation("Play", &SoundAsset::Play)
        .Operation("Stop", &SoundAsset::Stop);
}

// The range checks on volume, pitch, pan and fades are written negated so that a NaN, which fails
// every such comparison, is refused too.
void SoundAsset::OnLoaded() {
    if (file.empty()) throw DataError("field 'file': a sound needs a file (\"sounds/x.wav\")");
    if (!(volume >= 0 && volume <= 4)) throw DataError("field 'volume': must lie in [0, 4]");
    if (!(pitchMin > 0.05f && pitchMax <= 8 && pitchMin <= pitchMax))
        throw DataError("fields 'pitchMin', 'pitchMax': need 0.05 < pitchMin <= pitchMax <= 8");
    if (!(pan >= -1 && pan <= 1)) throw DataError("field 'pan': must lie in [-1, 1]");
    if (!(fadeIn >= 0 && fadeOut >= 0)) throw DataError("fields 'fadeIn', 'fadeOut': negative");
    // Keeps PlayAt's divisor above zero.
    if (maxDistance > 0 && !(maxDistance > minDistance))
        throw DataError("fields 'minDistance', 'maxDistance': maxDistance must exceed minDistance");
    // Decoded when first played: a scene names sounds (every venue's music) that a level may
    // never play. A file that is not there is refused now; one that does not decode is found by
    // the whole data check, which decodes every sound file.
    AudioOf(*this).CheckClipFile(file);
}

const SoundClip& SoundAsset::clip() const {
    if (!clip_) clip_ = &AudioOf(*this).LoadClip(file);
    return *clip_;
}

void SoundAsset::Play() {
    PlayPanned(0);
}

void SoundAsset::PlayPanned(float shift) {
    Start(1, pan + shift);
}

void SoundAsset::PlayAt(Vector3 position, float shift) {
    const Transform* ear = AudioOf(*this).listener();
    if (maxDistance <= 0 || !ear) {
        PlayPanned(shift);
        return;
    }
    const Vector3 away = position - ear->position();
    const float distance = away.magnitude();
    // last_ is untouched here, so Stop still acts on the earlier voice.
    if (distance >= maxDistance) return;
    // With minDistance 2 and maxDistance 10, a distance of 4 gives 6 / 8 = 0.75; below 2 the
    // quotient passes 1 and is clamped.
    const float gain =
        std::clamp((maxDistance - distance) / (maxDistance - minDistance), 0.0f, 1.0f);
    // The share of the offset along the ear's right: 1 straight right, -1 straight left, 0 ahead
    // or behind. At almost no distance the division is skipped.
    const float side = distance > 1e-4f ? Vector3::Dot(away, ear->right()) / distance : 0.0f;
    Start(gain, pan + side + shift);
}

void SoundAsset::Start(float volumeScale, float panTo) {
    Audio& audio = AudioOf(*this);
    VoiceParams p;
    p.volume = volume * volumeScale;
    p.pitch = audio.Vary(pitchMin, pitchMax);
    p.pan = std::clamp(panTo, -1.0f, 1.0f);
    p.loop = loop;
    p.bus = bus;
    p.fadeIn = fadeIn;
    // Music leaves last_ alone, since Stop finds the track by its clip instead.
    if (bus == SoundBus::Music)
        audio.PlayMusic(clip(), p, path());
    else
        last_ = audio.Play(clip(), p, path());
}

void SoundAsset::Stop() {
    Audio& audio = AudioOf(*this);
    if (bus == SoundBus::Music) {
        // Compares the cached pointer, not clip(), so stopping a track that never played decodes
        // nothing.
        if (clip_ && audio.music() == clip_) audio.StopMusic(fadeOut);
        return;
    }
    // Only the latest start is stopped; earlier overlapping ones run on.
    audio.Stop(last_, fadeOut);
    last_ = {};
}

}  // namespace engine
