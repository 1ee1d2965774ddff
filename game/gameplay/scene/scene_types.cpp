/*
 * Enters the types that level data can name into the one global type registry, engine groups first
 * and the scene's own types after them. Each scene entry ties a C++ type to a literal name, and
 * the components and the animation-state hook also give their base class. Because the names are
 * literals, renaming a class leaves its registered name as it was, while editing a literal changes
 * the name that data has to use.
 */
#include "game/gameplay/scene/scene_types.h"

#include "engine/animation/animation_types.h"
#include "engine/animation/state_behaviour.h"
#include "engine/camera/camera_types.h"
#include "engine/core/component.h"
#include "engine/data/engine_types.h"
#include "engine/data/reflection.h"
#include "engine/navigation/navigation_types.h"
#include "engine/render/render_types.h"
#include "engine/ui/ui_types.h"
#include "game/gameplay/scene/agent_behaviour.h"
#include "game/gameplay/scene/blob_shadow.h"
#include "game/gameplay/scene/bone_locker.h"
#include "game/gameplay/scene/catch_zone.h"
#include "game/gameplay/scene/goal_pointer.h"
#include "game/gameplay/scene/hand_gesture.h"
#include "game/gameplay/scene/level_behaviour.h"
#include "game/gameplay/scene/prop_movement_script.h"
#include "game/gameplay/scene/rotating_script.h"
#include "game/gameplay/scene/set_outlinable.h"
#include "game/gameplay/scene/touch_control.h"
#include "game/gameplay/scene/transition_state_behaviour.h"
#include "game/gameplay/scene/trigger_relay.h"
#include "game/gameplay/scene/win_feel.h"

void RegisterSceneTypes() {
    // The engine groups go in ahead of the scene's entries, which name engine::Behaviour and
    // engine::StateBehaviour as their bases.
    engine::RegisterEngineTypes();
    engine::RegisterAnimationTypes();
    engine::RegisterCameraTypes();
    engine::RegisterNavigationTypes();
    engine::RegisterRenderTypes();
    engine::RegisterUiTypes();

    engine::TypeRegistry& r = engine::TypeRegistry::Global();
    r.Register<TouchControl, engine::Behaviour>("TouchControl");
    r.Register<AgentBehaviour, engine::Behaviour>("AgentBehaviour");
    r.Register<CatchZone, engine::Behaviour>("CatchZone");
    // LevelBehaviour's nested records are plain values, so they are registered without a base, and
    // their names do not carry the outer class: Hints goes in as "LevelHints".
    r.Register<LevelBehaviour::SkyboxColors>("SkyboxColors");
    r.Register<LevelBehaviour::OutlineColors>("OutlineColors");
    r.Register<LevelBehaviour::Hints>("LevelHints");
    r.Register<LevelBehaviour, engine::Behaviour>("LevelBehaviour");
    r.Register<RotatingScript, engine::Behaviour>("RotatingScript");
    r.Register<PropMovementScript, engine::Behaviour>("PropMovementScript");
    r.Register<BoneLocker, engine::Behaviour>("BoneLocker");
    // This one hooks into an animation state instead of sitting on an object, hence the different
    // base.
    r.Register<TransitionStateBehaviour, engine::StateBehaviour>("TransitionStateBehaviour");
    r.Register<SetOutlinable, engine::Behaviour>("SetOutlinable");
    r.Register<HandGesture, engine::Behaviour>("HandGesture");
    r.Register<TriggerRelay, engine::Behaviour>("TriggerRelay");
    r.Register<GoalPointer, engine::Behaviour>("GoalPointer");
    r.Register<WinFeel, engine::Behaviour>("WinFeel");
    r.Register<BlobShadow, engine::Behaviour>("BlobShadow");
}
