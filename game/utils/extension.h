#pragma once

// The framework's static helpers: one-line vector edits, list randomisation, compact number
// formatting, a linear remap, a map dump and a delayed call. They keep no state, and the vector
// helpers return new values.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/error.h"
#include "engine/core/math.h"
#include "engine/core/random.h"
#include "engine/render/renderers.h"

namespace Tolvane::Utils {

enum class Vector3Axis : int32_t {
    None = 0,
    X = 1,
    Y = 2,
    Z = 3,
    XY = 4,
    XZ = 5,
    YZ = 6,
    XYZ = 7,
};

const char* Vector3AxisName(Vector3Axis axis);

class Extension {
public:
    using Task = std::function<void()>;

    // ---- 3D vectors ----
    static engine::Vector3 OverrideX(engine::Vector3 vector, float x) {
        return {x, vector.y, vector.z};
    }
    static engine::Vector3 OverrideY(engine::Vector3 vector, float y) {
        return {vector.x, y, vector.z};
    }
    static engine::Vector3 OverrideZ(engine::Vector3 vector, float z) {
        return {vector.x, vector.y, z};
    }
    static engine::Vector3 AddX(engine::Vector3 vector, float x) {
        return {vector.x + x, vector.y, vector.z};
    }
    static engine::Vector3 AddY(engine::Vector3 vector, float y) {
        return {vector.x, vector.y + y, vector.z};
    }
    static engine::Vector3 AddZ(engine::Vector3 vector, float z) {
        return {vector.x, vector.y, vector.z + z};
    }
    static engine::Vector3 MuliplyX(engine::Vector3 vector, float x) {
        return {vector.x * x, vector.y, vector.z};
    }
    static engine::Vector3 MuliplyY(engine::Vector3 vector, float y) {
        return {vector.x, vector.y * y, vector.z};
    }
    static engine::Vector3 MuliplyZ(engine::Vector3 vector, float z) {
        return {vector.x, vector.y, vector.z * z};
    }
    static engine::Vector3 Scale(engine::Vector3 vector, float xScale, float yScale, float zScale) {
        return {vector.x * xScale, vector.y * yScale, vector.z * zScale};
    }

    // ---- 2D vectors ----
    static engine::Vector2 OverrideX(engine::Vector2 vector, float x) { return {x, vector.y}; }
    static engine::Vector2 OverrideY(engine::Vector2 vector, float y) { return {vector.x, y}; }
    static engine::Vector2 AddX(engine::Vector2 vector, float x) {
        return {vector.x + x, vector.y};
    }
    static engine::Vector2 AddY(engine::Vector2 vector, float y) {
        return {vector.x, vector.y + y};
    }
    static engine::Vector2 MuliplyX(engine::Vector2 vector, float x) {
        return {vector.x * x, vector.y};
    }
    static engine::Vector2 MuliplyY(engine::Vector2 vector, float y) {
        return {vector.x, vector.y * y};
    }
    static engine::Vector2 Scale(engine::Vector2 vector, float xScale, float yScale) {
        return {vector.x * xScale, vector.y * yScale};
    }

    // Adds a 2D vector onto two axes of a 3D one (XY, XZ or YZ). Any other choice is a
    // development warning and gives the zero vector.
    static engine::Vector3 Add(engine::Vector3 vector, engine::Vector2 addVector,
                               Vector3Axis axes = Vector3Axis::XYZ);

    // ---- Renderers ----

    // Set one property in the renderer's overrides of a material slot, keeping the slot's
    // other overrides; the shared material is left alone.
    static void SetColor(engine::Renderer& renderer, const std::string& name, engine::Color color,
                         int materialIndex = 0);
    static void SetFloat(engine::Renderer& renderer, const std::string& name, float value,
                         int materialIndex = 0);
    static void SetVector(engine::Renderer& renderer, const std::string& name,
                          engine::Vector4 vector, int materialIndex = 0);
    // One constant start colour for a particle effect.
    static void SetStartColor(engine::ParticleMainModule& mainModule, engine::Color color) {
        mainModule.startColor = color;
    }

    // ---- Lists ----

    // Forward Fisher-Yates, in place.
    template <class List>
    static void Shuffle(List& list) {
        const int n = static_cast<int>(list.size());
        for (int i = 0; i + 1 < n; ++i) {
            int j = engine::Random::Range(i, n);
            using std::swap;
            swap(list[i], list[j]);
        }
    }

    // A copy without the first occurrence of each value of `excludes` (one per value given).
    template <class T>
    static std::vector<T> CopyExcluding(const std::vector<T>& list,
                                        const std::vector<T>& excludes) {
        std::vector<T> copy = list;
        for (const T& e : excludes) {
            auto it = std::find(copy.begin(), copy.end(), e);
            if (it != copy.end()) copy.erase(it);
        }
        return copy;
    }

    // A random item, or the empty value for an empty list. With removeElement the first item
    // equal to the one drawn goes from the list.
    // Values compare as the data's own equality does: NaN equals NaN, so a NaN drawn removes
    // the first NaN.
    template <class T>
    static T RandomElement(std::vector<T>& list, bool removeElement = true) {
        if (list.empty()) return T{};
        const size_t drawn = engine::Random::Range(0, static_cast<int>(list.size()));
        T item = list[drawn];
        if (removeElement) {
            auto it = std::find_if(list.begin(), list.end(),
                                   [&](const T& other) { return SameValue(other, item); });
            list.erase(it != list.end() ? it : list.begin() + drawn);
        }
        return item;
    }

    // A random value of [start, end] (both included) that is not in `exclude` (each excluded
    // value removes one candidate). Throws IndexOutOfRangeError when nothing is left.
    static int RandomIndex(int start, int end, const std::vector<int>& exclude);

    // ---- Numbers and text ----

    // Linear map of [from1, to1] onto [from2, to2], without clamping.
    static float Remap(float value, float from1, float to1, float from2, float to2) {
        return (value - from1) / (to1 - from1) * (to2 - from2) + from2;
    }

    // Two decimals with a K, M or B suffix from a thousand up: 1500 gives "1.50K".
    static std::string FormatNumberText(float number);

    // "{key=value,key=value}" in the map's own order.
    template <class Map>
    static std::string ToDebugString(const Map& dictionary) {
        std::string out = "{";
        bool first = true;
        for (const auto& [key, value] : dictionary) {
            if (!first) out += ",";
            first = false;
            out += Text(key);
            out += "=";
            out += Text(value);
        }
        return out + "}";
    }

    // Runs `task` once after `delay` seconds of game-clock time, as a timed routine owned by
    // `behaviour`: it never runs if the owner's routines stop first.
    static void Run(engine::Component& behaviour, float delay, Task task);

private:
    template <class V>
    static bool SameValue(const V& a, const V& b) {
        if constexpr (std::is_floating_point_v<V>)
            if (a != a && b != b) return true;
        return a == b;
    }

    template <class V>
    static std::string Text(const V& v) {
        if constexpr (std::is_convertible_v<const V&, std::string>) {
            return std::string(v);
        } else if constexpr (std::is_same_v<V, bool>) {
            return v ? "true" : "false";
        } else if constexpr (std::is_arithmetic_v<V>) {
            char buffer[64];
            auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
            return std::string(buffer, result.ptr);
        } else if constexpr (std::is_enum_v<V>) {
            return Text(static_cast<std::underlying_type_t<V>>(v));
        } else {
            return v.ToString();
        }
    }
};

}  // namespace Tolvane::Utils
