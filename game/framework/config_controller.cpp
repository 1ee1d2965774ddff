#include "game/framework/config_controller.h"

#include <cmath>

void ConfigController::Reflect(engine::TypeBuilder<ConfigController>& t) {
    t.Field("playerMovementSpeed", &ConfigController::playerMovementSpeed)
        .Field("possesTime", &ConfigController::possesTime)
        .Field("ghostVCam", &ConfigController::ghostVCam)
        .Field("successVCam", &ConfigController::successVCam)
        .Field("failVCam", &ConfigController::failVCam)
        .Field("openingVCam", &ConfigController::openingVCam)
        .Field("openingCameraTarget", &ConfigController::openingCameraTarget)
        .Field("camTarget", &ConfigController::camTarget);
}

void ConfigController::OnLoaded() {
    if (!(playerMovementSpeed >= 0))
        throw engine::DataError("playerMovementSpeed: a speed cannot be negative");
    if (!(possesTime > 0)) throw engine::DataError("possesTime: must be above 0 seconds");
}
