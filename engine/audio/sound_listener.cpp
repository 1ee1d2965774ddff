/*
 * Points the Audio service at this object's transform while enabled.
 */
#include "engine/audio/sound_listener.h"

#include "engine/audio/audio.h"

namespace engine {

void SoundListener::Reflect(TypeBuilder<SoundListener>&) {}

void SoundListener::OnEnable() {
    world().Service<Audio>().SetListener(&transform());
}

void SoundListener::OnDisable() {
    Audio& audio = world().Service<Audio>();
    // A listener enabled later has replaced this one and must stay.
    if (audio.listener() == &transform()) audio.SetListener(nullptr);
}

}  // namespace engine
