#pragma once

// Game-wide tuning values and the shared camera rig of the game scene. Levels carry no cameras
// of their own: each new level takes these and reconfigures them.

#include "engine/camera/cameras.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/transform.h"
#include "engine/data/reflection.h"
#include "game/framework/base_controller.h"

class CamTarget;

class ConfigController : public BaseController {
public:
    float playerMovementSpeed = 2;
    float possesTime = 6;
    engine::Ref<engine::VirtualCamera> ghostVCam;
    engine::Ref<engine::VirtualCamera> successVCam;
    engine::Ref<engine::VirtualCamera> failVCam;
    engine::Ref<engine::VirtualCamera> openingVCam;
    engine::Ref<engine::Transform> openingCameraTarget;
    // The camera follow target; the data names any behaviour, and GetCamTarget checks its class.
    engine::Ref<engine::Behaviour> camTarget;

    float GetSpeed() const { return playerMovementSpeed; }
    float GetPossessionTime() const { return possesTime; }
    // The follow target as its own class (defaulted so this header needs only a declaration).
    // Throws EmptyReferenceError when unset and InvalidOperationError when of another class.
    template <class T = CamTarget>
    T& GetCamTarget() const {
        engine::Behaviour& b = camTarget.Require();
        if (auto* t = dynamic_cast<T*>(&b)) return *t;
        throw engine::InvalidOperationError(Describe() + ": camTarget is a " +
                                            engine::TypeNameOf(typeid(b)) + ", not a " +
                                            engine::TypeNameOf(typeid(T)));
    }

    void OnLoaded() override;
    static void Reflect(engine::TypeBuilder<ConfigController>& t);
};
