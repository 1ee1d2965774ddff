/*
 * Makes the audio types nameable in level data and hooks sound files into the data tools. Both
 * extensions get a check, which loads the clip through the world's Audio service, and a decoder,
 * which works from paths alone and needs no world.
 */
#include "engine/audio/audio_types.h"

#include "engine/audio/audio.h"
#include "engine/audio/sound_asset.h"
#include "engine/audio/sound_clip.h"
#include "engine/audio/sound_listener.h"
#include "engine/audio/sound_source.h"
#include "engine/data/asset_database.h"
#include "engine/data/data_check.h"
#include "engine/data/engine_types.h"
#include "engine/data/reflection.h"

namespace engine {

void RegisterAudioTypes() {
    static bool done = false;
    if (done) return;
    // Set before the work, so a call that comes back here during registration returns at once.
    done = true;
    RegisterEngineTypes();
    TypeRegistry& r = TypeRegistry::Global();
    r.RegisterEnum<SoundBus>("SoundBus",
                             {{"Effects", SoundBus::Effects}, {"Music", SoundBus::Music}});
    r.Register<SoundAsset, Asset>("SoundAsset");
    r.Register<SoundSource, Behaviour>("SoundSource");
    r.Register<StepSounds, Behaviour>("StepSounds");
    r.Register<SoundListener, Behaviour>("SoundListener");
    // A data check decodes every sound file, named by a sound asset or not, ahead on the
    // asset database's threads.
    for (const char* extension : {".wav", ".ogg"}) {
        DataCheck::AddFileKind(extension, [](World& world, const std::string& file) {
            world.Service<Audio>().LoadClip(file);
        });
        AssetDatabase::RegisterDecoder(
            extension,
            [](const std::string& fullPath, const std::string& file) -> std::shared_ptr<void> {
                // The SoundClip travels as an untyped shared pointer, so whoever takes it must
                // cast back to exactly this type.
                return std::make_shared<SoundClip>(LoadSoundFile(fullPath, file));
            });
    }
}

}  // namespace engine
