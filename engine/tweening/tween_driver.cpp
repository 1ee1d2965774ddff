/*
 * Default bodies for what a driver may leave out: each throws, so from-values and snapping work
 * only where a driver overrides them.
 */
#include "engine/tweening/tween_driver.h"

#include "engine/core/error.h"

namespace engine::tween {

void TweenDriver::MakeFrom() {
    throw InvalidOperationError("this kind of tween has no from-tween");
}

void TweenDriver::MakeFrom(const TweenValue&) {
    throw InvalidOperationError("this kind of tween takes no start value");
}

void TweenDriver::SetSnap(bool) {
    throw InvalidOperationError("this kind of tween cannot snap");
}

}  // namespace engine::tween
