/*
 * Moves a set of particles forward in fixed steps while holding them within their distance ranges
 * and outside the given shapes. Particles go in first, since bones and bend limits are measured
 * from the positions they hold at that moment. Step then lets the particles travel freely, freezes
 * nearby surfaces into planes, alternates link and contact corrections, and ends with friction and
 * the rest test. No velocity is stored: it is the difference between a particle's position and its
 * previous one, so correcting a position also changes its speed. Once asleep, the body ignores
 * steps until Wake or Clear.
 */
#include "engine/physics/ragdoll_solver.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/error.h"

namespace engine::physics {

namespace {

// Contacts are taken this far out, so that a particle pulled along by its bones meets a plane.
constexpr float kContactMargin = 0.06f;

float BendDistance(float l1, float l2, float bendDeg) {
    const float c = std::cos(Mathf::Clamp(bendDeg, 0.0f, 180.0f) * Mathf::Deg2Rad);
    return std::sqrt(std::max(0.0f, l1 * l1 + l2 * l2 + 2 * l1 * l2 * c));
}

// Expects a unit v. World right is the helper unless v lies nearly along it, where the cross
// product would shrink towards zero.
Vector3 Perpendicular(Vector3 v) {
    Vector3 a = std::fabs(v.x) < 0.9f ? Vector3::right() : Vector3::up();
    return Vector3::Cross(v, a).normalized();
}

// How a point stands against a shape: its distance to the surface (negative inside), the
// surface's outward normal and the nearest surface point.
SegmentContact PointAgainst(Vector3 p, const WorldShape& shape) {
    SegmentContact c;
    // A sphere has both ends at its centre, so it takes the capsule's path with a core of one
    // point.
    if (shape.kind != ShapeKind::Box) {
        const Vector3 core = ClosestPointOnSegment(shape.a, shape.b, p);
        const Vector3 d = p - core;
        const float len = d.magnitude();
        c.normal = len > 1e-6f ? d / len : Vector3::up();
        c.distance = len - shape.radius;
        c.pointOnShape = core + c.normal * shape.radius;
        return c;
    }
    const Vector3 rel = p - shape.a;
    float local[3], clamped[3];
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
        local[k] = Vector3::Dot(rel, shape.axis[k]);
        const float h = shape.halfExtents[k];
        clamped[k] = Mathf::Clamp(local[k], -h, h);
        // Clamping leaves an inner coordinate unchanged, so the exact comparison works; a point
        // right on a face counts as inside, at depth 0.
        inside = inside && clamped[k] == local[k];
    }
    if (!inside) {
        c.pointOnShape = shape.a + shape.axis[0] * clamped[0] + shape.axis[1] * clamped[1] +
                         shape.axis[2] * clamped[2];
        const Vector3 d = p - c.pointOnShape;
        c.distance = d.magnitude();
        c.normal = c.distance > 1e-6f ? d / c.distance : Vector3::up();
        return c;
    }
    // Inside: out through the nearest face.
    int axis = 0;
    // With half sizes 1, 0.5 and 2 and a local point (0.8, 0.1, 0) the depths are 0.2, 0.4 and 2,
    // so the point leaves through the positive face of axis 0 with distance -0.2.
    float depth = shape.halfExtents[0] - std::fabs(local[0]);
    for (int k = 1; k < 3; ++k) {
        const float dk = shape.halfExtents[k] - std::fabs(local[k]);
        if (dk < depth) {
            depth = dk;
            axis = k;
        }
    }
    c.normal = shape.axis[axis] * (local[axis] < 0 ? -1.0f : 1.0f);
    c.distance = -depth;
    c.pointOnShape = p + c.normal * depth;
    return c;
}

}  // namespace

// Up keeps its direction and right gives way, losing its part along up. If nothing is left of
// right, an arbitrary square direction stands in, so the turn about up then carries no meaning.
Quaternion FrameFromUpRight(Vector3 up, Vector3 right) {
    const float len = up.magnitude();
    const Vector3 y = len > 1e-6f ? up / len : Vector3::up();
    Vector3 x = right - y * Vector3::Dot(right, y);
    const float xl = x.magnitude();
    x = xl > 1e-6f ? x / xl : Perpendicular(y);
    return Quaternion::LookRotation(Vector3::Cross(x, y), y);
}

