#pragma once

namespace engine {

// Registers the engine's own types (GameObject, Component, Behaviour, Transform, Asset,
// Template) with the global registry. Idempotent; every World calls it.
void RegisterEngineTypes();

}  // namespace engine
