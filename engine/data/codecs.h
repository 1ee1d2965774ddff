#pragma once

// How field types read from level data. Numbers must be finite; vectors are [x, y, z] arrays
// (or objects with x, y, z); rotations are Euler degrees [x, y, z]; colours are [r, g, b(, a)]
// or "#RRGGBB(AA)"; enumerations are member names (or their numbers); references are null, a
// local id, or "@path" for an asset.

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/data/asset.h"
#include "engine/data/load_context.h"
#include "engine/data/reflection.h"

namespace engine {

const char* JsonTypeName(const Json& v);

namespace codec {
float ReadFloat(const Json& v, LoadContext& ctx);
// Reads `n` floats from an array or from an object with the given keys.
void ReadFloats(const Json& v, LoadContext& ctx, float* out, int n, const char* const* keys,
                int minCount);
}  // namespace codec

template <>
struct Codec<bool> {
    static void Read(bool& out, const Json& v, LoadContext& ctx) {
        if (!v.is_boolean())
            ctx.Fail(std::string("expected true or false, got ") + JsonTypeName(v));
        out = v.get<bool>();
    }
    static Json Write(bool v) { return v; }
};

template <>
struct Codec<int> {
    static void Read(int& out, const Json& v, LoadContext& ctx);
    static Json Write(int v) { return v; }
};

template <>
struct Codec<float> {
    static void Read(float& out, const Json& v, LoadContext& ctx) {
        out = codec::ReadFloat(v, ctx);
    }
    static Json Write(float v) { return v; }
};

template <>
struct Codec<std::string> {
    static void Read(std::string& out, const Json& v, LoadContext& ctx) {
        if (!v.is_string()) ctx.Fail(std::string("expected a string, got ") + JsonTypeName(v));
        out = v.get<std::string>();
    }
    static Json Write(const std::string& v) { return v; }
};

template <>
struct Codec<Vector2> {
    static void Read(Vector2& out, const Json& v, LoadContext& ctx);
    static Json Write(Vector2 v) { return Json::array({v.x, v.y}); }
};

template <>
struct Codec<Vector3> {
    static void Read(Vector3& out, const Json& v, LoadContext& ctx);
    static Json Write(Vector3 v) { return Json::array({v.x, v.y, v.z}); }
};

template <>
struct Codec<Quaternion> {
    static void Read(Quaternion& out, const Json& v, LoadContext& ctx);
    static Json Write(Quaternion q) {
        Vector3 e = q.eulerAngles();
        return Json::array({e.x, e.y, e.z});
    }
};

template <>
struct Codec<Color> {
    static void Read(Color& out, const Json& v, LoadContext& ctx);
    static Json Write(Color c) { return Json::array({c.r, c.g, c.b, c.a}); }
};

namespace codec {
int64_t ReadEnum(const TypeRegistry::EnumTable& table, const Json& v, LoadContext& ctx);
Json WriteEnum(const TypeRegistry::EnumTable* table, int64_t value);
}  // namespace codec

template <class E>
struct Codec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static void Read(E& out, const Json& v, LoadContext& ctx) {
        const auto* table = TypeRegistry::Global().FindEnum(typeid(E));
        if (!table) ctx.Fail("enumeration " + TypeNameOf(typeid(E)) + " is not registered");
        out = static_cast<E>(codec::ReadEnum(*table, v, ctx));
    }
    static Json Write(E v) {
        return codec::WriteEnum(TypeRegistry::Global().FindEnum(typeid(E)),
                                static_cast<int64_t>(v));
    }
};

template <class V>
struct Codec<std::vector<V>> {
    static void Read(std::vector<V>& out, const Json& v, LoadContext& ctx) {
        if (!v.is_array()) ctx.Fail(std::string("expected a list, got ") + JsonTypeName(v));
        std::vector<V> result;
        result.reserve(v.size());
        for (size_t i = 0; i < v.size(); ++i) {
            FieldScope scope(ctx, "[" + std::to_string(i) + "]");
            if constexpr (std::is_same_v<V, bool>) {
                bool b = false;
                Codec<bool>::Read(b, v[i], ctx);
                result.push_back(b);
            } else {
                result.emplace_back();
                Codec<V>::Read(result.back(), v[i], ctx);
            }
        }
        out = std::move(result);
    }
    static Json Write(const std::vector<V>& values) {
        Json a = Json::array();
        for (const auto& x : values) a.push_back(Codec<V>::Write(x));
        return a;
    }
};

// Records: plain structs with a static Reflect, registered with the registry.
// clang-format off
template <class R>
concept ReflectedRecord = std::is_class_v<R> && !std::is_base_of_v<Object, R> &&
                          requires(TypeBuilder<R>& b) { R::Reflect(b); };
// clang-format on

template <ReflectedRecord R>
struct Codec<R, void> {
    static void Read(R& out, const Json& v, LoadContext& ctx) {
        const TypeInfo* info = TypeRegistry::Global().Find(typeid(R));
        if (!info) ctx.Fail("record type " + TypeNameOf(typeid(R)) + " is not registered");
        if (!v.is_object()) ctx.Fail(std::string("expected a record, got ") + JsonTypeName(v));
        info->ReadFields(&out, v, ctx);
    }
    static Json Write(const R& r) {
        const TypeInfo* info = TypeRegistry::Global().Find(typeid(R));
        return info ? info->WriteFields(&r) : Json();
    }
};

namespace codec {
// Resolves a reference value to an object: null, "@asset/path" or a local id.
Object* ReadReference(const Json& v, LoadContext& ctx, const std::type_info& wanted, bool wantAsset,
                      bool wantComponent, bool wantGameObject, bool (*accepts)(Object&),
                      Object* (*fromObject)(GameObject&));
std::string ReferenceText(const Object* target);
}  // namespace codec

template <class T>
struct Codec<Ref<T>> {
    static void Read(Ref<T>& out, const Json& v, LoadContext& ctx) {
        Object* o = codec::ReadReference(
            v, ctx, typeid(T), std::is_base_of_v<Asset, T>, std::is_base_of_v<Component, T>,
            std::is_same_v<GameObject, T>,
            [](Object& x) { return dynamic_cast<T*>(&x) != nullptr; },
            [](GameObject& go) -> Object* {
                if constexpr (std::is_base_of_v<Component, T>) {
                    return go.GetComponent<T>();
                } else {
                    return nullptr;
                }
            });
        out = o ? dynamic_cast<T*>(o) : nullptr;
    }
    // An empty reference writes null, which is how data says none.
    static Json Write(const Ref<T>& r) {
        return r.get() ? Json(codec::ReferenceText(r.get())) : Json();
    }
};

}  // namespace engine
