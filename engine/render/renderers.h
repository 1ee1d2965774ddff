#pragma once

// What is drawn: renderers of simple shapes with their materials, particle effects and the
// fields that pull them, outlines and lights. Headless these are data that tests and the trace
// can read; the window front end draws them.

#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/transform.h"
#include "engine/data/reflection.h"
#include "engine/model/model.h"
#include "engine/render/material.h"

namespace engine {

enum class PrimitiveShape { Box, Sphere, Capsule, Cylinder, Plane };

// A renderer has one material per slot and, per slot, an optional block of overrides.
class Renderer : public Behaviour {
public:
    static void Reflect(TypeBuilder<Renderer>& t);

    std::vector<Ref<Material>> materials;

    Material* sharedMaterial() const;
    int materialCount() const { return static_cast<int>(materials.size()); }

    // Copies the overrides of a slot into `out` (empty when there are none).
    void GetPropertyBlock(MaterialPropertyBlock& out, int materialIndex = 0) const;
    // Replaces the overrides of a slot. Throws IndexOutOfRangeError for a slot the renderer
    // does not have (slot 0 always exists).
    void SetPropertyBlock(const MaterialPropertyBlock& block, int materialIndex = 0);
    bool HasPropertyBlock(int materialIndex = 0) const;

    // What a slot shows for a property: its override, else its material's value, else
    // `fallback`.
    Color EffectiveColor(int id, int materialIndex = 0, Color fallback = Color::white()) const;
    float EffectiveFloat(int id, int materialIndex = 0, float fallback = 0) const;

    // The id of the static batcher whose merged mesh draws this shape (see StaticGeometry), 0
    // for none. Only that batcher's collector leaves the shape out, so a mark left behind by a
    // batcher that is gone hides nothing.
    uint32_t staticBatcher() const { return staticBatcher_; }
    bool inStaticBatch() const { return staticBatcher_ != 0; }
    void SetStaticBatcher(uint32_t id) { staticBatcher_ = id; }
    // The share of its colour the view draws it with while it stands in the way of a
    // ClearSight (1: solid); the renderer moves it a step each frame (sight_fade.h).
    float sightFade() const { return sightFade_; }
    void SetSightFade(float f) { sightFade_ = f; }

private:
    void CheckSlot(int materialIndex) const;
    std::vector<MaterialPropertyBlock> blocks_;
    uint32_t staticBatcher_ = 0;
    float sightFade_ = 1;
};

class MeshRenderer : public Renderer {
public:
    static void Reflect(TypeBuilder<MeshRenderer>& t);
    PrimitiveShape shape = PrimitiveShape::Box;  // unit size, scaled by the transform
    // A see-through mark lying on a surface (a shadow disc under someone who moves): the
    // frame's decals of one look are drawn in one call, before the other see-through shapes.
    bool decal = false;
};

// A renderer deformed by bones. With a model, its joints are objects below this one, named as
// in the model's skeleton and nested as there (the root joint a child of this object); those
// declared in the level data (to carry components) are used, the rest are made when the
// renderer wakes; all start in the model's rest pose. The mesh follows the joints' transforms every
// frame, whoever moves them (an animator, a bone locker, a ragdoll). Slot i of `materials`, when
// set, replaces the colour of the model's primitive i (overrides included). Without a model it is
// drawn as its shape around the root bone.
class SkinnedMeshRenderer : public Renderer {
public:
    static void Reflect(TypeBuilder<SkinnedMeshRenderer>& t);
    void Awake() override;

    PrimitiveShape shape = PrimitiveShape::Capsule;
    Ref<Transform> rootBone;
    Ref<Model> model;

