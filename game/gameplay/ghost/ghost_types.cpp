/*
 * Makes the behaviours of the ghost's levels known to the type registry under the names level data
 * uses, after the engine types their fields refer to.
 */
#include "game/gameplay/ghost/ghost_types.h"

#include "engine/animation/animation_types.h"
#include "engine/camera/camera_types.h"
#include "engine/data/reflection.h"
#include "engine/physics/physics_types.h"
#include "engine/render/render_types.h"
#include "engine/ui/ui_types.h"
#include "game/gameplay/ghost/cam_target.h"
#include "game/gameplay/ghost/fail_shot.h"
#include "game/gameplay/ghost/ghost_behaviour.h"
#include "game/gameplay/ghost/possesable_behaviour.h"

void RegisterGhostTypes() {
    static bool done = false;
    if (done) return;
    // Set before the work starts, so a call that comes back here during registration returns at
    // once instead of registering twice.
    done = true;
    // The ghost's fields name colliders, cameras, animators, effects and images.
    engine::RegisterPhysicsTypes();
    engine::RegisterCameraTypes();
    engine::RegisterAnimationTypes();
    engine::RegisterRenderTypes();
    engine::RegisterUiTypes();
    engine::TypeRegistry& r = engine::TypeRegistry::Global();
    // The second type argument is the base class; a new behaviour in this folder needs a line here
    // before level data can name it.
    r.Register<GhostBehaviour, engine::Behaviour>("GhostBehaviour");
    r.Register<PossesableBehaviour, engine::Behaviour>("PossesableBehaviour");
    r.Register<PresidentBehaviour, engine::Behaviour>("PresidentBehaviour");
    r.Register<BouncerBehaviour, engine::Behaviour>("BouncerBehaviour");
    r.Register<CamTarget, engine::Behaviour>("CamTarget");
    r.Register<FailShot, engine::Behaviour>("FailShot");
}
