/*
 * Keeps the sound setting in the preferences and carries it to the audio mute and an optional
 * label; Awake applies the stored value, and a change is stored before it is applied.
 */
#include "game/sound/sound_manager.h"

#include "engine/audio/audio.h"
#include "engine/core/world.h"
#include "engine/platform/preferences.h"

void SoundManager::Reflect(engine::TypeBuilder<SoundManager>& t) {
    t.Field("label", &SoundManager::label)
        .Operation("SetSoundEnabled", &SoundManager::SetSoundEnabled)
        .Operation("ToggleSound", &SoundManager::ToggleSound);
}

bool SoundManager::IsSoundEnabled() const {
    // A missing preference reads as 1, so sound starts on; a value other than 1 means off.
    return world().preferences().GetInt(kPreferenceKey, 1) == 1;
}

void SoundManager::Awake() {
    Apply(IsSoundEnabled());
}

void SoundManager::SetSoundEnabled(bool enabled) {
    world().preferences().SetInt(kPreferenceKey, enabled ? 1 : 0);
    Apply(enabled);
}

void SoundManager::ToggleSound() {
    SetSoundEnabled(!IsSoundEnabled());
}

void SoundManager::Apply(bool enabled) {
    world().Service<engine::Audio>().SetMuted(!enabled);
    if (engine::Text* text = label.get()) text->SetText(enabled ? kOnText : kOffText);
}
