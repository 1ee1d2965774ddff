#pragma once

// A position-based ragdoll: particles joined by distance ranges (a bone is a range of zero
// width; a joint-angle limit is a range on the distance across the joint) and contact planes
// against world shapes. Every correction moves both ends of a range equally and oppositely, so
// the solver adds no momentum of its own. Fixed capacity, so a
// ragdoll never allocates; fixed steps in a fixed order, so the same start gives the same fall
// on every platform that rounds floats the same way.

#include <array>
#include <cstdint>
#include <span>

#include "engine/core/math.h"
#include "engine/physics/shapes.h"

namespace engine::physics {

class RagdollSolver {
public:
    static constexpr int kMaxParticles = 26;
    static constexpr int kMaxLinks = 72;
    static constexpr int kContactsPerParticle = 3;
    static constexpr float kStep = 1.0f / 240.0f;  // seconds a step

    struct Particle {
        Vector3 position, previous;
        float radius = 0.05f;
    };
    // Keeps |a - b| within [min, max].
    struct Link {
        uint8_t a = 0, b = 0;
        float min = 0, max = 0;
    };
    struct Settings {
        Vector3 gravity{0, -9.81f, 0};
        float friction = 0.7f;  // contact friction: tangential travel kept back per unit push-out
        float damping = 0.4f;   // share of velocity lost a second, in flight
        int iterations = 8;
        float restSpeed = 0.05f;    // m/s: slower than this everywhere counts as still
        float restSeconds = 0.35f;  // still for this long: asleep
        float maxSpeed = 12.0f;     // m/s: a particle never moves further than this in a step
    };

    void Clear();
    // Adds a particle at rest; returns its index.
    int AddParticle(Vector3 position, float radius);
    void AddLink(int a, int b, float min, float max);
    // A bone: the distance the two particles have now.
    void AddBone(int a, int b);
    // A joint-angle limit at `joint` between the bones joint-upper and joint-lower: the bend
    // (0 straight, 180 folded back) stays within the bend it has now minus `lessDeg` and plus
    // `moreDeg`.
    void AddBendLimit(int upper, int joint, int lower, float lessDeg, float moreDeg);

    // Sets every particle moving at `velocity`.
    void SetVelocity(int particle, Vector3 velocity);
    Vector3 Velocity(int particle) const;
    // Wakes the ragdoll.
    void Wake();

    // One step of kStep seconds against `shapes`. Does nothing while asleep.
    void Step(std::span<const WorldShape> shapes);

    Settings settings;

    int particleCount() const { return particleCount_; }
    int linkCount() const { return linkCount_; }
    const Particle& particle(int i) const { return particles_[i]; }
    const Link& link(int i) const { return links_[i]; }
    bool asleep() const { return asleep_; }
    // Lower and upper corners of the particles' spheres.
    Aabb Bounds() const;
    // The bend at `joint` in degrees: 0 when upper, joint and lower lie on a straight line.
    float Bend(int upper, int joint, int lower) const;
    // The frame of the particles origin→aim (its up), sideA→sideB (its right).
    Quaternion Frame(int origin, int aim, int sideA, int sideB) const;

private:
    struct Contact {
        Vector3 point, normal;
        float pushed = 0;  // how far the plane moved the particle out this step
        uint8_t particle = 0;
    };
    void Integrate();
    void FindContacts(std::span<const WorldShape> shapes);
    void SolveLinks();
    void SolveContacts();
    void ApplyFriction();
    void UpdateRest();

    std::array<Particle, kMaxParticles> particles_{};
    std::array<Link, kMaxLinks> links_{};
    std::array<Contact, kMaxParticles * kContactsPerParticle> contacts_{};
    std::array<Vector3, kMaxParticles> start_{};  // positions when the step began
    int particleCount_ = 0, linkCount_ = 0, contactCount_ = 0;
    float stillFor_ = 0;
    bool asleep_ = false;
};

// The frame whose up is `up` and whose right is `right` made square to it.
Quaternion FrameFromUpRight(Vector3 up, Vector3 right);

}  // namespace engine::physics
