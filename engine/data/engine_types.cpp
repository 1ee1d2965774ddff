/*
 * Enters the engine's base types in the global type registry and binds operations to those that
 * can be switched on and off.
 */
#include "engine/data/engine_types.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/data/object_template.h"
#include "engine/data/reflection.h"

namespace engine {

void RegisterEngineTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    TypeRegistry& r = TypeRegistry::Global();
    TypeInfo& go = r.Register<GameObject>("GameObject");
    TypeBuilder<GameObject>(go).Operation("SetActive", &GameObject::SetActive);
    r.Register<Component>("Component");
    // A type follows the base it names: Component comes before Behaviour and Transform, Asset
    // before ObjectTemplate.
    TypeInfo& behaviour = r.Register<Behaviour, Component>("Behaviour");
    TypeBuilder<Behaviour>(behaviour).Operation("SetEnabled", &Behaviour::SetEnabled);
    r.Register<Transform, Component>("Transform");
    r.Register<Asset>("Asset");
    r.Register<ObjectTemplate, Asset>("Template");
}

}  // namespace engine
