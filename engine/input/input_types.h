#pragma once

namespace engine {

// Input has no level-data types of its own; kept so every service registers the same way.
// Idempotent.
void RegisterInputTypes();

}  // namespace engine
