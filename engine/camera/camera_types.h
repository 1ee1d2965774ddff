#pragma once

namespace engine {

// Registers the camera types for level data: VirtualCamera (with its FollowOffsetBody record)
// and CameraDirector. Idempotent.
void RegisterCameraTypes();

}  // namespace engine
