#pragma once

// A sound as level data: the file it plays and how (volume, a pitch range each start picks
// from, pan, loop, bus, fades). Callback lists name it directly
// ({"target": "@sounds/Door", "method": "Play"}); the file is decoded when the asset loads, so
// playing never reads or decodes.
//
//   {"format": 1, "type": "SoundAsset", "file": "sounds/door.wav", "volume": 0.8,
//    "pitchMin": 0.95, "pitchMax": 1.05}

#include <string>

#include "engine/audio/mixer.h"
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

    // Starts the sound (music: becomes the playing track). Plays over earlier starts.
    void Play();
    // Plays with the pan moved by `shift` (kept within -1 to 1).
    void PlayPanned(float shift);
    // Stops this asset's latest voice (music: the track, if it is this one).
    void Stop();

    const SoundClip& clip() const { return *clip_; }
    VoiceId lastVoice() const { return last_; }

    void OnLoaded() override;
    static void Reflect(TypeBuilder<SoundAsset>& t);

private:
    const SoundClip* clip_ = nullptr;
    VoiceId last_;
};

}  // namespace engine
