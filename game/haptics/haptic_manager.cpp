/*
 * Plays haptic pulses, singly or in timed series, along with any sounds set up for the same kind.
 * The series all go through PlayHaptic, so sound spacing and the player's preference apply to
 * every pulse.
 */
#include "game/haptics/haptic_manager.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/haptics/haptics.h"
#include "engine/platform/preferences.h"

HapticManager& HapticManager::Instance() {
    if (!_instance) {
        engine::World& world = engine::World::Current();
        if (HapticManager* found = world.FindFirstComponent<HapticManager>()) {
            _instance = found;
        } else {
            engine::GameObject& go = world.CreateObject("HapticManager");
            _instance = &go.AddComponent<HapticManager>();
        }
    }
    return *_instance.get();
}

void HapticManager::Awake() {
    NonPersistentSingleton::Awake();
    // A second manager removes its whole object, not just the component, and the first stays the
    // instance.
    if (_instance && _instance.get() != this)
        world().Destroy(gameObject());
    else
        _instance = this;
}

bool HapticManager::IsHapticEnabled() const {
    // With nothing stored, the default of 1 leaves haptics on.
    return world().preferences().GetInt(kPreferenceKey, 1) == 1;
}

void HapticManager::PlayHaptic(HapticKind type) {
    const double now = world().time().time;
    for (HapticSound& s : pulseSounds) {
        // Each entry keeps its own spacing: with minInterval 0.1 and a last play at 2.0, a request
        // at 2.05 is silent and one at 2.2 sounds.
        if (s.type != type || now - s.lastPlayed < s.minInterval) continue;
        s.lastPlayed = now;
        s.sound->Play();
    }
    // Placed after the sounds, so turning haptics off does not mute them.
    if (!IsHapticEnabled()) return;
    // The cast relies on both enums numbering their kinds alike.
    world().Service<engine::Haptics>().Play(static_cast<engine::HapticKind>(type));
}

// The second argument's type picks the overload: 3 means three pulses, 3.0f means pulses for three
// seconds.
void HapticManager::PlayCoroutineHaptic(HapticKind type, int count, float delayTime) {
    StartCoroutine(PlayCoroutine(type, count, delayTime));
}

void HapticManager::PlayCoroutineHaptic(HapticKind type, float time, float delayTime) {
    StartCoroutine(PlayCoroutine(type, time, delayTime));
}

engine::Routine HapticManager::PlayCoroutineHaptic(HapticKind type, float delayTime) {
    // Never finishes by itself, so whoever starts it must stop it.
    for (;;) {
        PlayHaptic(type);
        co_await engine::WaitForSeconds{delayTime};
    }
}

engine::Routine HapticManager::PlayCoroutine(HapticKind type, int count, float delayTime) {
    for (int i = 0; i < count; ++i) {
        PlayHaptic(type);
        co_await engine::WaitForSeconds{delayTime};
    }
}

engine::Routine HapticManager::PlayCoroutine(HapticKind type, float time, float delayTime) {
    const double start = world().time().time;
    // Checked before each pulse: a time of 1 with a delay of 0.4 pulses at about 0, 0.4 and 0.8.
    while (world().time().time - start < time) {
        PlayHaptic(type);
        co_await engine::WaitForSeconds{delayTime};
    }
}

void HapticSound::Reflect(engine::TypeBuilder<HapticSound>& t) {
    t.Field("type", &HapticSound::type)
        .Field("sound", &HapticSound::sound)
        .Field("minInterval", &HapticSound::minInterval);
}

void HapticManager::Reflect(engine::TypeBuilder<HapticManager>& t) {
    t.Field("pulseSounds", &HapticManager::pulseSounds);
}
