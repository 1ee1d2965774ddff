/*
 * Prepares the shared cameras, touch control and sky for a newly built level and hands them its
 * ghost. Awake does the camera work with blending and damping at zero, so the view cuts straight
 * to the new level, and SetCamChangeTime brings both back after a short wait. Start passes the
 * ghost to the touch control, which may not exist yet during Awake. The cameras and the touch
 * control are shared between levels, so what one level leaves in them has to be set again by the
 * next.
 */
#include "game/gameplay/scene/level_behaviour.h"

#include <vector>

#include "engine/core/error.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/render/renderers.h"
#include "game/framework/config_controller.h"
#include "game/framework/controller_hub.h"
#include "game/gameplay/ghost/cam_target.h"
#include "game/gameplay/ghost/ghost_behaviour.h"
#include "game/gameplay/scene/touch_control.h"

void LevelBehaviour::SkyboxColors::Reflect(engine::TypeBuilder<SkyboxColors>& t) {
    t.Field("skyboxColor1", &SkyboxColors::skyboxColor1)
        .Field("skyboxColor2", &SkyboxColors::skyboxColor2);
}

void LevelBehaviour::OutlineColors::Reflect(engine::TypeBuilder<OutlineColors>& t) {
    t.Field("backColor", &OutlineColors::backColor).Field("frontColor", &OutlineColors::frontColor);
}

void LevelBehaviour::Hints::Reflect(engine::TypeBuilder<Hints>& t) {
    t.Field("firstPress", &Hints::firstPress)
        .Field("firstPressDelay", &Hints::firstPressDelay)
        .Field("correctPerson", &Hints::correctPerson);
}

void LevelBehaviour::Reflect(engine::TypeBuilder<LevelBehaviour>& t) {
    t.Field("ghostBehaviour", &LevelBehaviour::ghostBehaviour)
        .Field("skyboxMaterial", &LevelBehaviour::skyboxMaterial)
        .Field("skyboxColors", &LevelBehaviour::skyboxColors)
        .Field("outlineColors", &LevelBehaviour::outlineColors)
        .Field("openingCamTarget", &LevelBehaviour::openingCamTarget)
        .Field("hints", &LevelBehaviour::hints)
        .Operation("SetOutlineColors", &LevelBehaviour::SetOutlineColors);
}

int LevelBehaviour::Color2() {
    // The static local looks the identifier up on the first call only.
    static const int id = engine::Material::PropertyToID("_Color2");
    return id;
}

int LevelBehaviour::Color1() {
    static const int id = engine::Material::PropertyToID("_Color1");
    return id;
}

engine::CameraDirector& LevelBehaviour::Director() const {
    auto* director = world().FindFirstComponent<engine::CameraDirector>();
    if (!director)
        throw engine::NotFoundError(Describe() + ": no live CameraDirector in the loaded scenes");
    return *director;
}

