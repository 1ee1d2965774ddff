/*
 * Enters the rendering enums, assets, records and components in the global type registry under the
 * names given here. The engine and model types go in first, then the enums, then the classes with
 * their base types. A flag makes later calls return at once.
 */
#include "engine/render/render_types.h"

#include "engine/data/engine_types.h"
#include "engine/data/reflection.h"
#include "engine/model/model.h"
#include "engine/render/clear_sight.h"
#include "engine/render/material.h"
#include "engine/render/renderers.h"

namespace engine {

void RegisterRenderTypes() {
    static bool done = false;
    if (done) return;
    // Set before the work starts, so a call that comes back in from one of the registrations below
    // returns instead of starting over.
    done = true;
    RegisterEngineTypes();
    RegisterModelTypes();
    TypeRegistry& r = TypeRegistry::Global();
    // The strings are the registered spellings, separate from the C++ enumerators; renaming one
    // changes what data has to say.
    r.RegisterEnum<PrimitiveShape>("PrimitiveShape", {{"Box", PrimitiveShape::Box},
                                                      {"Sphere", PrimitiveShape::Sphere},
                                                      {"Capsule", PrimitiveShape::Capsule},
                                                      {"Cylinder", PrimitiveShape::Cylinder},
                                                      {"Plane", PrimitiveShape::Plane}});
    // Sphere, Cylinder and Box also occur in PrimitiveShape, but as values of another enum; each
    // enum has its own list.
    r.RegisterEnum<ForceFieldShape>("ForceFieldShape", {{"Sphere", ForceFieldShape::Sphere},
                                                        {"Hemisphere", ForceFieldShape::Hemisphere},
                                                        {"Cylinder", ForceFieldShape::Cylinder},
                                                        {"Box", ForceFieldShape::Box}});
    r.RegisterEnum<LightType>("LightType", {{"Directional", LightType::Directional},
                                            {"Point", LightType::Point},
                                            {"Spot", LightType::Spot}});
    r.Register<Material, Asset>("Material");
    // Renderer comes before the two classes that name it as their base; keep that order when
    // adding another kind.
    r.Register<Renderer, Behaviour>("Renderer");
    r.Register<MeshRenderer, Renderer>("MeshRenderer");
    r.Register<SkinnedMeshRenderer, Renderer>("SkinnedMeshRenderer");
    // The two particle records are registered without a base type, since they are parts held by
    // ParticleSystem and not components.
    r.Register<ParticleMainModule>("ParticleMainModule");
    r.Register<ParticleExternalForces>("ParticleExternalForces");
    r.Register<ParticleSystem, Behaviour>("ParticleSystem");
    r.Register<ParticleSystemForceField, Behaviour>("ParticleSystemForceField");
    r.Register<Outline, Behaviour>("Outline");
    r.Register<Light, Behaviour>("Light");
    r.Register<StaticGeometry, Component>("StaticGeometry");
    r.Register<ClearSight, Behaviour>("ClearSight");
}

}  // namespace engine
