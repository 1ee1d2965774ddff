#pragma once

// A sound as level data: the file it plays and how (volume, a pitch range each start picks
// from, pan, loop, bus, fades). Callback lists name it directly
// ({"target": "@sounds/Door", "method": "Play"}); the file is decoded when the asset loads, so
// playing never reads or decodes.
//
//   {"format": 1, "type": "SoundAsset", "file": "sounds/door.wav", "volume": 0.8,
//    "pitchMin": 0.95, "pitchMax": 1.05}
//
// With "maxDistance" a sound played at a place is positional: heard at its volume within
// "minDistance" of the listener (SoundListener), fading linearly to silence at maxDistance,
// and panned towards the listener's side it comes from.

#include <string>

#include "engine/audio/mixer.h"
#include "engine/core/math.h"
#include "engine/data/asset.h"
#include "engine/data/reflection.h"

namespace engine {

class SoundAsset : public Asset {
public:
    std::string file;  // under the data folder: "sounds/door.wav" or ".ogg"
    float volume = 1;
    float pitchMin = 1;
    float pitchMax = 1;
    float pan = 0;
    bool loop = false;
    SoundBus bus = SoundBus::Effects;
    float fadeIn = 0;
    float fadeOut = 0.15f;  // when stopped
    float minDistance = 0;  // metres from the listener
    float maxDistance = 0;  // 0: not positional

    // Starts the sound (music: becomes the playing track). Plays over earlier starts.
    void Play();
    // Plays with the pan moved by `shift` (kept within -1 to 1).
    void PlayPanned(float shift);
    // Plays from a place in the world: quieter with distance and panned by side when the sound
    // is positional and there is a listener; not started at all beyond maxDistance.
    void PlayAt(Vector3 position, float shift = 0);
    // Stops this asset's latest voice (music: the track, if it is this one).
    void Stop();

    // The decoded samples (decoded on first use).
    const SoundClip& clip() const;
    VoiceId lastVoice() const { return last_; }

    void OnLoaded() override;
    static void Reflect(TypeBuilder<SoundAsset>& t);

private:
    void Start(float volumeScale, float pan);

    mutable const SoundClip* clip_ = nullptr;
    VoiceId last_;
};

}  // namespace engine
