#pragma once

namespace engine {

// Registers the haptics types level data can name (the HapticKind enumeration). Idempotent.
void RegisterHapticsTypes();

}  // namespace engine
