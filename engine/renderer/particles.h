#pragma once

// The particles of the scene's effects, moved each frame (FramePhase::Render) so that pictures
// taken at any moment show them where they would be. Every playing effect emits from its
// object's position at startSpeed in random directions, `kEmissionRate` particles a second for
// its duration (looping or once), each living startLifetime seconds and fading out at the end
// of its life. Enabled force fields pull (gravity > 0) or push particles between their start
// and end ranges, swirl them by rotationSpeed about their up axis and slow them by drag; the
// effect's external forces multiplier scales them, and turning external forces off frees the
// effect from every field.
//
// Random numbers come from the simulation's own generator so that showing particles never
// changes the game's random sequence.

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/render/renderers.h"

namespace engine::gfx {

struct Particle {
    Vector3 position;
    Vector3 velocity;
    float age = 0;
    float lifetime = 1;
    float size = 0.2f;
    Color color;
};

class ParticleSimulation : public WorldService {
public:
    static constexpr float kEmissionRate = 20;  // particles a second
    static constexpr int kMaxPerEffect = 1000;  // emission stops at this many alive

    explicit ParticleSimulation(World& world);
    void OnPhase(FramePhase phase) override;
    // One step of `dt` seconds (the frame phase calls it with the frame time).
    void Advance(float dt);

    // Every live particle, for drawing.
    template <class Fn>
    void ForEach(Fn&& fn) const {
        for (const Emitter& e : emitters_)
            for (const Particle& p : e.particles) fn(p);
    }
    size_t particleCount() const;

private:
    struct Emitter {
        Handle<ParticleSystem> system;
        std::vector<Particle> particles;
        float clock = 0;    // seconds since it started playing
        float pending = 0;  // particles owed to the emission rate
        bool wasPlaying = false;
        bool alive = false;
    };
    Emitter* FindEmitter(const ParticleSystem& system);
    Emitter& EmitterFor(ParticleSystem& system);
    void Emit(Emitter& e, const ParticleSystem& system);
    float Random01();

    std::vector<Emitter> emitters_;
    // The world's systems and fields, found again only when its objects change.
    uint64_t listedVersion_ = 0;
    std::vector<ParticleSystem*> systems_;
    std::vector<ParticleSystemForceField*> allFields_;
    std::vector<ParticleSystemForceField*> fields_;
    uint32_t seed_ = 0x9E3779B9u;
};

// Acceleration a field gives a particle at `position` moving at `velocity` (drag included).
Vector3 ForceFieldAcceleration(const ParticleSystemForceField& field, Vector3 position,
                               Vector3 velocity);

}  // namespace engine::gfx
