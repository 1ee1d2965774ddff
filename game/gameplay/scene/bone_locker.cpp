/*
 * Awake stores the local angles and LateUpdate writes them back over each frame's pose.
 */
#include "game/gameplay/scene/bone_locker.h"

#include "engine/core/transform.h"

void BoneLocker::Reflect(engine::TypeBuilder<BoneLocker>&) {}

void BoneLocker::Awake() {
    rotation = transform().localEulerAngles();
}

void BoneLocker::LateUpdate() {
    transform().SetLocalEulerAngles(rotation);
}
