/*
 * Implements the renderer components, particle systems and their force fields, outlines and
 * lights, mostly as state that other code reads; no drawing happens here. A renderer resolves a
 * property through its slot's override block, then the slot's material, then the caller's
 * fallback. A skinned renderer also builds or adopts a tree of bone objects from its model when it
 * awakes. The Reflect functions tie fields to data keys and set limits.
 */
#include "engine/render/renderers.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/error.h"

namespace engine {

void Renderer::Reflect(TypeBuilder<Renderer>& t) {
    t.Field("materials", &Renderer::materials);
}

Material* Renderer::sharedMaterial() const {
    return materials.empty() ? nullptr : materials.front().get();
}

// At least one slot counts as present, so a renderer without materials still accepts overrides on
// slot 0, while slot 1 throws.
void Renderer::CheckSlot(int materialIndex) const {
    const int slots = std::max(1, materialCount());
    if (materialIndex < 0 || materialIndex >= slots)
        throw IndexOutOfRangeError(Describe() + ": material slot " + std::to_string(materialIndex) +
                                   " does not exist (it has " + std::to_string(slots) + ")");
}

// Blocks are stored only up to the highest slot ever set; a valid slot beyond that clears `out`,
// so no values from an earlier use remain in it.
void Renderer::GetPropertyBlock(MaterialPropertyBlock& out, int materialIndex) const {
    CheckSlot(materialIndex);
    const auto slot = static_cast<size_t>(materialIndex);
    if (slot < blocks_.size())
        out = blocks_[slot];
    else
        out.Clear();
}

void Renderer::SetPropertyBlock(const MaterialPropertyBlock& block, int materialIndex) {
    CheckSlot(materialIndex);
    const auto slot = static_cast<size_t>(materialIndex);
    // Grows just far enough: setting slot 2 first makes three blocks, with 0 and 1 left empty.
    if (slot >= blocks_.size()) blocks_.resize(slot + 1);
    blocks_[slot] = block;
}

// Unlike the getters, this answers false for a slot out of range instead of throwing. A slot given
// an empty block also counts as having none.
bool Renderer::HasPropertyBlock(int materialIndex) const {
    return materialIndex >= 0 && static_cast<size_t>(materialIndex) < blocks_.size() &&
           !blocks_[static_cast<size_t>(materialIndex)].isEmpty();
}

// The search goes property by property: a block that sets only another id does not hide the
// material's value for this one.
Color Renderer::EffectiveColor(int id, int materialIndex, Color fallback) const {
    CheckSlot(materialIndex);
    const auto slot = static_cast<size_t>(materialIndex);
    if (slot < blocks_.size())
        if (const Color* c = blocks_[slot].FindColor(id)) return *c;
    // Slot 0 is valid even with no materials, and an entry may refer to nothing, so both are
    // tested before the material is used.
    if (slot < materials.size())
        if (Material* m = materials[slot].get())
            if (const Color* c = m->properties().FindColor(id)) return *c;
    return fallback;
}

// Same order as EffectiveColor, but over float values: an id set only as a colour is not found
// here and gives the fallback.
float Renderer::EffectiveFloat(int id, int materialIndex, float fallback) const {
    CheckSlot(materialIndex);
    const auto slot = static_cast<size_t>(materialIndex);
    if (slot < blocks_.size())
        if (const float* f = blocks_[slot].FindFloat(id)) return *f;
    if (slot < materials.size())
        if (Material* m = materials[slot].get())
            if (const float* f = m->properties().FindFloat(id)) return *f;
    return fallback;
}

void MeshRenderer::Reflect(TypeBuilder<MeshRenderer>& t) {
    t.Field("shape", &MeshRenderer::shape).Field("decal", &MeshRenderer::decal);
}

void SkinnedMeshRenderer::Reflect(TypeBuilder<SkinnedMeshRenderer>& t) {
    t.Field("shape", &SkinnedMeshRenderer::shape)
        .Field("rootBone", &SkinnedMeshRenderer::rootBone)
        .Field("model", &SkinnedMeshRenderer::model);
}

// Bones that are already bound are left alone, since binding again would put them back in the rest
// pose.
void SkinnedMeshRenderer::Awake() {
    if (bones_.empty()) BindBones();
}

// Makes bones_ run parallel to the model's joints, so a joint index is also a bone index. Without
// a model the list ends up empty.
void SkinnedMeshRenderer::BindBones() {
    bones_.clear();
    const Model* m = model.get();
    if (!m) return;
    bones_.reserve(m->joints.size());
    for (const ModelJoint& joint : m->joints) {
        // Indexing bones_ by the parent's number needs each parent to be listed before its
        // children: joint 3 may hang on joints 0 to 2. A negative parent means this object's own
        // transform.
        Transform* parent =
            joint.parent < 0 ? &transform() : bones_[static_cast<size_t>(joint.parent)].get();
        if (!parent) parent = &transform();
        // A child already bearing the joint's name is adopted, so binding again does not create a
        // second skeleton; its local pose is still reset to rest.
        Transform* bone = parent->Find(joint.name);
        if (!bone) bone = &world().CreateObject(joint.name, parent).transform();
        bone->SetLocalPose(joint.rest.position, joint.rest.rotation, joint.rest.scale);
        bones_.emplace_back(bone);
    }
    // A root bone chosen beforehand is kept; otherwise the first joint's bone serves.
    if (!rootBone && !bones_.empty()) rootBone = bones_[0].get();
}

void ParticleMainModule::Reflect(TypeBuilder<ParticleMainModule>& t) {
    t.Field("startColor", &ParticleMainModule::startColor)
        .Field("duration", &ParticleMainModule::duration)
        .Field("loop", &ParticleMainModule::loop)
        .Field("startLifetime", &ParticleMainModule::startLifetime)
        .Field("startSpeed", &ParticleMainModule::startSpeed)
        .Field("startSize", &ParticleMainModule::startSize);
}

void ParticleExternalForces::Reflect(TypeBuilder<ParticleExternalForces>& t) {
    t.Field("enabled", &ParticleExternalForces::enabled)
        .Field("multiplier", &ParticleExternalForces::multiplier)
        .Field("influences", &ParticleExternalForces::influences);
}

// Adding a field twice leaves one entry, so it is not listed double; null throws.
void ParticleExternalForces::AddInfluence(ParticleSystemForceField* field) {
    if (!field) throw EmptyReferenceError("AddInfluence: no force field given");
    for (const auto& r : influences)
        if (r.get() == field) return;
    influences.emplace_back(field);
}

// Entries whose field no longer resolves are swept out too, so the indexes of later entries can
// shift even when `field` was not in the list.
void ParticleExternalForces::RemoveInfluence(ParticleSystemForceField* field) {
    std::erase_if(influences, [&](const Ref<ParticleSystemForceField>& r) {
        return r.get() == field || !r.get();
    });
}

// The index is checked but the reference is not: the result is null when the entry's field no
// longer resolves.
ParticleSystemForceField* ParticleExternalForces::GetInfluence(int index) const {
    if (index < 0 || index >= influenceCount())
        throw IndexOutOfRangeError("force field influence " + std::to_string(index) +
                                   " does not exist (there are " +
                                   std::to_string(influenceCount()) + ")");
    return influences[static_cast<size_t>(index)].get();
}

void ParticleSystem::Reflect(TypeBuilder<ParticleSystem>& t) {
    t.Field("playOnAwake", &ParticleSystem::playOnAwake)
        .Field("main", &ParticleSystem::main_)
        .Field("externalForces", &ParticleSystem::externalForces_)
        .Operation("Play", &ParticleSystem::Play)
        .Operation("Stop", &ParticleSystem::Stop);
}

// Disabling stops playback, and enabling starts it only with playOnAwake; a system started by hand
// stays stopped after being disabled and enabled again.
void ParticleSystem::OnEnable() {
    if (playOnAwake) Play();
}

void ParticleSystem::OnDisable() {
    playing_ = false;
}

void ParticleSystem::Play() {
    playing_ = true;
}

void ParticleSystem::Stop() {
    playing_ = false;
}

void ParticleSystemForceField::Reflect(TypeBuilder<ParticleSystemForceField>& t) {
    t.Field("shape", &ParticleSystemForceField::shape)
        .Field("startRange", &ParticleSystemForceField::startRange)
        .Field("endRange", &ParticleSystemForceField::endRange)
        .Field("gravity", &ParticleSystemForceField::gravity)
        .Field("rotationSpeed", &ParticleSystemForceField::rotationSpeed)
        .Field("drag", &ParticleSystemForceField::drag);
}

// Written as negated comparisons so that NaN is refused as well, which `startRange < 0` would let
// through. Equal ranges pass: 5 and 5 are valid, 5 and 4 are not.
void ParticleSystemForceField::OnLoaded() {
    if (!(startRange >= 0) || !(endRange >= startRange))
        throw DataError("ranges must satisfy 0 <= startRange <= endRange");
}

void Outline::Reflect(TypeBuilder<Outline>& t) {
    t.Field("frontColor", &Outline::frontColor_)
        .Field("backColor", &Outline::backColor_)
        .Field("width", &Outline::width_);
}

// Intensity may be 0, but range must be above it, and the spot angle lies strictly between 0 and
// 180.
void Light::Reflect(TypeBuilder<Light>& t) {
    // "type" names the component class in level data, so the kind of light has its own key.
    t.Field("lightType", &Light::type)
        .Field("color", &Light::color)
        .Field("intensity", &Light::intensity)
        .AtLeast(0)
        .Field("range", &Light::range)
        .Above(0)
        .Field("spotAngle", &Light::spotAngle)
        .Above(0)
        .Below(180)
        .Field("castShadows", &Light::castShadows);
}

void StaticGeometry::Reflect(TypeBuilder<StaticGeometry>& t) {
    t.Field("wholeLevel", &StaticGeometry::wholeLevel);
}

}  // namespace engine
