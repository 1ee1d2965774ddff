#pragma once

// What a single tween animates. The manager owns the timing (delay, loops, easing) and hands the
// driver the eased progress of the current loop; the driver reads and writes its target.

#include <variant>

#include "engine/core/math.h"

namespace engine::tween {

// A start value given to From(value); each driver accepts the type it animates.
using TweenValue = std::variant<float, Vector2, Vector3, Quaternion, Color>;

class TweenDriver {
public:
    TweenDriver() = default;
    TweenDriver(const TweenDriver&) = delete;
    TweenDriver& operator=(const TweenDriver&) = delete;
    virtual ~TweenDriver() = default;

    // Called once when the tween starts playing: reads the start state from the target. A start
    // fixed earlier by From stays.
    virtual void Capture() = 0;
    // Puts the target at `progress` (eased, 0 to 1, may overshoot) of the current loop, after
    // `increments` whole loops of incremental looping.
    virtual void Apply(float progress, int increments) = 0;

    // The target jumps to the end state now and the tween animates back to where it was.
    // Drivers without a meaningful reverse throw InvalidOperationError.
    virtual void MakeFrom();
    // The target jumps to `start` now and animates from there to the end value.
    virtual void MakeFrom(const TweenValue& start);
    // Rounds animated values to whole numbers.
    virtual void SetSnap(bool snap);
};

}  // namespace engine::tween
