/*
 * Counts and traces a pulse, then forwards it to the installed device. The kind is checked first,
 * so a bad value is neither counted nor traced, and a device failure comes too late to undo either
 * record.
 */
#include "engine/haptics/haptics.h"

#include <string>

#include "engine/core/error.h"
#include "engine/core/log.h"
#include "engine/core/trace.h"

namespace engine {

const char* HapticKindName(HapticKind kind) {
    switch (kind) {
        case HapticKind::Selection:
            return "Selection";
        case HapticKind::Success:
            return "Success";
        case HapticKind::Warning:
            return "Warning";
        case HapticKind::Failure:
            return "Failure";
        case HapticKind::LightImpact:
            return "LightImpact";
        case HapticKind::MediumImpact:
            return "MediumImpact";
        case HapticKind::HeavyImpact:
            return "HeavyImpact";
    }
    // Reached by a value outside the enumeration, such as a cast number; Play tests for this null
    // before using the name.
    return nullptr;
}

void Haptics::Play(HapticKind kind) {
    const char* name = HapticKindName(kind);
    if (!name)
        throw InvalidOperationError("haptics: unknown feedback kind " +
                                    std::to_string(static_cast<int>(kind)));
    ++pulses_;
    if (world().trace().enabled())
        world().trace().Emit("haptic", {{"type", name}, {"value", static_cast<int>(kind)}});
    if (!device_) return;
    try {
        device_->Play(kind);
    } catch (const std::exception& e) {
        // A broken actuator must not take the game down; the trace keeps recording pulses.
        Log::Warning("haptics: device '" + std::string(device_->name()) + "' failed (" + e.what() +
                     "); pulses are only traced from now on");
        // Later pulses now stop at the null check above, so one broken device logs one warning.
        // The message needs the device's name, so it comes first.
        device_.reset();
    }
}

}  // namespace engine
