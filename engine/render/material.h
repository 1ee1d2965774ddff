#pragma once

// Materials: shared data assets holding named colour, float and vector properties, and the
// per-renderer override blocks that change a property for one renderer without touching the
// shared material.
//
//   {"format": 1, "type": "Material", "shader": "Sky",
//    "colors": {"_Color1": [0.2, 0.4, 1], "_Color2": "#FF8800"},
//    "floats": {"_Exposure": 1.2}, "vectors": {"_Wind": [1, 0, 0, 0]}}
//
// Properties are addressed by identifiers (PropertyToID of their names, computed once by
// callers).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/data/asset.h"
#include "engine/data/codecs.h"
#include "engine/data/reflection.h"

namespace engine {

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr bool operator==(const Vector4&) const = default;
};

template <>
struct Codec<Vector4> {
    static void Read(Vector4& out, const Json& v, LoadContext& ctx);
    static Json Write(Vector4 v) { return Json::array({v.x, v.y, v.z, v.w}); }
};

// Values set in data as an object of property names.
template <class V>
struct NamedValues {
    std::vector<std::pair<std::string, V>> items;
};

template <class V>
struct Codec<NamedValues<V>> {
    static void Read(NamedValues<V>& out, const Json& v, LoadContext& ctx) {
        if (!v.is_object())
            ctx.Fail(std::string("expected an object of property names, got ") + JsonTypeName(v));
        NamedValues<V> result;
        for (auto it = v.begin(); it != v.end(); ++it) {
            FieldScope scope(ctx, it.key());
            if (it.key().empty()) ctx.Fail("a property needs a name");
            V value{};
            Codec<V>::Read(value, it.value(), ctx);
            result.items.emplace_back(it.key(), value);
        }
        out = std::move(result);
    }
    static Json Write(const NamedValues<V>& n) {
        Json o = Json::object();
        for (const auto& [name, value] : n.items) o[name] = Codec<V>::Write(value);
        return o;
    }
};

// A set of property values keyed by identifier.
class MaterialProperties {
public:
    void SetColor(int id, Color c) { Put(colors_, id, c); }
    void SetFloat(int id, float f) { Put(floats_, id, f); }
    void SetVector(int id, Vector4 v) { Put(vectors_, id, v); }
    void SetColor(std::string_view name, Color c);
    void SetFloat(std::string_view name, float f);
    void SetVector(std::string_view name, Vector4 v);

    bool HasColor(int id) const { return Get(colors_, id) != nullptr; }
    bool HasFloat(int id) const { return Get(floats_, id) != nullptr; }
    bool HasVector(int id) const { return Get(vectors_, id) != nullptr; }
    // The value, or the type's zero when the property is not set.
    Color GetColor(int id) const;
    float GetFloat(int id) const;
    Vector4 GetVector(int id) const;
    Color GetColor(std::string_view name) const;
    float GetFloat(std::string_view name) const;
    Vector4 GetVector(std::string_view name) const;
    const Color* FindColor(int id) const { return Get(colors_, id); }
    const float* FindFloat(int id) const { return Get(floats_, id); }
    const Vector4* FindVector(int id) const { return Get(vectors_, id); }

    bool isEmpty() const { return colors_.empty() && floats_.empty() && vectors_.empty(); }
    void Clear() {
        colors_.clear();
        floats_.clear();
        vectors_.clear();
    }

private:
    template <class V>
    static void Put(std::vector<std::pair<int, V>>& list, int id, V v) {
        for (auto& [k, value] : list)
            if (k == id) {
                value = v;
                return;
            }
        list.emplace_back(id, v);
    }
    template <class V>
    static const V* Get(const std::vector<std::pair<int, V>>& list, int id) {
        for (const auto& [k, value] : list)
            if (k == id) return &value;
        return nullptr;
    }

    std::vector<std::pair<int, Color>> colors_;
    std::vector<std::pair<int, float>> floats_;
    std::vector<std::pair<int, Vector4>> vectors_;
};

// Overrides of one renderer's material slot.
class MaterialPropertyBlock : public MaterialProperties {};

class Material : public Asset {
public:
    static void Reflect(TypeBuilder<Material>& t);
    void OnLoaded() override;

    // Identifier of a property name. The same name always gives the same number.
    static int PropertyToID(std::string_view name);

    const std::string& shader() const { return shader_; }
    MaterialProperties& properties() { return properties_; }
    const MaterialProperties& properties() const { return properties_; }

    // Shorthands on the shared values (changing them changes every renderer that uses it).
    void SetColor(int id, Color c) { properties_.SetColor(id, c); }
    void SetColor(std::string_view name, Color c) { properties_.SetColor(name, c); }
    Color GetColor(int id) const { return properties_.GetColor(id); }
    Color GetColor(std::string_view name) const { return properties_.GetColor(name); }
    void SetFloat(int id, float f) { properties_.SetFloat(id, f); }
    void SetFloat(std::string_view name, float f) { properties_.SetFloat(name, f); }
    float GetFloat(int id) const { return properties_.GetFloat(id); }
    float GetFloat(std::string_view name) const { return properties_.GetFloat(name); }
    bool HasProperty(int id) const {
        return properties_.HasColor(id) || properties_.HasFloat(id) || properties_.HasVector(id);
    }

private:
    std::string shader_;
    NamedValues<Color> colors_;
    NamedValues<float> floats_;
    NamedValues<Vector4> vectors_;
    MaterialProperties properties_;
};

}  // namespace engine
