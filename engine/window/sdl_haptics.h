#pragma once

// The rumble of the first haptic device SDL finds (a game controller, a phone's actuator) as
// the engine's haptics device.

#include <memory>

#include "engine/haptics/haptics.h"

namespace engine::window {

// nullptr when SDL finds no device that can rumble.
std::unique_ptr<HapticDevice> OpenSdlHapticDevice();

}  // namespace engine::window
