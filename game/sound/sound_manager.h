#pragma once

// The player's sound setting: the preference "SoundEnabled" (on when missing or 1), kept
// beside "HapticEnabled" in the preferences store. A button's callback list toggles it; the
// optional label shows the current state.

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/data/reflection.h"
#include "engine/ui/ui_elements.h"

class SoundManager : public engine::Behaviour {
public:
    static constexpr const char* kPreferenceKey = "SoundEnabled";
    static constexpr const char* kOnText = "SOUND ON";
    static constexpr const char* kOffText = "SOUND OFF";

    engine::Ref<engine::Text> label;  // optional

    bool IsSoundEnabled() const;
    // Stores the setting and applies it at once.
    void SetSoundEnabled(bool enabled);
    void ToggleSound();

    void Awake() override;
    static void Reflect(engine::TypeBuilder<SoundManager>& t);

private:
    void Apply(bool enabled);
};
