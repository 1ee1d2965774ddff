#include "game/gameplay/scene/sight_reach.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/physics/collider.h"
#include "engine/physics/linecast.h"

using engine::Vector3;

namespace {

// The ghost at the very edge of the cone is out of it (AgentBehaviour::Sees): the far end of a
// bearing is tried this much inside.
constexpr float kInsideEdge = 0.01f;
// A ghost this far behind the face of what stands in the way tells whether its shadow starts
// there; when it does not (a pole thinner than the ghost), halving finds where it starts, to
// within the range over 2^kHalvings.
constexpr float kBehind = 0.05f;
constexpr int kHalvings = 5;

}  // namespace

void SightReach::Gather(engine::PhysicsWorld& physics, Vector3 eyes, float feetY, float range,
                        const AgentBehaviour::SightBody& body, const engine::Transform& self,
                        const engine::Transform& ghost) {
    eyes_ = eyes;
    feetY_ = feetY;
    range_ = range;
    body_ = body;
    // Every line of sight runs between the eyes and the body's top or middle.
    const float low = std::min({eyes.y, feetY + body.middle.y, feetY + body.top.y});
    const float high = std::max({eyes.y, feetY + body.middle.y, feetY + body.top.y});
    const float wide = range + body.radius;
    engine::LinecastCandidates(physics, {eyes.x - wide, low, eyes.z - wide},
                               {eyes.x + wide, high, eyes.z + wide}, ~0u, candidates_);
    shapes_.clear();
    footprints_.clear();
    for (engine::Collider* c : candidates_) {
        const engine::Transform& t = c->transform();
        if (t.IsChildOf(self) || t.IsChildOf(ghost)) continue;
        const engine::physics::WorldShape s = c->ComputeWorldShape();
        const engine::physics::Aabb bounds = s.Bounds();
        // Below every line (the floor, a rope barrier under the ghost's middle) it hides nothing.
        if (bounds.max.y < low) continue;
        shapes_.push_back(s);
        // The lines to the ghost's sides stray from its bearing by under its radius.
        footprints_.push_back({bounds.min.x - body.radius, bounds.min.z - body.radius,
                               bounds.max.x + body.radius, bounds.max.z + body.radius});
    }
}

bool SightReach::Crosses(const Footprint& f, Vector3 dir) const {
    float enter = 0, leave = range_;
    const float from[2] = {eyes_.x, eyes_.z}, along[2] = {dir.x, dir.z};
    const float lo[2] = {f.minX, f.minZ}, hi[2] = {f.maxX, f.maxZ};
    for (int i = 0; i < 2; ++i) {
        if (std::fabs(along[i]) < 1e-9f) {
            if (from[i] < lo[i] || from[i] > hi[i]) return false;
            continue;
        }
        float t1 = (lo[i] - from[i]) / along[i], t2 = (hi[i] - from[i]) / along[i];
        if (t1 > t2) std::swap(t1, t2);
        enter = std::max(enter, t1);
        leave = std::min(leave, t2);
        if (enter > leave) return false;
    }
    return true;
}

float SightReach::Entry(Vector3 to, bool first) const {
    float best = -1;
    for (const engine::physics::WorldShape* s : onBearing_) {
        const float t = engine::SegmentEntry(*s, eyes_, to);
        if (t < 0) continue;
        if (!first) return t;
        if (best < 0 || t < best) best = t;
    }
    return best;
}

Vector3 SightReach::FeetAt(Vector3 dir, float distance) const {
    return {eyes_.x + dir.x * distance, feetY_, eyes_.z + dir.z * distance};
}

bool SightReach::Hidden(Vector3 feet) const {
    for (const Vector3& p : AgentBehaviour::SightPoints(eyes_, feet, body_))
        if (Entry(p, false) < 0) return false;
    return true;
}

float SightReach::Along(Vector3 dir, float least) const {
    const float end = range_ - kInsideEdge;
    onBearing_.clear();
    for (size_t i = 0; i < shapes_.size(); ++i)
        if (Crosses(footprints_[i], dir)) onBearing_.push_back(&shapes_[i]);
    if (onBearing_.empty() || end <= least) return range_;
    // Hidden at the far end, every line there blocked; the shadow starts no nearer than the
    // first thing on the line to the ghost's middle.
    const std::array<Vector3, 4> far = AgentBehaviour::SightPoints(eyes_, FeetAt(dir, end), body_);
    const float middle = Entry(far[1], true);
    if (middle < 0) return range_;
    for (size_t i : {0, 2, 3})
        if (Entry(far[i], false) < 0) return range_;
    const float across = std::hypot(far[1].x - eyes_.x, far[1].z - eyes_.z);
    const float face = std::max(least, middle * across);
    if (face >= end) return end;
    if (Hidden(FeetAt(dir, face + kBehind))) return face;
    float seen = face + kBehind, hidden = end;
    for (int i = 0; i < kHalvings; ++i) {
        const float mid = (seen + hidden) * 0.5f;
        (Hidden(FeetAt(dir, mid)) ? hidden : seen) = mid;
    }
    return hidden;
}
