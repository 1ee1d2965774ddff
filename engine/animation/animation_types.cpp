/*
 * Describes the animation types to the global type registry, so that level data can name them and
 * spell their enum values as text.
 */
#include "engine/animation/animation_types.h"

#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/animation/state_behaviour.h"
#include "engine/data/engine_types.h"
#include "engine/data/reflection.h"
#include "engine/model/model.h"

namespace engine {

void RegisterAnimationTypes() {
    static bool done = false;
    if (done) return;
    // Set before the calls below, so a nested call made while they run returns at once instead of
    // registering everything twice.
    done = true;
    // Engine and model types go in ahead of the animation types, two of which name a base class:
    // Asset for the controller and Behaviour for Animator.
    RegisterEngineTypes();
    RegisterModelTypes();
    TypeRegistry& r = TypeRegistry::Global();
    // The strings are the spellings data files use, so renaming one breaks existing data even
    // though the code still builds.
    r.RegisterEnum<AnimatorParameterType>("AnimatorParameterType",
                                          {{"Float", AnimatorParameterType::Float},
                                           {"Int", AnimatorParameterType::Int},
                                           {"Bool", AnimatorParameterType::Bool},
                                           {"Trigger", AnimatorParameterType::Trigger}});
    r.RegisterEnum<AnimatorConditionMode>("AnimatorConditionMode",
                                          {{"If", AnimatorConditionMode::If},
                                           {"IfNot", AnimatorConditionMode::IfNot},
                                           {"Greater", AnimatorConditionMode::Greater},
                                           {"Less", AnimatorConditionMode::Less},
                                           {"Equals", AnimatorConditionMode::Equals},
                                           {"NotEqual", AnimatorConditionMode::NotEqual}});
    r.Register<StateBehaviour>("StateBehaviour");
    // The registered name drops the Def of the C++ type; data has to use the registered one.
    r.Register<AnimatorParameterDef>("AnimatorParameter");
    r.Register<AnimatorCondition>("AnimatorCondition");
    r.Register<AnimatorTransition>("AnimatorTransition");
    r.Register<AnimatorClipEvent>("AnimatorClipEvent");
    r.Register<AnimatorStateDef>("AnimatorState");
    r.Register<AnimatorController, Asset>("AnimatorController");
    r.Register<AnimatorStateEvent>("AnimatorStateEvent");
    r.Register<Animator, Behaviour>("Animator");
}

}  // namespace engine
