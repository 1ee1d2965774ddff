#pragma once

// Components that play sound assets: a source that callback lists and its own start can play
// (a level's music, a looping hum), and footsteps that follow how far their object walks.

#include "engine/audio/sound_asset.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace engine {

class SoundSource : public Behaviour {
public:
    Ref<SoundAsset> sound;
    bool playOnStart = false;
    // Effects only: a level's music plays on across the level's end until another replaces it.
    bool stopOnDisable = true;

    void Play();
    void Stop();

    void Start() override;
    void OnDisable() override;
    static void Reflect(TypeBuilder<SoundSource>& t);

private:
    VoiceId voice_;
};

// Plays `sound` once every `stride` metres the object walks over the ground. A jump of more
// than `maxStep` metres in one frame (a teleport, a glide) resets the count.
class StepSounds : public Behaviour {
public:
    Ref<SoundAsset> sound;
    float stride = 0.8f;
    float maxStep = 1.0f;

    void OnEnable() override;
    void LateUpdate() override;
    void OnLoaded() override;
    static void Reflect(TypeBuilder<StepSounds>& t);

private:
    Vector3 last_;
    float walked_ = 0;
};

}  // namespace engine
