#pragma once

// The object the ghost camera follows: it stays under the followed ghost at its own creation
// height and moves the camera's follow offset, at a bounded speed, towards the offset that would
// put the camera at the ghost's target point. Locked, it stops where it is.

#include "engine/camera/cameras.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/transform.h"
#include "engine/data/reflection.h"

class CamTarget : public engine::Behaviour {
public:
    static void Reflect(engine::TypeBuilder<CamTarget>& t);

    engine::Ref<engine::Transform> movementSource;
    engine::Ref<engine::Transform> offsetSource;
    engine::Ref<engine::VirtualCamera> ghostCam;
    float camSpeed = 2;
    bool lockCamTarget = false;
    // The camera whose follow-offset body is moved (ghostCam as it was on creation).
    engine::Handle<engine::VirtualCamera> _transposer;
    float y = 0;

    void SetTarget(engine::Transform* ghostTarget, engine::Transform* _target);
    void LockCam();

    void Awake() override;
    void Update() override;
};
