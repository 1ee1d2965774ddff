/*
 * Converts JSON values to the engine's field types and reports bad ones through the load context.
 * The vector, rotation and colour codecs share ReadFloats, which checks the shape and passes each
 * number to ReadFloat; enumerations and references have helpers here that the templates in the
 * header call with their type's details. LoadContext::Fail does not return, so code after a failed
 * check never runs. The codecs work on local values and assign the output last, so a failed read
 * leaves the field as it was.
 */
#include "engine/data/codecs.h"

#include <cstdio>

#include "engine/data/asset_database.h"

namespace engine {

// The words include their article because they are placed straight after "got" in error messages.
const char* JsonTypeName(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "an integer";
        case Json::value_t::number_float:
            return "a number";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::array:
            return "a list";
        case Json::value_t::object:
            return "an object";
        default:
            return "an unsupported value";
    }
}

namespace codec {

// The range is tested while the value is still a double, because converting one too large for a
// float is undefined; 1e39, for example, is refused.
float ReadFloat(const Json& v, LoadContext& ctx) {
    if (!v.is_number()) ctx.Fail(std::string("expected a number, got ") + JsonTypeName(v));
    double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
        ctx.Fail("number " + v.dump() + " is outside the range of a float");
    return static_cast<float>(d);
}

// A list must hold between minCount and n numbers, but an object may name any subset of the keys.
// Slots that are not mentioned keep what the caller put in out, so the caller chooses the
// defaults: with 1, 2, 3 in out, {"y": 5} gives 1, 5, 3.
void ReadFloats(const Json& v, LoadContext& ctx, float* out, int n, const char* const* keys,
                int minCount) {
    if (v.is_array()) {
        int size = static_cast<int>(v.size());
        if (size < minCount || size > n)
            ctx.Fail("expected a list of " +
                     (minCount == n ? std::to_string(n)
                                    : std::to_string(minCount) + " to " + std::to_string(n)) +
                     " numbers, got " + std::to_string(size));
        for (int i = 0; i < size; ++i) {
            FieldScope s(ctx, "[" + std::to_string(i) + "]");
            out[i] = ReadFloat(v[static_cast<size_t>(i)], ctx);
        }
        return;
    }
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            int i = 0;
            while (i < n && it.key() != keys[i]) ++i;
            if (i == n) ctx.Fail("unknown key '" + it.key() + "' in a vector");
            FieldScope s(ctx, it.key());
            out[i] = ReadFloat(it.value(), ctx);
        }
        return;
    }
    ctx.Fail(std::string("expected a list of numbers, got ") + JsonTypeName(v));
}

// Names must match exactly, including case. A number equal to a member is taken first, which is
// the only way a negative value can pass.
int64_t ReadEnum(const TypeRegistry::EnumTable& table, const Json& v, LoadContext& ctx) {
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        for (auto& [name, value] : table.members)
            if (name == s) return value;
        std::string names;
        for (auto& [name, value] : table.members) names += (names.empty() ? "" : ", ") + name;
        ctx.Fail("'" + s + "' is not a member of " + table.name + " (" + names + ")");
    }
    if (v.is_number_integer()) {
        int64_t n = v.get<int64_t>();
        for (auto& [name, value] : table.members)
            if (value == n) return value;
        // Flag sets combine members; accept any value made of known bits.
        int64_t known = 0;
        // With members 1, 2 and 4 the known bits are 7, so 5 is accepted as 1 and 4 combined,
        // while 8 is refused. Zero passes even when no member has that value.
        for (auto& [name, value] : table.members) known |= value;
        if (n >= 0 && (n & ~known) == 0) return n;
        ctx.Fail(std::to_string(n) + " is not a value of " + table.name);
    }
    ctx.Fail("expected a member name of " + table.name + ", got " + JsonTypeName(v));
}

// Falls back to the plain number when the enumeration is not registered or the value is a
// combination without a name of its own. ReadEnum accepts such a combination again.
Json WriteEnum(const TypeRegistry::EnumTable* table, int64_t value) {
    if (table)
        for (auto& [name, v] : table->members)
            if (v == value) return name;
    return value;
}

// The flags and the two function pointers carry what the calling template knows about the wanted
// type, so this code is compiled once. An exact match is tried first; only then may a scene
// reference be redirected to a component or to the owning object.
Object* ReadReference(const Json& v, LoadContext& ctx, const std::type_info& wanted, bool wantAsset,
                      bool wantComponent, bool wantGameObject, bool (*accepts)(Object&),
                      Object* (*fromObject)(GameObject&)) {
    if (v.is_null()) return nullptr;
    if (!v.is_string())
        ctx.Fail(std::string("expected a reference (null, an id or \"@path\"), got ") +
                 JsonTypeName(v));
    const std::string& text = v.get_ref<const std::string&>();
    if (text.empty()) ctx.Fail("empty reference; use null for none");
    if (text[0] == '@') {
        if (!wantAsset)
            ctx.Fail("'" + text + "' names an asset, but the field refers to a " +
                     TypeNameOf(wanted) + " in the scene");
        Asset& a = ctx.LoadAsset(text.substr(1));
        if (!accepts(a))
            ctx.Fail("'" + text + "' is a " + TypeNameOf(typeid(a)) + ", expected a " +
                     TypeNameOf(wanted));
        return &a;
    }
    if (wantAsset) ctx.Fail("'" + text + "' is not an asset path; asset paths start with '@'");
    if (!ctx.HasIds()) ctx.Fail("'" + text + "': data assets cannot refer to scene objects");
    Object& o = ctx.ResolveId(text);
    if (accepts(o)) return &o;
    if (wantComponent) {
        // The id may name the object or any component on it, so a sibling component is a valid way
        // to point at the wanted one.
        GameObject* go = dynamic_cast<GameObject*>(&o);
        if (!go)
            if (auto* c = dynamic_cast<Component*>(&o)) go = &c->gameObject();
        if (go)
            if (Object* found = fromObject(*go)) return found;
        ctx.Fail("'" + text + "' has no " + TypeNameOf(wanted) + " component");
    }
    // A field that wants a GameObject also accepts the id of a component and takes its owner.
    if (wantGameObject)
        if (auto* c = dynamic_cast<Component*>(&o)) return &c->gameObject();
    ctx.Fail("'" + text + "' is a " + TypeNameOf(typeid(o)) + ", expected a " + TypeNameOf(wanted));
}

