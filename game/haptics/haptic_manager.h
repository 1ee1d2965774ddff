#pragma once

// The game's haptic feedback: single pulses and short patterns, each pulse played only while
// the stored preference "HapticEnabled" allows it.

#include <vector>

#include "engine/audio/sound_asset.h"
#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/data/reflection.h"
#include "game/framework/singleton.h"

enum class HapticKind : int {
    Selection = 0,
    Success = 1,
    Warning = 2,
    Failure = 3,
    LightImpact = 4,
    MediumImpact = 5,
    HeavyImpact = 6,
};

// A sound that goes with the pulses of one kind, set in level data: once per burst of pulses
// (none within `minInterval` seconds of its last start). It plays whether or not haptics are
// on: the sound setting governs it.
struct HapticSound {
    HapticKind type = HapticKind::Selection;
    engine::Ref<engine::SoundAsset> sound;
    float minInterval = 0;
    double lastPlayed = -1e9;
    static void Reflect(engine::TypeBuilder<HapticSound>& t);
};

class HapticManager : public TolvaneCore::Singleton::NonPersistentSingleton<HapticManager> {
public:
    static constexpr const char* kPreferenceKey = "HapticEnabled";

    std::vector<HapticSound> pulseSounds;

    // The registered manager, else the first live one, else a new object "HapticManager"
    // carrying one. Never empty.
    static HapticManager& Instance();

    // True when the preference, read now with default 1, is exactly 1.
    bool IsHapticEnabled() const;

    void PlayHaptic(HapticKind type);
    // `count` pulses, the first at once, each further one `delayTime` seconds later.
    void PlayCoroutineHaptic(HapticKind type, int count, float delayTime);
    // A pulse every `delayTime` seconds while less than `time` seconds have passed.
    void PlayCoroutineHaptic(HapticKind type, float time, float delayTime);
    // Pulses every `delayTime` seconds until stopped; returned unstarted.
    engine::Routine PlayCoroutineHaptic(HapticKind type, float delayTime);

    engine::Routine PlayCoroutine(HapticKind type, int count, float delayTime);
    engine::Routine PlayCoroutine(HapticKind type, float time, float delayTime);

    void Awake() override;

    static void Reflect(engine::TypeBuilder<HapticManager>& t);

private:
    inline static engine::Handle<HapticManager> _instance;
};
