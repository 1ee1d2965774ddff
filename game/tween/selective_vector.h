#pragma once

// Vectors stored in tween assets whose axes can each be switched to "keep the target's current
// value". A set flag keeps the target's own component on that axis; a clear flag takes the
// stored one.

#include <cstdint>

#include "engine/core/math.h"
#include "engine/data/reflection.h"

namespace Tolvane::General {

// Flags. There is no member for 0 (nothing selected) or 1; "everything" in the authoring tools
// sets every bit, so any value with the bit set counts.
enum class ToType : int32_t {
    ToX = 2,
    ToY = 4,
    ToZ = 8,
};

constexpr ToType operator|(ToType a, ToType b) {
    return static_cast<ToType>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}
constexpr bool HasFlag(ToType value, ToType flag) {
    return (static_cast<int32_t>(value) & static_cast<int32_t>(flag)) != 0;
}

struct SelectiveVector2 {
    static void Reflect(engine::TypeBuilder<SelectiveVector2>& t);

    ::Tolvane::General::ToType ToType{};
    float x = 0;
    float y = 0;

    bool HasToX() const { return HasFlag(ToType, ToType::ToX); }
    bool HasToY() const { return HasFlag(ToType, ToType::ToY); }

    engine::Vector2 GetValue(engine::Vector2 defaultVector) const {
        return {HasToX() ? defaultVector.x : x, HasToY() ? defaultVector.y : y};
    }
};

struct SelectiveVector3 {
    static void Reflect(engine::TypeBuilder<SelectiveVector3>& t);

    ::Tolvane::General::ToType ToType{};
    float x = 0;
    float y = 0;
    float z = 0;

    bool HasToX() const { return HasFlag(ToType, ToType::ToX); }
    bool HasToY() const { return HasFlag(ToType, ToType::ToY); }
    bool HasToZ() const { return HasFlag(ToType, ToType::ToZ); }

    engine::Vector3 GetValue(engine::Vector3 defaultVector) const {
        return {HasToX() ? defaultVector.x : x, HasToY() ? defaultVector.y : y,
                HasToZ() ? defaultVector.z : z};
    }
};

}  // namespace Tolvane::General

namespace engine {

// Level data gives the flags as a number (-1 for everything), one member name, or a list of
// member names: "ToType": ["ToX", "ToZ"].
template <>
struct Codec<Tolvane::General::ToType, void> {
    static void Read(Tolvane::General::ToType& out, const Json& v, LoadContext& ctx);
    static Json Write(Tolvane::General::ToType v);
};

}  // namespace engine