std::string ReferenceText(const Object* target) {
    if (!target) return {};
    if (auto* a = dynamic_cast<const Asset*>(target)) return "@" + a->path();
    return target->Describe();
}

}  // namespace codec

void Codec<int>::Read(int& out, const Json& v, LoadContext& ctx) {
    if (v.is_number_integer()) {
        int64_t n = v.get<int64_t>();
        // Tested before the signed value is used: 18446744073709551615 would turn into -1 as an
        // int64_t and pass the range check below.
        if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT32_MAX))
            ctx.Fail("integer " + v.dump() + " is too large");
        if (n < INT32_MIN || n > INT32_MAX) ctx.Fail("integer " + v.dump() + " is too large");
        out = static_cast<int>(n);
        return;
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        // Whole numbers written with a fraction part are accepted, so 3.0 reads as 3 and 3.5
        // fails. The bounds come before the cast, which is undefined outside the range of int.
        if (std::isfinite(d) && d == std::floor(d) && d >= INT32_MIN && d <= INT32_MAX) {
            out = static_cast<int>(d);
            return;
        }
        ctx.Fail("expected a whole number, got " + v.dump());
    }
    ctx.Fail(std::string("expected an integer, got ") + JsonTypeName(v));
}

void Codec<Vector2>::Read(Vector2& out, const Json& v, LoadContext& ctx) {
    static const char* const keys[] = {"x", "y"};
    float f[2] = {out.x, out.y};
    codec::ReadFloats(v, ctx, f, 2, keys, 2);
    out = {f[0], f[1]};
}

void Codec<Vector3>::Read(Vector3& out, const Json& v, LoadContext& ctx) {
    static const char* const keys[] = {"x", "y", "z"};
    float f[3] = {out.x, out.y, out.z};
    codec::ReadFloats(v, ctx, f, 3, keys, 3);
    out = {f[0], f[1], f[2]};
}

void Codec<Quaternion>::Read(Quaternion& out, const Json& v, LoadContext& ctx) {
    // The presence of "w" is what tells a quaternion from Euler angles. Omitted parts come from
    // the identity here, not from the current rotation.
    if (v.is_object() && v.contains("w")) {
        static const char* const keys[] = {"x", "y", "z", "w"};
        float f[4] = {0, 0, 0, 1};
        codec::ReadFloats(v, ctx, f, 4, keys, 4);
        Quaternion q(f[0], f[1], f[2], f[3]);
        // The dot product is the squared length, so this refuses lengths below about 1e-6, which
        // cannot be normalized reliably.
        if (Quaternion::Dot(q, q) < 1e-12f) ctx.Fail("a rotation quaternion cannot be zero");
        out = q.normalized();
        return;
    }
    // Starting from the current angles lets an object such as {"y": 90} change one angle and keep
    // the others.
    Vector3 e = out.eulerAngles();
    Codec<Vector3>::Read(e, v, ctx);
    out = Quaternion::Euler(e);
}

void Codec<Color>::Read(Color& out, const Json& v, LoadContext& ctx) {
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        unsigned r = 0, g = 0, b = 0, a = 255;
        int n = 0;
        // The digits are checked first because sscanf's %x would also take spaces and signs.
        // "#FF8000" then fills three values and leaves alpha at 255, giving about 1, 0.502, 0, 1.
        bool ok = (s.size() == 7 || s.size() == 9) && s[0] == '#' &&
                  s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
        if (ok) n = std::sscanf(s.c_str() + 1, "%2x%2x%2x%2x", &r, &g, &b, &a);
        if (!ok || n < 3) ctx.Fail("colour '" + s + "' is not #RRGGBB or #RRGGBBAA");
        out = {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
        return;
    }
    static const char* const keys[] = {"r", "g", "b", "a"};
    // A list of three numbers means opaque, whatever alpha the field had, while an object without
    // "a" keeps the current alpha.
    float f[4] = {out.r, out.g, out.b, 1.0f};
    if (v.is_object()) f[3] = out.a;
    codec::ReadFloats(v, ctx, f, 4, keys, 3);
    out = {f[0], f[1], f[2], f[3]};
}

}  // namespace engine
