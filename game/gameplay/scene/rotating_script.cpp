/*
 * Turns the object about its own (xRotation, yRotation, zRotation) axis by SpeedRotation each
 * update; the default 5 gives 300 degrees a second at 60 frames, 150 at 30.
 */
#include "game/gameplay/scene/rotating_script.h"

#include "engine/core/transform.h"

void RotatingScript::Reflect(engine::TypeBuilder<RotatingScript>& t) {
    t.Field("xRotation", &RotatingScript::xRotation)
        .Field("yRotation", &RotatingScript::yRotation)
        .Field("zRotation", &RotatingScript::zRotation)
        .Field("SpeedRotation", &RotatingScript::SpeedRotation);
}

void RotatingScript::Update() {
    transform().Rotate(engine::Vector3{xRotation, yRotation, zRotation}, SpeedRotation,
                       engine::Space::Self);
}
