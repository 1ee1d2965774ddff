/*
 * Describes the two selective vectors to the reflection system and converts their axis flags to
 * and from JSON. Reading accepts a number, a list of member names or one name, and anything else
 * fails the load with a message; writing gives a list of names.
 */
#include "game/tween/selective_vector.h"

#include <string>

#include "engine/data/codecs.h"

namespace Tolvane::General {

void SelectiveVector2::Reflect(engine::TypeBuilder<SelectiveVector2>& t) {
    t.Field("ToType", &SelectiveVector2::ToType)
        .Field("x", &SelectiveVector2::x)
        .Field("y", &SelectiveVector2::y);
}

void SelectiveVector3::Reflect(engine::TypeBuilder<SelectiveVector3>& t) {
    t.Field("ToType", &SelectiveVector3::ToType)
        .Field("x", &SelectiveVector3::x)
        .Field("y", &SelectiveVector3::y)
        .Field("z", &SelectiveVector3::z);
}

}  // namespace Tolvane::General

namespace engine {

namespace {
using Tolvane::General::ToType;

constexpr std::pair<const char*, ToType> kMembers[] = {
    {"ToX", ToType::ToX}, {"ToY", ToType::ToY}, {"ToZ", ToType::ToZ}};

int32_t MemberValue(const Json& v, LoadContext& ctx) {
    if (!v.is_string())
        ctx.Fail(std::string("expected a ToType member name, got ") + JsonTypeName(v));
    for (auto& [name, value] : kMembers)
        if (v.get_ref<const std::string&>() == name) return static_cast<int32_t>(value);
    ctx.Fail("'" + v.get<std::string>() + "' is not a member of ToType (ToX, ToY, ToZ)");
}
}  // namespace

void Codec<ToType, void>::Read(ToType& out, const Json& v, LoadContext& ctx) {
    if (v.is_number_integer()) {
        // Read as 64 bits first, so a number too large is reported rather than cut down; -1 passes
        // and sets all flags.
        int64_t n = v.get<int64_t>();
        if (n < INT32_MIN || n > INT32_MAX) ctx.Fail("ToType must fit in 32 bits");
        out = static_cast<ToType>(static_cast<int32_t>(n));
        return;
    }
    if (v.is_array()) {
        // A list of ToX and ToZ gives 2 | 8 = 10, and an empty list gives 0.
        int32_t bits = 0;
        for (size_t i = 0; i < v.size(); ++i) {
            FieldScope scope(ctx, "[" + std::to_string(i) + "]");
            bits |= MemberValue(v[i], ctx);
        }
        out = static_cast<ToType>(bits);
        return;
    }
    out = static_cast<ToType>(MemberValue(v, ctx));
}

Json Codec<ToType, void>::Write(ToType v) {
    Json names = Json::array();
    // -1 is written as the three names and reads back as 14; HasFlag answers the same for both on
    // each member.
    for (auto& [name, value] : kMembers)
        if (Tolvane::General::HasFlag(v, value)) names.push_back(name);
    return names;
}

}  // namespace engine
