#pragma once

// The lines from the camera to what a ClearSight keeps in sight (clear_sight.h), whether a
// shape stands across them, and how far a shape's fade moves this frame.

#include "engine/render/renderers.h"
#include "engine/renderer/render_math.h"

namespace engine::gfx {

// A shape's own box in the world: its centre, its axes (unit length) and half its size along
// each.
struct ShapeBox {
    Vector3 centre;
    Vector3 axis[3];
    Vector3 half;
    // The box of a shape drawn with `model` (the standard sizes of meshes.h).
    static ShapeBox Of(PrimitiveShape shape, const Mat4& model);
};

class SightLines {
public:
    static constexpr int kMost = 3;

    // Lines from `eye` to the points `heights` (lowest, highest) above `base` and midway, each
    // stopping `clearance` short of its point; `margin` thick.
    void Set(Vector3 eye, Vector3 base, Vector2 heights, float clearance, float margin,
             float alpha);
    void Clear() { count_ = 0; }
    // How far a fade moves this frame: the way from solid to the lines' alpha times the share
    // of `fadeTime` the frame took (1 at once: no fade time, or no frame before to go on from).
    void SetFrame(float seconds, float fadeTime, bool fromLastFrame);
    bool active() const { return count_ > 0; }
    float alpha() const { return alpha_; }
    int count() const { return count_; }
    Vector3 from() const { return from_; }
    Vector3 to(int i) const { return to_[i]; }

    // Whether a sphere comes within the margin of a line (a quick, loose first test).
    bool Near(Vector3 centre, float radius) const;
    // Whether a line passes through the box grown by the margin.
    bool Crosses(const ShapeBox& box) const;
    // Whether a person whose joints lie within lo..hi crosses a line, `reach` being how far its
    // body reaches beyond them. One standing on the kept object's spot (the object itself, or
    // the body it rides) never does.
    bool CrossesPerson(Vector3 lo, Vector3 hi, float reach) const;
    // A shape's share of its colour after this frame, from `current`: towards the lines' alpha
    // while it is in the way, back to 1 when it is not (at once without sight lines).
    float Fade(float current, bool inTheWay) const;

private:
    int count_ = 0;
    Vector3 from_, base_;
    Vector3 to_[kMost];
    float margin_ = 0, alpha_ = 1;
    float step_ = 1;   // the most a fade moves this frame
    Vector3 lo_, hi_;  // round every line, the margin included
};

}  // namespace engine::gfx
