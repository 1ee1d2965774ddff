#pragma once

namespace engine {

// Registers the rendering types for level data: Material (data asset), Renderer, MeshRenderer,
// SkinnedMeshRenderer, ParticleSystem (with its ParticleMainModule and ParticleExternalForces
// records), ParticleSystemForceField, Outline and Light. Idempotent.
void RegisterRenderTypes();

}  // namespace engine
