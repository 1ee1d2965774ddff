/*
 * Decides what stands between the camera and a watched object, and how fast it turns see-through.
 * Set lays up to three lines from the eye towards the object; Near rejects far shapes with a
 * sphere test, and Crosses then clips the lines against an oriented box. SetFrame must run before
 * Fade each frame, because it sets the step by which Fade moves an alpha.
 */
#include "engine/renderer/sight_lines.h"

#include <algorithm>
#include <cmath>

namespace engine::gfx {
namespace {

Vector3 HalfSize(PrimitiveShape shape) {
    switch (shape) {
        case PrimitiveShape::Capsule:
        case PrimitiveShape::Cylinder:
            return {0.5f, 1, 0.5f};
        case PrimitiveShape::Plane:
            return {5, 0, 5};
        case PrimitiveShape::Box:
        case PrimitiveShape::Sphere:
            break;
    }
    return {0.5f, 0.5f, 0.5f};
}

float Component(Vector3 v, int i) {
    return i == 0 ? v.x : i == 1 ? v.y : v.z;
}

}  // namespace

ShapeBox ShapeBox::Of(PrimitiveShape shape, const Mat4& model) {
    ShapeBox b;
    b.centre = {model.at(0, 3), model.at(1, 3), model.at(2, 3)};
    const Vector3 size = HalfSize(shape);
    float half[3];
    for (int c = 0; c < 3; ++c) {
        const Vector3 column{model.at(0, c), model.at(1, c), model.at(2, c)};
        const float length = column.magnitude();
        // A column scaled to nothing gets a zero axis and half size, which avoids a division by
        // zero. Crosses then treats that pair of faces as always passed.
        b.axis[c] = length > 1e-8f ? column * (1.0f / length) : Vector3{};
        half[c] = Component(size, c) * length;
    }
    b.half = {half[0], half[1], half[2]};
    return b;
}

void SightLines::Set(Vector3 eye, Vector3 base, Vector2 heights, float clearance, float margin,
                     float alpha) {
    count_ = 0;
    from_ = eye;
    base_ = base;
    margin_ = margin;
    alpha_ = alpha;
    lo_ = hi_ = eye;
    for (const float h : {heights.x, (heights.x + heights.y) * 0.5f, heights.y}) {
        const Vector3 point = base + Vector3{0, h, 0};
        const Vector3 way = point - eye;
        const float length = way.magnitude();
        // A point within the clearance gets no line. Otherwise the line stops short: at length 10
        // and clearance 1 it ends at 0.9 of the way.
        if (length <= clearance) continue;
        const Vector3 end = eye + way * ((length - clearance) / length);
        to_[count_++] = end;
        lo_ = {std::min(lo_.x, end.x), std::min(lo_.y, end.y), std::min(lo_.z, end.z)};
        hi_ = {std::max(hi_.x, end.x), std::max(hi_.y, end.y), std::max(hi_.z, end.z)};
    }
    const Vector3 m{margin, margin, margin};
    lo_ = lo_ - m;
    hi_ = hi_ + m;
}

bool SightLines::Near(Vector3 c, float r) const {
    if (c.x + r < lo_.x || c.y + r < lo_.y || c.z + r < lo_.z || c.x - r > hi_.x ||
        c.y - r > hi_.y || c.z - r > hi_.z)
        return false;
    const float reach = r + margin_;
    for (int i = 0; i < count_; ++i) {
        const Vector3 way = to_[i] - from_;
        // The clamp keeps the nearest point on the segment; the floor of 1e-12 guards against a
        // zero-length line.
        const float t = std::clamp(
            Vector3::Dot(c - from_, way) / std::max(way.sqrMagnitude(), 1e-12f), 0.0f, 1.0f);
        if ((from_ + way * t - c).sqrMagnitude() <= reach * reach) return true;
    }
    return false;
}

bool SightLines::Crosses(const ShapeBox& box) const {
    for (int i = 0; i < count_; ++i) {
        // The line in the box's own axes, clipped by each pair of faces in turn.
        float enter = 0, leave = 1;
        for (int a = 0; a < 3 && enter <= leave; ++a) {
            const float start = Vector3::Dot(from_ - box.centre, box.axis[a]);
            const float step = Vector3::Dot(to_[i] - from_, box.axis[a]);
            const float half = Component(box.half, a) + margin_;
            if (std::fabs(step) < 1e-9f) {
                // The line runs parallel to these faces and outside them. Setting enter to 2,
                // above any possible leave, marks a miss.
                if (std::fabs(start) > half) enter = 2;
                continue;
            }
            float t0 = (-half - start) / step, t1 = (half - start) / step;
            if (t0 > t1) std::swap(t0, t1);
            enter = std::max(enter, t0);
            leave = std::min(leave, t1);
        }
        if (enter <= leave) return true;
    }
    return false;
}

void SightLines::SetFrame(float seconds, float fadeTime, bool fromLastFrame) {
    // With alpha 0.25, a fadeTime of 0.3 and a frame of 0.016 seconds, the step is 0.75 * 0.016 /
    // 0.3 = 0.04. A step of 1 reaches any target at once.
    step_ = fromLastFrame && fadeTime > 0 ? std::min(1.0f, (1 - alpha_) * seconds / fadeTime) : 1;
}

bool SightLines::CrossesPerson(Vector3 lo, Vector3 hi, float reach) const {
    // A person whose footprint contains the watched base point is taken as the one being watched,
    // so they do not fade.
    if (base_.x >= lo.x - reach && base_.x <= hi.x + reach && base_.z >= lo.z - reach &&
        base_.z <= hi.z + reach)
        return false;
    ShapeBox box;
    box.centre = (lo + hi) * 0.5f;
    box.axis[0] = {1, 0, 0};
    box.axis[1] = {0, 1, 0};
    box.axis[2] = {0, 0, 1};
    box.half = (hi - lo) * 0.5f + Vector3{reach, reach, reach};
    return Crosses(box);
}

float SightLines::Fade(float current, bool inTheWay) const {
    if (!active()) return 1;
    const float target = inTheWay ? alpha_ : 1;
    // The min and max stop at the target, so a large step cannot overshoot it.
    return current < target ? std::min(target, current + step_) : std::max(target, current - step_);
}

}  // namespace engine::gfx