void LevelBehaviour::Awake() {
    // Zero means a cut: without it the camera would glide from the last level's view to this
    // one's.
    Director().SetDefaultBlend(0);
    ConfigController& config = ControllerHub::Get<ConfigController>();
    // The previous level's coroutine left this at kSuccessDamping, so it is cleared again for the
    // camera to reach its new place without lag.
    config.successVCam->body().damping = engine::Vector3{0, 0, 0};

    // The touch control outlives the levels; its labels would keep the first level's number.
    // At start-up it does not exist yet and fills them itself when it is created.
    if (TouchControl* touch = TouchControl::Instance()) touch->ChangeLevelText();

    // A level with its own shot copies the target's place and rotation to the shared camera
    // target, then raises the opening camera to 12, above the ghost camera's 10. The camera is
    // staged even when there is no touch control yet.
    if (openingCamTarget) {
        if (TouchControl* touch = TouchControl::Instance()) touch->SetOpeningCam();
        engine::Transform& shot = config.openingCameraTarget.Require();
        shot.SetPosition(openingCamTarget->position());
        shot.SetRotation(openingCamTarget->rotation());
        config.openingVCam->SetPriority(kOpeningCamPriority);
    } else if (TouchControl* touch = TouchControl::Instance();
               touch && touch->currentLevelNo >= 2) {
        // The touch control locks input and shows the objective when it is created; a level
        // built later in the session needs the same from here.
        touch->SetOpeningCam();
    }

    // Require makes a missing camera fail here, before the ghost is given any of them.
    ConfigureGhost(&config.ghostVCam.Require(), &config.successVCam.Require(),
                   &config.failVCam.Require(), &config.openingVCam.Require());

    GhostBehaviour& ghost = ghostBehaviour.Require();
    config.GetCamTarget().SetTarget(&ghost.transform(), ghost._target.get());
    // The ghost's follow point sits ahead of it: aimed there, the camera shows the way ahead.
    if (engine::Transform* aim = ghost.camTarget.get()) config.ghostVCam->SetLookAt(aim);

    if (skyboxMaterial) {
        // The pairing is crossed on purpose: the sky shader's "_Color2" is the level's first.
        skyboxMaterial->SetColor(Color2(), skyboxColors.skyboxColor1);
        skyboxMaterial->SetColor(Color1(), skyboxColors.skyboxColor2);
    }

    // Started last, once the cameras have their targets and priorities, so the settle time covers
    // the finished setup.
    StartCoroutine(SetCamChangeTime());
}

// By now a touch control is required, while Awake tolerates its absence; a level without one
// throws.
void LevelBehaviour::Start() {
    TouchControl* touch = TouchControl::Instance();
    if (!touch)
        throw engine::NotFoundError(Describe() +
                                    ": no TouchControl in the scene to hand the ghost to");
    touch->SetGhost(&ghostBehaviour.Require());
}

void LevelBehaviour::ConfigureGhost(engine::VirtualCamera* ghostVCam,
                                    engine::VirtualCamera* successVCam,
                                    engine::VirtualCamera* failVCam,
                                    engine::VirtualCamera* openingVCam) {
    // Only the two cameras whose priority is set here are checked; the ghost and opening cameras
    // are passed on as given.
    if (!successVCam || !failVCam)
        throw engine::EmptyReferenceError(Describe() +
                                          ": ConfigureGhost needs the success and fail cameras");
    // Back to 9, just below the ghost camera's 10, in case an outcome on the last level left one
    // of them raised.
    successVCam->SetPriority(kOutcomeCamPriority);
    failVCam->SetPriority(kOutcomeCamPriority);
    ghostBehaviour->SetCameras(ghostVCam, successVCam, failVCam, openingVCam);
}

void LevelBehaviour::SetOutlineColors() {
    std::vector<engine::Outline*> outlines;
    gameObject().GetComponentsInChildren(outlines);
    for (engine::Outline* o : outlines) {
        o->SetBackColor(outlineColors.backColor);
        o->SetFrontColor(outlineColors.frontColor);
    }
}

bool LevelBehaviour::EndsAtDoor() const {
    // A depth-first walk with its own stack, starting at the root itself and stopping at the first
    // "Door". The order of visits does not affect the answer.
    std::vector<engine::Transform*> pending{&transform()};
    while (!pending.empty()) {
        engine::Transform* t = pending.back();
        pending.pop_back();
        if (t->gameObject().CompareTag("Door")) return true;
        for (engine::Transform* child : t->children()) pending.push_back(child);
    }
    return false;
}

engine::Routine LevelBehaviour::SetCamChangeTime() {
    co_await engine::WaitForSeconds{kSettleTime};
    // From 0.1 seconds after Awake, camera changes blend over one second and the success camera
    // follows with a damping of 0.5 on each axis.
    Director().SetDefaultBlend(kBlendTime);
    ControllerHub::Get<ConfigController>().successVCam->body().damping =
        engine::Vector3{kSuccessDamping, kSuccessDamping, kSuccessDamping};
}
