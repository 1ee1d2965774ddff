#pragma once

// Components that play sound assets: a source that callback lists and its own start can play
// (a level's music, a looping hum), and footsteps on the steps of the object's walking clips.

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

// Plays `sound` on each "Step" event of the walking clips (the animator calls Step with the
// event's value: -1 for the left foot, 1 for the right), panned `footPan` towards that foot; a
// positional sound is heard from where the object stands.
class StepSounds : public Behaviour {
public:
    Ref<SoundAsset> sound;
    float footPan = 0.15f;

    void Step(float side);
    static void Reflect(TypeBuilder<StepSounds>& t);
};

}  // namespace engine
