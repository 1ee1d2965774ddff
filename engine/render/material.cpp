/*
 * Turns property names into integer ids and keeps colours, floats and vectors under them. Values
 * loaded from data stay in name-keyed lists, and OnLoaded copies them into the id-keyed set that
 * lookups use. The overloads taking a name hash it on each call and forward to the id versions.
 */
#include "engine/render/material.h"

namespace engine {

void Codec<Vector4>::Read(Vector4& out, const Json& v, LoadContext& ctx) {
    static const char* const keys[] = {"x", "y", "z", "w"};
    // Starts from the current components, so one that ReadFloats leaves alone keeps its value.
    float f[4] = {out.x, out.y, out.z, out.w};
    codec::ReadFloats(v, ctx, f, 4, keys, 4);
    out = {f[0], f[1], f[2], f[3]};
}

int Material::PropertyToID(std::string_view name) {
    // 32-bit FNV-1a: stable across runs and platforms.
    uint32_t h = 2166136261u;
    // Taken as unsigned char so that bytes above 127 hash alike whether or not plain char is
    // signed.
    for (unsigned char c : name) {
        h ^= c;
        h *= 16777619u;
    }
    // Ids can be negative: the empty name gives 2166136261, which becomes -2128831035.
    return static_cast<int>(h);
}

void MaterialProperties::SetColor(std::string_view name, Color c) {
    SetColor(Material::PropertyToID(name), c);
}
void MaterialProperties::SetFloat(std::string_view name, float f) {
    SetFloat(Material::PropertyToID(name), f);
}
void MaterialProperties::SetVector(std::string_view name, Vector4 v) {
    SetVector(Material::PropertyToID(name), v);
}

// An unset property and one set to clear look the same here; FindColor tells them apart.
Color MaterialProperties::GetColor(int id) const {
    const Color* c = FindColor(id);
    return c ? *c : Color::clear();
}
float MaterialProperties::GetFloat(int id) const {
    const float* f = FindFloat(id);
    return f ? *f : 0.0f;
}
Vector4 MaterialProperties::GetVector(int id) const {
    const Vector4* v = FindVector(id);
    return v ? *v : Vector4{};
}
Color MaterialProperties::GetColor(std::string_view name) const {
    return GetColor(Material::PropertyToID(name));
}
float MaterialProperties::GetFloat(std::string_view name) const {
    return GetFloat(Material::PropertyToID(name));
}
Vector4 MaterialProperties::GetVector(std::string_view name) const {
    return GetVector(Material::PropertyToID(name));
}

void Material::Reflect(TypeBuilder<Material>& t) {
    t.Field("shader", &Material::shader_)
        .Field("colors", &Material::colors_)
        .Field("floats", &Material::floats_)
        .Field("vectors", &Material::vectors_);
}

void Material::OnLoaded() {
    // Emptied first, so a repeated load drops names no longer in the data, along with values set
    // at run time.
    properties_.Clear();
    for (const auto& [name, c] : colors_.items) properties_.SetColor(name, c);
    for (const auto& [name, f] : floats_.items) properties_.SetFloat(name, f);
    for (const auto& [name, v] : vectors_.items) properties_.SetVector(name, v);
}

}  // namespace engine