    // The joints' transforms in the model's joint order (empty before Awake or without a model).
    const std::vector<Handle<Transform>>& bones() const { return bones_; }
    // Finds or makes the joint objects now (Awake does it once).
    void BindBones();

private:
    std::vector<Handle<Transform>> bones_;
};

// Marks the shapes at and below its object as never moving (walls, floors, props): the renderer
// merges them, with those of every other such object, into a few meshes per material and region
// of the level when it first draws them. Shapes stay separate, and drawn on their own, when a
// component that may move them sits on their object or between it and this one (an animator, a
// rigid body, a tweener, anything that runs every frame), when they have an outline, override
// blocks or see-through colours, and from the moment they move all the same.
class StaticGeometry : public Component {
public:
    static void Reflect(TypeBuilder<StaticGeometry>& t);
    // Its shapes merge into one mesh per material wherever they lie, rather than by region:
    // for small pieces spread over a whole level (floor shadows), drawn in one call each.
    bool wholeLevel = false;
};

class ParticleSystemForceField;

struct ParticleMainModule {
    Color startColor = Color::white();
    float duration = 5;
    bool loop = true;
    float startLifetime = 2;
    float startSpeed = 1;
    float startSize = 0.2f;
    static void Reflect(TypeBuilder<ParticleMainModule>& t);
};

// The force fields that act on an effect's particles besides those it finds itself.
struct ParticleExternalForces {
    bool enabled = true;
    float multiplier = 1;
    std::vector<Ref<ParticleSystemForceField>> influences;
    static void Reflect(TypeBuilder<ParticleExternalForces>& t);

    // Adding one that is already listed does nothing.
    void AddInfluence(ParticleSystemForceField* field);
    void RemoveInfluence(ParticleSystemForceField* field);
    int influenceCount() const { return static_cast<int>(influences.size()); }
    // Throws IndexOutOfRangeError.
    ParticleSystemForceField* GetInfluence(int index) const;
};

// A particle effect. It plays while its object is active (when playOnAwake) or after Play;
// deactivating its object stops it.
class ParticleSystem : public Behaviour {
public:
    static void Reflect(TypeBuilder<ParticleSystem>& t);
    void OnEnable() override;
    void OnDisable() override;

    bool playOnAwake = true;

    ParticleMainModule& main() { return main_; }
    const ParticleMainModule& main() const { return main_; }
    ParticleExternalForces& externalForces() { return externalForces_; }
    const ParticleExternalForces& externalForces() const { return externalForces_; }

    void Play();
    void Stop();
    bool isPlaying() const { return playing_; }

private:
    ParticleMainModule main_;
    ParticleExternalForces externalForces_;
    bool playing_ = false;
};

enum class ForceFieldShape { Sphere, Hemisphere, Cylinder, Box };

// A field that pulls (gravity > 0) or pushes particles within its range.
class ParticleSystemForceField : public Behaviour {
public:
    static void Reflect(TypeBuilder<ParticleSystemForceField>& t);
    void OnLoaded() override;

    ForceFieldShape shape = ForceFieldShape::Sphere;
    float startRange = 0;
    float endRange = 1;
    float gravity = 0;
    float rotationSpeed = 0;
    float drag = 0;
};

// An outline drawn around the renderers of its object: the front colour where the object is
// seen, the back colour where something hides it. Off while disabled.
class Outline : public Behaviour {
public:
    static void Reflect(TypeBuilder<Outline>& t);

    Color frontColor() const { return frontColor_; }
    void SetFrontColor(Color c) { frontColor_ = c; }
    Color backColor() const { return backColor_; }
    void SetBackColor(Color c) { backColor_ = c; }
    float width() const { return width_; }
    void SetWidth(float w) { width_ = w; }

private:
    Color frontColor_ = Color::white();
    Color backColor_{1, 1, 1, 0.35f};
    float width_ = 2;
};

enum class LightType { Directional, Point, Spot };

class Light : public Behaviour {
public:
    static void Reflect(TypeBuilder<Light>& t);

    LightType type = LightType::Directional;
    Color color = Color::white();
    float intensity = 1;
    float range = 10;
    float spotAngle = 30;
    bool castShadows = false;
};

}  // namespace engine
