/*
 * Moves the camera's follow target each frame and eases the camera's offset towards a second
 * point. SetTarget supplies both sources, and either may be empty, in which case its half of the
 * update is skipped.
 */
#include "game/gameplay/ghost/cam_target.h"

#include <cmath>
#include <string>

#include "engine/core/error.h"
#include "engine/core/world.h"

void CamTarget::Reflect(engine::TypeBuilder<CamTarget>& t) {
    t.Field("ghostCam", &CamTarget::ghostCam)
        .Field("camSpeed", &CamTarget::camSpeed)  // units a second
        .AtLeast(0)
        .Field("lockCamTarget", &CamTarget::lockCamTarget)
        .Operation("LockCam", &CamTarget::LockCam);
}

void CamTarget::Awake() {
    y = transform().position().y;
    _transposer = &ghostCam.Require();
}

// Also releases the lock, so following resumes after an earlier LockCam.
void CamTarget::SetTarget(engine::Transform* ghostTarget, engine::Transform* _target) {
    movementSource = ghostTarget;
    offsetSource = _target;
    lockCamTarget = false;
}

void CamTarget::LockCam() {
    lockCamTarget = true;
}

void CamTarget::Update() {
    if (lockCamTarget) return;
    if (engine::Transform* followed = movementSource.get()) {
        const engine::Vector3 p = followed->position();
        transform().SetPosition({p.x, y, p.z});
    }
    if (engine::Transform* offset = offsetSource.get()) {
        // Measured after the move above, so the offset fits this frame's position. With camSpeed 2
        // and a 0.02 second frame, it changes by at most 0.04 units.
        const engine::Vector3 desired = offset->position() - transform().position();
        engine::FollowOffsetBody& body = _transposer.Require().body();
        body.followOffset = engine::Vector3::MoveTowards(body.followOffset, desired,
                                                         camSpeed * world().time().deltaTime);
    }
}
