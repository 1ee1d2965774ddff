/*
 * Registers the engine's audio types, then SoundManager as a Behaviour that data can name.
 */
#include "game/sound/sound_types.h"

#include "engine/audio/audio_types.h"
#include "engine/data/reflection.h"
#include "game/sound/sound_manager.h"

void RegisterSoundTypes() {
    engine::RegisterAudioTypes();
    engine::TypeRegistry::Global().Register<SoundManager, engine::Behaviour>("SoundManager");
}