// Resetting the counts is enough, as the arrays are read only below them; settings are kept.
void RagdollSolver::Clear() {
    particleCount_ = linkCount_ = contactCount_ = 0;
    stillFor_ = 0;
    asleep_ = false;
}

int RagdollSolver::AddParticle(Vector3 position, float radius) {
    if (particleCount_ >= kMaxParticles)
        throw InvalidOperationError("ragdoll: more than " + std::to_string(kMaxParticles) +
                                    " particles");
    particles_[particleCount_] = {position, position, radius};
    return particleCount_++;
}

void RagdollSolver::AddLink(int a, int b, float min, float max) {
    if (linkCount_ >= kMaxLinks)
        throw InvalidOperationError("ragdoll: more than " + std::to_string(kMaxLinks) + " links");
    links_[linkCount_++] = {static_cast<uint8_t>(a), static_cast<uint8_t>(b), min, max};
}

void RagdollSolver::AddBone(int a, int b) {
    const float d = Vector3::Distance(particles_[a].position, particles_[b].position);
    AddLink(a, b, d, d);
}

float RagdollSolver::Bend(int upper, int joint, int lower) const {
    return Vector3::Angle(particles_[joint].position - particles_[upper].position,
                          particles_[lower].position - particles_[joint].position);
}

// More bend brings the outer particles closer, so the largest bend gives the minimum distance and
// the smallest bend the maximum. A distance cannot tell which way the joint folds, only how far.
void RagdollSolver::AddBendLimit(int upper, int joint, int lower, float lessDeg, float moreDeg) {
    const Vector3 u = particles_[joint].position - particles_[upper].position;
    const Vector3 l = particles_[lower].position - particles_[joint].position;
    const float bend = Bend(upper, joint, lower);
    const float l1 = u.magnitude(), l2 = l.magnitude();
    AddLink(upper, lower, BendDistance(l1, l2, bend + moreDeg),
            BendDistance(l1, l2, bend - lessDeg));
}

// At 1 m/s the previous position lies 1/240 m behind. This does not wake a sleeping body, so Wake
// is needed as well.
void RagdollSolver::SetVelocity(int i, Vector3 velocity) {
    particles_[i].previous = particles_[i].position - velocity * kStep;
}

Vector3 RagdollSolver::Velocity(int i) const {
    return (particles_[i].position - particles_[i].previous) / kStep;
}

void RagdollSolver::Wake() {
    asleep_ = false;
    stillFor_ = 0;
}

Aabb RagdollSolver::Bounds() const {
    Aabb b{particles_[0].position, particles_[0].position};
    for (int i = 0; i < particleCount_; ++i) {
        const Particle& p = particles_[i];
        for (int k = 0; k < 3; ++k) {
            b.min[k] = std::min(b.min[k], p.position[k] - p.radius);
            b.max[k] = std::max(b.max[k], p.position[k] + p.radius);
        }
    }
    return b;
}

Quaternion RagdollSolver::Frame(int origin, int aim, int sideA, int sideB) const {
    return FrameFromUpRight(particles_[aim].position - particles_[origin].position,
                            particles_[sideB].position - particles_[sideA].position);
}

void RagdollSolver::Step(std::span<const WorldShape> shapes) {
    if (asleep_ || particleCount_ == 0) return;
    Integrate();
    FindContacts(shapes);
    // Links and contacts undo part of each other's work, so they take turns. Contacts come last,
    // which leaves the planes with the final word over bone lengths.
    for (int it = 0; it < settings.iterations; ++it) {
        SolveLinks();
        SolveContacts();
    }
    ApplyFriction();
    UpdateRest();
}

void RagdollSolver::Integrate() {
    // The floor at zero keeps a very large damping from reversing the motion.
    const float keep = std::max(0.0f, 1.0f - settings.damping * kStep);
    const float maxTravel = settings.maxSpeed * kStep;
    const Vector3 fall = settings.gravity * (kStep * kStep);
    for (int i = 0; i < particleCount_; ++i) {
        Particle& p = particles_[i];
        Vector3 travel = (p.position - p.previous) * keep + fall;
        const float len = travel.magnitude();
        // With the default 12 m/s the free travel is at most 0.05 m a step; link and contact
        // corrections come on top of it.
        if (len > maxTravel) travel *= maxTravel / len;
        start_[i] = p.position;
        p.previous = p.position;
        p.position += travel;
    }
}

