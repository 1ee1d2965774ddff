#pragma once

// Punch or shake of a value through an accessor (see value_driver.h): the target moves by a
// wobble offset around the value it had when the tween started, and ends on that value.

#include <utility>

#include "engine/tweening/value_driver.h"
#include "engine/tweening/wobble.h"

namespace engine::tween {

namespace detail {
inline Vector2 AddOffset(Vector2 base, Vector2 offset) {
    return base + offset;
}
inline Vector3 AddOffset(Vector3 base, Vector3 offset) {
    return base + offset;
}
// Rotation offsets are Euler degrees about the target's own axes.
inline Quaternion AddOffset(Quaternion base, Vector3 offset) {
    return base * Quaternion::Euler(offset);
}
}  // namespace detail

template <class Accessor, class Offset>
class WobbleDriver final : public TweenDriver {
public:
    using Value = typename Accessor::Value;

    WobbleDriver(Accessor accessor, Wobble<Offset> wobble, bool snap = false)
        : accessor_(std::move(accessor)), wobble_(std::move(wobble)), snap_(snap) {}

    void Capture() override { base_ = accessor_.Get(); }
    void Apply(float progress, int) override {
        Value v = detail::AddOffset(base_, wobble_.At(progress));
        accessor_.Set(snap_ ? detail::SnapValue(v) : v);
    }
    void SetSnap(bool snap) override { snap_ = snap; }

private:
    Accessor accessor_;
    Wobble<Offset> wobble_;
    Value base_{};
    bool snap_;
};

}  // namespace engine::tween
