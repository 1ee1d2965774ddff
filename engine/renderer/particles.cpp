/*
 * Moves the particles of playing effects forward once per Render phase. Advance refreshes its
 * lists of systems and force fields when the world's structure version changes. Then, system by
 * system, it finds or adds an Emitter, emits what the rate owes, applies the fields, moves the
 * particles and drops those past their lifetime. A closing sweep empties emitters whose system was
 * not visited, which is how their slots become free for reuse.
 */
#include "engine/renderer/particles.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace engine::gfx {

ParticleSimulation::ParticleSimulation(World& world) : WorldService(world) {
    world.SubscribePhase(FramePhase::Render, PhaseSlot::Particles, *this);
}

void ParticleSimulation::OnPhase(FramePhase phase) {
    if (phase == FramePhase::Render) Advance(world().time().deltaTime);
}

size_t ParticleSimulation::particleCount() const {
    size_t n = 0;
    for (const Emitter& e : emitters_) n += e.particles.size();
    return n;
}

// Xorshift keeps a nonzero seed_ nonzero, so the sequence cannot stall. The top 24 bits fit a
// float exactly, so the result stays in [0, 1) and never rounds up to 1.
float ParticleSimulation::Random01() {
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    return static_cast<float>(seed_ >> 8) / static_cast<float>(1u << 24);
}

ParticleSimulation::Emitter* ParticleSimulation::FindEmitter(const ParticleSystem& system) {
    for (Emitter& e : emitters_)
        if (e.system.get() == &system) return &e;
    return nullptr;
}

// May grow emitters_, which can move its elements, so a reference from an earlier call must not be
// kept past this one.
ParticleSimulation::Emitter& ParticleSimulation::EmitterFor(ParticleSystem& system) {
    if (Emitter* e = FindEmitter(system)) return *e;
    for (Emitter& e : emitters_)
        if (!e.system) {  // reuse the storage of an effect that is gone
            e.system = &system;
            e.particles.clear();
            e.clock = e.pending = 0;
            e.wasPlaying = false;
            return e;
        }
    Emitter& e = emitters_.emplace_back();
    e.system = &system;
    e.particles.reserve(64);
    return e;
}

void ParticleSimulation::Emit(Emitter& e, const ParticleSystem& system) {
    if (static_cast<int>(e.particles.size()) >= kMaxPerEffect) return;
    const ParticleMainModule& m = system.main();
    // A uniform direction on the sphere.
    const float z = Random01() * 2 - 1;
    const float a = Random01() * 2 * Mathf::PI;
    const float r = std::sqrt(std::max(0.0f, 1 - z * z));
    Particle& p = e.particles.emplace_back();
    p.position = system.transform().position();
    p.velocity = Vector3{r * std::cos(a), z, r * std::sin(a)} * m.startSpeed;
    p.lifetime = std::max(0.01f, m.startLifetime);
    p.size = m.startSize;
    p.color = m.startColor;
}

Vector3 ForceFieldAcceleration(const ParticleSystemForceField& field, Vector3 position,
                               Vector3 velocity) {
    const Transform& t = field.transform();
    const Vector3 scale = t.lossyScale();
    // The largest axis scales both ranges: with scale (1, 2, 1) an endRange of 5 reaches 10 units.
    const float s = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    const Vector3 toCentre = t.position() - position;
    float distance = toCentre.magnitude();
    if (field.shape == ForceFieldShape::Cylinder) {
        // Distance from the axis decides the range here, so a cylinder has no limit along its
        // length.
        const Vector3 axis = t.up();
        const Vector3 radial = toCentre - axis * Vector3::Dot(toCentre, axis);
        distance = radial.magnitude();
    }
    if (distance < field.startRange * s || distance > field.endRange * s) return {};
    Vector3 acc = toCentre.normalized() * field.gravity;
    if (field.rotationSpeed != 0) {
        const Vector3 swirl = Vector3::Cross(t.up(), -toCentre).normalized();
        acc += swirl * field.rotationSpeed;
    }
    acc -= velocity * field.drag;
    return acc;
}

void ParticleSimulation::Advance(float dt) {
    // Written as a negation so that NaN is turned away along with zero and negative steps.
    if (!(dt > 0)) return;
    // After a long frame the effects move a quarter second at most, which limits one step to 5
    // emissions per system.
    dt = std::min(dt, 0.25f);
    if (listedVersion_ != world().structureVersion()) {
        listedVersion_ = world().structureVersion();
        systems_.clear();
        world().FindComponents<ParticleSystem>(systems_);
        allFields_.clear();
        world().FindComponents<ParticleSystemForceField>(allFields_);
    }
    // Enabled state is tested afresh each step on a copy; a field switched off stays in allFields_
    // and acts again once switched on.
    fields_ = allFields_;
    std::erase_if(fields_, [](ParticleSystemForceField* f) { return !f->isActiveAndEnabled(); });

    for (Emitter& e : emitters_) e.alive = false;
    for (ParticleSystem* system : systems_) {
        // A stopped effect keeps its particles until they die, as long as it is shown.
        if (!system->isPlaying() && !FindEmitter(*system)) continue;
        Emitter& e = EmitterFor(*system);
        e.alive = true;
        const ParticleMainModule& m = system->main();
        if (system->isPlaying()) {
            if (!e.wasPlaying) e.clock = e.pending = 0;
            e.clock += dt;
            const bool emitting = m.loop || e.clock <= m.duration;
            if (emitting) {
                e.pending += kEmissionRate * dt;
                // With dt 0.02 each step adds 0.4, so the third reaches 1.2, emits one and carries
                // 0.2. The debt is paid even when Emit refuses at the cap, so no burst follows
                // later.
                while (e.pending >= 1) {
                    e.pending -= 1;
                    Emit(e, *system);
                }
            }
        }
        e.wasPlaying = system->isPlaying();

        const ParticleExternalForces& forces = system->externalForces();
        for (Particle& p : e.particles) {
            p.age += dt;
            Vector3 acc;
            if (forces.enabled)
                for (const ParticleSystemForceField* f : fields_)
                    acc += ForceFieldAcceleration(*f, p.position, p.velocity);
            p.velocity += acc * (forces.enabled ? forces.multiplier * dt : 0.0f);
            p.position += p.velocity * dt;
        }
        std::erase_if(e.particles, [](const Particle& p) { return p.age >= p.lifetime; });
    }
    // Effects that are gone or hidden lose their particles.
    for (Emitter& e : emitters_)
        if (!e.alive) {
            e.particles.clear();
            e.wasPlaying = false;
            // A system that is still playing keeps its slot while out of the list; with wasPlaying
            // false, its clock starts from zero when it returns.
            if (!e.system || !e.system->isPlaying()) e.system = nullptr;
        }
}

}  // namespace engine::gfx
