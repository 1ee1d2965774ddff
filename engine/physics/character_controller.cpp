/*
 * Moves an upright capsule through the level by lifting it by the step height, carrying it across
 * and lowering it again. Move gathers the nearby obstacles once and runs up to three sweeps over
 * them. Sweep cuts its motion into short steps, and after each one Resolve pushes the capsule out
 * of what it meets and has Record note the contact. These helpers read the capsule size, foot
 * height, candidates and shapes that Move stores in members, so they work only inside a Move.
 */
#include "engine/physics/character_controller.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/error.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/data/reflection.h"
#include "engine/physics/physics_world.h"

namespace engine {

namespace {

constexpr float kContactSlack = 1e-3f;  // touching within this counts as a hit
constexpr int kMaxSubsteps = 256;
constexpr int kResolveIterations = 4;

bool Finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

// The capsule stays upright however the object is turned, and its radius follows the larger
// horizontal scale. Height 2 and radius 0.5 at scale 1 put the core's ends 0.5 above and below the
// centre; a height under twice the radius leaves a sphere.
physics::WorldShape CharacterController::ComputeWorldShape() const {
    const Transform& t = transform();
    Vector3 s = t.lossyScale();
    float r = radius_ * std::max(std::fabs(s.x), std::fabs(s.z));
    float half = std::max(0.0f, height_ * std::fabs(s.y) * 0.5f - r);
    Vector3 c = t.TransformPoint(center_);
    return physics::MakeCapsule(c - Vector3::up() * half, c + Vector3::up() * half, r);
}

CollisionFlags CharacterController::Move(Vector3 motion) {
    if (!isActiveAndEnabled())
        throw InvalidOperationError(Describe() +
                                    ": Move on a character mover that is switched off");
    if (!Finite(motion))
        throw InvalidOperationError(Describe() + ": Move by a displacement that is not finite");

    PhysicsWorld& physics = world().Service<PhysicsWorld>();
    Transform& t = transform();
    const physics::WorldShape capsule = ComputeWorldShape();
    moveRadius_ = capsule.radius;
    half_ = (capsule.b.y - capsule.a.y) * 0.5f;
    const Vector3 start = (capsule.a + capsule.b) * 0.5f;
    footStart_ = capsule.a.y - capsule.radius;

    flags_ = CollisionFlags::None;
    hits_.clear();

    // Everything the move could reach, gathered once.
    candidates_.clear();
    // Widens the search by all that the sweeps may cover: a move of 1 with step 0.3 and skin 0.08
    // looks 1.381 beyond the capsule.
    const float reach = motion.magnitude() + stepOffset + skinWidth + kContactSlack;
    physics.QueryCandidates(capsule.Bounds().Expanded(reach), candidates_);
    const uint32_t meets = physics.CollisionMaskOf(gameObject().layer());
    size_t kept = 0;
    for (Collider* c : candidates_) {
        if (c == this || !c->IsSolidObstacle()) continue;
        const int layer = c->gameObject().layer();
        if (layer < 0 || layer >= PhysicsWorld::kLayerCount || (meets & (1u << layer)) == 0)
            continue;
        if (c->transform().IsChildOf(t)) continue;  // what it carries does not block it
        // Compacts the list in place. Resolve and Record pair shapes_[i] with candidates_[i], so
        // both must keep the same order and length.
        candidates_[kept++] = c;
    }
    candidates_.resize(kept);
    shapes_.resize(kept);
    for (size_t i = 0; i < kept; ++i) shapes_[i] = candidates_[i]->ComputeWorldShape();

    Vector3 pos = start;
    const Vector3 across{motion.x, 0.0f, motion.z};
    const bool walking = across.sqrMagnitude() > 1e-12f;
    // A mover that goes only up or down gets no step lift.
    const float stepUp = walking ? std::max(0.0f, stepOffset) : 0.0f;
    const float rise = stepUp + std::max(motion.y, 0.0f);
    float risen = 0;
    if (rise > 0) {
        Sweep(pos, {0, rise, 0}, Phase::Up);
        risen = pos.y - start.y;
    }
    if (walking) Sweep(pos, across, Phase::Across);
    // Back down by the step height (and any downward part of the move).
    const float drop = std::max(0.0f, risen - std::max(motion.y, 0.0f)) + std::max(-motion.y, 0.0f);
    // The lift for the step is undone but the requested climb is kept: motion.y 0.2 with step 0.3
    // rises 0.5 and drops 0.3. If a ceiling stops the rise at 0.1, there is nothing to drop.
    if (drop > 0) Sweep(pos, {0, -drop, 0}, Phase::Down);

    const Vector3 delta = pos - start;
    // The sweeps moved the capsule's centre, which may lie away from the object's origin, so only
    // the difference is applied.
    t.SetPosition(t.position() + delta);
    const float dt = world().time().deltaTime;
    velocity_ = dt > 0 ? delta / dt : Vector3::zero();
    return flags_;
}

// The motion must not be zero, since its length is a divisor; Move checks this before each call.
// At radius 0.5 a motion of 1 takes four steps of 0.25. Every step is added whole and Resolve
// takes back the part that goes into a surface, which leaves the slide along it.
void CharacterController::Sweep(Vector3& centre, Vector3 motion, Phase phase) {
    const float length = motion.magnitude();
    const Vector3 direction = motion / length;
    // Short steps so the core never passes through a thin wall between checks.
    const float stepLength = std::max(moveRadius_ * 0.5f, 0.01f);
    const int steps = std::clamp(static_cast<int>(std::ceil(length / stepLength)), 1, kMaxSubsteps);
    const Vector3 step = motion / static_cast<float>(steps);
    for (int i = 0; i < steps; ++i) {
        centre += step;
        Resolve(centre, phase, direction);
    }
}

void CharacterController::Resolve(Vector3& centre, Phase phase, Vector3 direction) {
    // Distances are measured from the capsule's core segment, so radius 0.5 and skin 0.08 keep the
    // core 0.58 from a surface.
    const float target = moveRadius_ + skinWidth;
    const float groundCos = std::cos(Mathf::Clamp(slopeLimit, 0.0f, 90.0f) * Mathf::Deg2Rad);
    // Leaving one shape can push the capsule into another, so the shapes are gone through again
    // until a pass pushes nothing, four times at most.
    for (int iter = 0; iter < kResolveIterations; ++iter) {
        bool pushed = false;
        for (size_t i = 0; i < shapes_.size(); ++i) {
            const Vector3 a = centre - Vector3::up() * half_;
            const Vector3 b = centre + Vector3::up() * half_;
            const physics::SegmentContact contact = physics::SegmentAgainst(a, b, shapes_[i]);
            if (contact.distance >= target + kContactSlack) continue;
            const Vector3 n = contact.normal;
            const Vector3 q = contact.pointOnShape;
            // A slope limit of 45 needs a normal with y of at least about 0.707. The floor of 0.05
            // keeps upright walls from counting as ground when the limit is 90.
            const bool ground = n.y >= std::max(groundCos, 0.05f);
            // Coming down, an edge no higher than a step above the feet holds the mover up.
            const bool support = ground || (phase == Phase::Down && n.y > 0.0f &&
                                            q.y - footStart_ <= stepOffset + skinWidth);
            Record(*candidates_[i], contact, direction, support);
            // Resting at the target distance is recorded as a touch but needs no push, so it does
            // not cause another pass.
            if (contact.distance >= target - 1e-5f) continue;
            const float depth = target - contact.distance;
            const Vector3 flat{n.x, 0.0f, n.z};
            // Against a too steep slope the push is level, as one along the normal would lift the
            // mover up it. Dividing by m makes up for the tilt: with normal (0.8, 0.6, 0) and
            // depth 0.08 the shift is 0.1, of which 0.8 counts along the normal.
            const float m = flat.magnitude();
            if (phase == Phase::Down && support && !ground) {
                // Rise until the core's nearest point is `target` above the edge.
                const Vector3 s = q + n * contact.distance;
                const float h = Vector3(s.x - q.x, 0.0f, s.z - q.z).magnitude();
                // Lifting straight up keeps the mover from sliding off the edge. With target 0.58
                // and a level offset h of 0.4, the core point must be 0.42 above the edge, as 0.4
                // and 0.42 are the sides of a right triangle with hypotenuse 0.58.
                const float rise = h < target ? q.y + std::sqrt(target * target - h * h) - s.y : 0;
                centre.y += std::max(rise, 0.0f);
            } else if (phase != Phase::Up && n.y > 0.0f && !ground && !support && m > 0.2f) {
                // Too steep to stand on: it holds the mover back like a wall.
                centre += flat / m * (depth / m);
            } else {
                centre += n * depth;
            }
            pushed = true;
        }
        if (!pushed) break;
    }
}

// Flags add up over all sweeps of a Move, while a collider is listed once, with its first contact;
// later contacts with it still add their flags. Support is tested first, so an edge that holds the
// mover up counts as Below even when its normal is nearly level.
void CharacterController::Record(Collider& c, const physics::SegmentContact& contact,
                                 Vector3 direction, bool support) {
    const Vector3 n = contact.normal;
    if (support)
        flags_ = flags_ | CollisionFlags::Below;
    else if (n.y < -0.5f)
        flags_ = flags_ | CollisionFlags::Above;
    else
        flags_ = flags_ | CollisionFlags::Sides;
    for (const ControllerHit& h : hits_)
        if (h.collider.get() == &c) return;
    hits_.push_back(ControllerHit{Handle<Collider>(&c), contact.pointOnShape, n, direction});
}

void CharacterController::Reflect(TypeBuilder<CharacterController>& t) {
    // Each bound belongs to the field named just before it. slopeLimit may be set up to 180 here,
    // but Resolve treats anything over 90 as 90.
    t.Field("center", &CharacterController::center_)
        .Field("radius", &CharacterController::radius_)
        .AtLeast(0)
        .Field("height", &CharacterController::height_)
        .AtLeast(0)
        .Field("slopeLimit", &CharacterController::slopeLimit)  // degrees
        .Range(0, 180)
        .Field("stepOffset", &CharacterController::stepOffset)
        .AtLeast(0)
        .Field("skinWidth", &CharacterController::skinWidth)
        .AtLeast(0);
}

}  // namespace engine
