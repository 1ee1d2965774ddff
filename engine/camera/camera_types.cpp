/*
 * Makes the camera classes and the blend-curve enum known to the global type registry, after the
 * engine types, on the first call only.
 */
#include "engine/camera/camera_types.h"

#include "engine/camera/cameras.h"
#include "engine/data/engine_types.h"
#include "engine/data/reflection.h"

namespace engine {

void RegisterCameraTypes() {
    static bool done = false;
    if (done) return;
    // Set before the work, so a nested call during registration returns at once.
    done = true;
    RegisterEngineTypes();
    TypeRegistry& r = TypeRegistry::Global();
    r.RegisterEnum<CameraBlendCurve>(
        "CameraBlendCurve",
        {{"EaseInOut", CameraBlendCurve::EaseInOut}, {"Linear", CameraBlendCurve::Linear}});
    r.Register<FollowOffsetBody>("FollowOffsetBody");
    r.Register<VirtualCamera, Behaviour>("VirtualCamera");
    r.Register<CameraDirector, Behaviour>("CameraDirector");
}

}  // namespace engine
