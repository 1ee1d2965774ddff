#pragma once

// The haptics device: plays one feedback of a given kind. Every pulse is recorded in the trace
// (kind "haptic"); a front end with a real actuator plugs it in as a HapticDevice, and without
// one (headless, or no actuator found) the trace is the only output.

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/core/world.h"

namespace engine {

// The feedback kinds a game can ask for. The values are stable: level data may give numbers.
enum class HapticKind : int {
    Selection = 0,
    Success = 1,
    Warning = 2,
    Failure = 3,
    LightImpact = 4,
    MediumImpact = 5,
    HeavyImpact = 6,
};

// "Selection", "Success"...; nullptr for a value outside the enumeration.
const char* HapticKindName(HapticKind kind);

// A real actuator. How each kind feels (pattern, strength, length) is the device's business.
class HapticDevice {
public:
    virtual ~HapticDevice() = default;
    // Plays one pulse. May throw; the service then logs and stops using the device.
    virtual void Play(HapticKind kind) = 0;
    // Short name for the log ("gamepad rumble", "phone actuator").
    virtual std::string_view name() const = 0;
};

class Haptics : public WorldService {
public:
    explicit Haptics(World& world) : WorldService(world) {}

    // Plays one pulse of `kind`: traced, then passed to the device if there is one. A value
    // outside the enumeration is a caller error (InvalidOperationError) and plays nothing.
    void Play(HapticKind kind);

    // Installs the device pulses go to; nullptr returns to trace-only.
    void SetDevice(std::unique_ptr<HapticDevice> device) { device_ = std::move(device); }
    HapticDevice* device() const { return device_.get(); }

    // Pulses played since the world started.
    uint64_t pulseCount() const { return pulses_; }

private:
    std::unique_ptr<HapticDevice> device_;
    uint64_t pulses_ = 0;
};

}  // namespace engine
