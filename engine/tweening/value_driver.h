#pragma once

// Tween of one value between a start and an end, written through an accessor: any type with
// `Value Get() const` and `void Set(Value)`.

#include <cmath>
#include <functional>
#include <utility>

#include "engine/core/error.h"
#include "engine/tweening/rotation_math.h"
#include "engine/tweening/tween_driver.h"

namespace engine::tween {

// Reads and writes through two functions.
template <class T>
struct FunctionAccessor {
    using Value = T;
    FunctionAccessor(std::function<T()> get, std::function<void(T)> set)
        : setter(std::move(set)), getter(std::move(get)) {}
    // The setter first: every frame calls it, the getter only when the tween starts.
    std::function<void(T)> setter;
    std::function<T()> getter;
    T Get() const { return getter(); }
    void Set(T v) const { setter(v); }
};

namespace detail {
inline float SnapValue(float v) {
    return std::round(v);
}
inline Vector2 SnapValue(Vector2 v) {
    return {std::round(v.x), std::round(v.y)};
}
inline Vector3 SnapValue(Vector3 v) {
    return {std::round(v.x), std::round(v.y), std::round(v.z)};
}
inline Color SnapValue(Color c) {
    return {std::round(c.r), std::round(c.g), std::round(c.b), std::round(c.a)};
}
inline Quaternion SnapValue(Quaternion q) {
    return q;
}  // rotations have nothing to round

template <class T>
T Interpolate(T a, T b, float t) {
    return a + (b - a) * t;
}
inline Quaternion Interpolate(Quaternion a, Quaternion b, float t) {
    return Quaternion::SlerpUnclamped(a, b, t);
}

// Start of loop k when every loop adds the change from start to end.
template <class T>
T Incremented(T start, T end, int k) {
    return start + (end - start) * static_cast<float>(k);
}
inline Quaternion Incremented(Quaternion start, Quaternion end, int k) {
    return Power(end * Quaternion::Inverse(start), static_cast<float>(k)) * start;
}
}  // namespace detail

template <class Accessor>
class ValueDriver final : public TweenDriver {
public:
    using Value = typename Accessor::Value;

    ValueDriver(Accessor accessor, Value end, bool snap = false)
        : end_(end), snap_(snap), accessor_(std::move(accessor)) {}

    void Capture() override {
        if (!startFixed_) start_ = accessor_.Get();
    }
    void Apply(float progress, int increments) override {
        Value from = start_, to = end_;
        if (increments != 0) {
            from = detail::Incremented(start_, end_, increments);
            to = detail::Incremented(start_, end_, increments + 1);
        }
        Write(detail::Interpolate(from, to, progress));
    }
    void MakeFrom() override {
        Value current = accessor_.Get();
        start_ = end_;
        end_ = current;
        startFixed_ = true;
        Write(start_);
    }
    void MakeFrom(const TweenValue& start) override {
        const Value* v = std::get_if<Value>(&start);
        if (!v) throw InvalidOperationError("from value of the wrong type for this tween");
        start_ = *v;
        startFixed_ = true;
        Write(start_);
    }
    void SetSnap(bool snap) override { snap_ = snap; }

private:
    void Write(Value v) { accessor_.Set(snap_ ? detail::SnapValue(v) : v); }

    // Values first: they and the setter are what every frame reads.
    Value start_{};
    Value end_;
    bool snap_;
    bool startFixed_ = false;
    Accessor accessor_;
};

}  // namespace engine::tween
