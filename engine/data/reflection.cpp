/*
 * Looks up, reads, checks and writes typed fields by name. A TypeInfo holds what one class
 * declares and links to its base, so field and operation lookups walk from the class to its
 * ancestors. ReadFields finds a key's FieldInfo, lets it store the value, then runs the number
 * rule on the stored result. TypeRegistry owns the TypeInfo objects and indexes them by name and
 * by C++ type; Global() creates it, installs the core's hooks and seeds the engine's types on
 * first use.
 */
#include "engine/data/reflection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/component.h"
#include "engine/data/engine_types.h"
#include "engine/data/load_context.h"

namespace engine {

const char* CallArgKindName(CallArg::Kind kind) {
    switch (kind) {
        case CallArg::Kind::None:
            return "nothing";
        case CallArg::Kind::Bool:
            return "a boolean";
        case CallArg::Kind::Int:
            return "an integer";
        case CallArg::Kind::Float:
            return "a number";
        case CallArg::Kind::String:
            return "a string";
        case CallArg::Kind::Object:
            return "a reference";
        case CallArg::Kind::Dynamic:
            return "the raised data";
    }
    return "?";
}

bool TypeInfo::IsA(const TypeInfo& other) const {
    for (const TypeInfo* t = this; t; t = t->base_)
        if (t == &other) return true;
    return false;
}

// The nearest class wins: a field declared again in a derived class hides the base's field of the
// same name.
const FieldInfo* TypeInfo::FindField(std::string_view name) const {
    for (const TypeInfo* t = this; t; t = t->base_)
        for (const FieldInfo& f : t->fields_)
            if (f.name == name) return &f;
    return nullptr;
}

const OperationInfo* TypeInfo::FindOperation(std::string_view name) const {
    for (const TypeInfo* t = this; t; t = t->base_)
        for (const OperationInfo& op : t->operations_)
            if (op.name == name) return &op;
    return nullptr;
}

// Base-first order also decides the key order WriteFields produces, since Json keeps insertion
// order.
void TypeInfo::CollectFields(std::vector<const FieldInfo*>& out) const {
    if (base_) base_->CollectFields(out);
    for (const FieldInfo& f : fields_) out.push_back(&f);
}

void TypeInfo::ReadFields(void* instance, const Json& value, LoadContext& ctx,
                          std::initializer_list<std::string_view> ignore) const {
    if (!value.is_object()) ctx.Fail("expected an object with the fields of " + name_);
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string& key = it.key();
        if (std::find(ignore.begin(), ignore.end(), key) != ignore.end()) continue;
        FieldScope scope(ctx, key);
        const FieldInfo* f = FindField(key);
        if (!f) ctx.Fail("unknown field of " + name_);
        // Stored before it is checked, so after a failed rule the instance already holds the
        // refused value. Defaults of absent keys are not checked.
        f->read(instance, it.value(), ctx);
        // LastRule refuses a rule on a field without a numbers visitor, so `numbers` is callable
        // whenever `rule` is set.
        if (f->rule)
            f->numbers(instance, [&](double v, const std::string& part) {
                if (part.empty()) return CheckNumber(*f->rule, v, ctx);
                FieldScope where(ctx, part);
                CheckNumber(*f->rule, v, ctx);
            });
    }
}

namespace {

std::string NumberText(double v) {
    // Nine significant digits tell any two floats apart; 0.1f widened to double prints as
    // 0.100000001.
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

}  // namespace

bool NumberRule::Allows(double v) const {
    // Each test is a negated acceptance, so NaN, which fails every ordered comparison, is refused
    // even when no bound is set.
    if (minOpen ? !(v > min) : !(v >= min)) return false;
    if (maxOpen ? !(v < max) : !(v <= max)) return false;
    return true;
}

std::string NumberRule::Describe() const {
    // An infinite bound means no limit on that side and is left out. With min 0, max 90 and
    // maxOpen set, the text is "at least 0 and below 90".
    const bool hasMin = std::isfinite(min), hasMax = std::isfinite(max);
    std::string text = what ? std::string(what) + " " : "";
    if (hasMin && hasMax && !minOpen && !maxOpen)
        return text + "from " + NumberText(min) + " to " + NumberText(max);
    if (hasMin) text += (minOpen ? "above " : "at least ") + NumberText(min);
    if (hasMin && hasMax) text += " and ";
    if (hasMax) text += (maxOpen ? "below " : "at most ") + NumberText(max);
    return text;
}

NumberRule LayerNumbers() {
    NumberRule rule;
    rule.min = 0;
    rule.max = 31;
    rule.what = "a layer number";
    return rule;
}

void CheckNumber(const NumberRule& rule, double value, LoadContext& ctx) {
    if (!rule.Allows(value)) ctx.Fail("must be " + rule.Describe() + ", got " + NumberText(value));
}

Json TypeInfo::WriteFields(const void* instance) const {
    Json out = Json::object();
    std::vector<const FieldInfo*> all;
    CollectFields(all);
    for (const FieldInfo* f : all) out[f->name] = f->write(instance);
    return out;
}

void TypeInfo::BindRefs(void* instance, ObjectId owner) const {
    for (const TypeInfo* t = this; t; t = t->base_)
        for (const FieldInfo& f : t->fields_)
            if (f.bind) f.bind(instance, owner);
}

TypeRegistry& TypeRegistry::Global() {
    static TypeRegistry registry;
    // The core names types and binds new components' references through the registry.
    static const bool hooked = [] {
        SetTypeHooks({[](std::type_index type) -> const std::string* {
                          const TypeInfo* info = registry.Find(type);
                          return info ? &info->name() : nullptr;
                      },
                      [](Component& c) {
                          if (const TypeInfo* info = registry.TypeOf(c)) info->BindRefs(&c, c.id());
                      }});
        return true;
    }();
    (void)hooked;
    // The engine's own types are always there, whoever asks first.
    static bool seeded = false;
    // The flag is set before the call, so a Global() call made during registration returns the
    // registry instead of seeding again. A static initialiser could not allow that: re-entering
    // one is undefined behaviour.
    if (!seeded) {
        seeded = true;
        RegisterEngineTypes();
    }
    return registry;
}

TypeInfo& TypeRegistry::Add(std::unique_ptr<TypeInfo> info) {
    if (byName_.count(info->name_))
        throw DuplicateKeyError("type name '" + info->name_ + "' is registered twice");
    // Types are held by pointer, so the addresses kept in both maps, in base_ links and in field
    // binders survive growth of types_.
    TypeInfo* raw = info.get();
    types_.push_back(std::move(info));
    byName_[raw->name_] = raw;
    byType_[raw->cppType_] = raw;
    return *raw;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::Find(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

const TypeInfo& TypeRegistry::Require(std::type_index type) const {
    const TypeInfo* t = Find(type);
    if (!t) throw NotFoundError(std::string("type ") + type.name() + " is not registered");
    return *t;
}

// Looks up the exact dynamic type without trying base classes, so an object of an unregistered
// subclass gives nullptr.
const TypeInfo* TypeRegistry::TypeOf(const Object& object) const {
    return Find(std::type_index(typeid(object)));
}

const TypeRegistry::EnumTable* TypeRegistry::FindEnum(std::type_index type) const {
    auto it = enums_.find(type);
    return it == enums_.end() ? nullptr : &it->second;
}

// Registration order, in which a base precedes its derived classes because Register requires the
// base to be known.
std::vector<const TypeInfo*> TypeRegistry::AllTypes() const {
    std::vector<const TypeInfo*> out;
    for (auto& t : types_) out.push_back(t.get());
    return out;
}

}  // namespace engine
