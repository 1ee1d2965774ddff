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

// Only a person timer of no length is refused: the timer's fill divides by it. Negative values
// are allowed (a negative speed walks backwards, a negative timer runs out at once).
void ConfigController::OnLoaded() {
    if (possesTime == 0)
        throw engine::DataError("possesTime: a person timer cannot last 0 seconds");
}