void RagdollSolver::FindContacts(std::span<const WorldShape> shapes) {
    contactCount_ = 0;
    for (int i = 0; i < particleCount_; ++i) {
        const Particle& p = particles_[i];
        // A particle of radius 0.05 that travelled 0.05 looks 0.16 out, margin included. The
        // travel must count because distances are taken from the start position.
        const float reach = p.radius + Vector3::Distance(p.position, start_[i]) + kContactMargin;
        int found = 0;
        for (const WorldShape& shape : shapes) {
            // Taken from where the step began: a plane that separates the particle from a
            // shape it was outside of cannot be passed, however fast it goes.
            const SegmentContact c = PointAgainst(start_[i], shape);
            if (c.distance >= reach) continue;
            contacts_[contactCount_++] = {c.pointOnShape, c.normal, 0, static_cast<uint8_t>(i)};
            // The first shapes in reach win, in the order given. This cap also keeps the total
            // within contacts_, which is sized for it.
            if (++found == kContactsPerParticle) break;
        }
    }
}

void RagdollSolver::SolveLinks() {
    for (int k = 0; k < linkCount_; ++k) {
        const Link& l = links_[k];
        Particle& a = particles_[l.a];
        Particle& b = particles_[l.b];
        const Vector3 d = b.position - a.position;
        const float len = d.magnitude();
        // Coincident particles give no direction to part them along.
        if (len < 1e-6f) continue;
        float target = len;
        if (len < l.min)
            target = l.min;
        else if (len > l.max)
            target = l.max;
        else
            continue;
        // Each end takes half the error: a 0.4 bone stretched to 0.5 moves both ends 0.05 inwards.
        // Below the minimum the factor is negative and the ends move apart. Later links see these
        // new positions at once.
        const Vector3 corr = d * (0.5f * (len - target) / len);
        a.position += corr;
        b.position -= corr;
    }
}

void RagdollSolver::SolveContacts() {
    for (int k = 0; k < contactCount_; ++k) {
        Contact& c = contacts_[k];
        Particle& p = particles_[c.particle];
        const float gap = Vector3::Dot(p.position - c.point, c.normal) - p.radius;
        if (gap < 0) {
            p.position -= c.normal * gap;
            // The gap is negative here, so this adds up the push over all iterations for
            // ApplyFriction, which must run after them.
            c.pushed -= gap;
        }
    }
}

void RagdollSolver::ApplyFriction() {
    for (int k = 0; k < contactCount_; ++k) {
        const Contact& c = contacts_[k];
        Particle& p = particles_[c.particle];
        const float gap = Vector3::Dot(p.position - c.point, c.normal) - p.radius;
        if (gap > 1e-4f) continue;  // not touching at the end of the step
        const Vector3 travel = p.position - p.previous;
        const float into = -Vector3::Dot(travel, c.normal);
        const Vector3 across = travel + c.normal * into;
        const float slide = across.magnitude();
        if (slide < 1e-9f) continue;
        // Friction holds back up to friction times what the plane pushed out this step.
        const float hold = std::min(slide, settings.friction * c.pushed);
        p.position -= across * (hold / slide);
    }
}

void RagdollSolver::UpdateRest() {
    // The body as a whole: a limb turning about its own length may take long to stop, and
    // nobody sees it.
    float sum = 0;
    for (int i = 0; i < particleCount_; ++i)
        sum += (particles_[i].position - particles_[i].previous).sqrMagnitude();
    const float still = settings.restSpeed * kStep;
    // Compares the mean square travel, so one particle may be faster than restSpeed: with 17
    // particles, one at 0.2 m/s and the rest motionless still pass at the default 0.05.
    if (sum > still * still * static_cast<float>(particleCount_)) {
        stillFor_ = 0;
        return;
    }
    stillFor_ += kStep;
    if (stillFor_ >= settings.restSeconds) {
        asleep_ = true;
        // Drops the leftover motion, so that Wake starts the body from standstill.
        for (int i = 0; i < particleCount_; ++i) particles_[i].previous = particles_[i].position;
    }
}

}  // namespace engine::physics
