#pragma once

// The reflection registry: every component, data asset and record type that level data can
// name declares its serialisable fields and the operations callback lists may call, once, in a
// static Reflect function beside the class:
//
//   void Door::Reflect(engine::TypeBuilder<Door>& t) {
//       t.Field("openTime", &Door::openTime).Operation("Open", &Door::Open);
//   }
//   registry.Register<Door, engine::Behaviour>("Door");
//
// A field's default is its member initialiser; loading only overwrites what the data sets.

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/error.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/ref.h"

namespace engine {

using Json = nlohmann::ordered_json;

class LoadContext;
class TypeInfo;

enum class TypeKind { Object, Component, Asset, Record };

// The argument of one callback-list call: nothing, a value set in level data, or the raise's
// own data record (Dynamic).
struct CallArg {
    enum class Kind : uint8_t { None, Bool, Int, Float, String, Object, Dynamic };
    Kind kind = Kind::None;
    bool b = false;
    int i = 0;
    float f = 0;
    std::string s;
    ObjectId object;
    const void* dynamic = nullptr;
    std::type_index dynamicType = typeid(void);
};
const char* CallArgKindName(CallArg::Kind kind);

// The values a number field may take (each component of a vector, each value of a list). Kept
// with the field's registration and checked as the field is read (template overrides
// included), so no component repeats the check in OnLoaded. Bounds are inclusive unless open.
struct NumberRule {
    double min = -std::numeric_limits<double>::infinity();
    double max = std::numeric_limits<double>::infinity();
    bool minOpen = false;
    bool maxOpen = false;
    const char* what = nullptr;  // what the numbers are ("a layer number"), or nullptr

    bool Allows(double v) const;
    // "at least 0", "from 0 to 31", "above 0 and below 180", with `what` in front.
    std::string Describe() const;
};
// The layer numbers objects and layer fields take: 0 to 31.
NumberRule LayerNumbers();
// Throws a DataError on `ctx` when `value` breaks `rule`.
void CheckNumber(const NumberRule& rule, double value, LoadContext& ctx);

struct FieldInfo {
    std::string name;
    std::function<void(void* instance, const Json& value, LoadContext& ctx)> read;
    std::function<Json(const void* instance)> write;
    // Stamps reference fields with their owner for error messages.
    std::function<void(void* instance, ObjectId owner)> bind;
    // Number fields (and vectors and lists of numbers): every value with the part of the field
    // it is ("y", "[2]", or "" for the field itself), for the field's rule.
    using NumberVisitor = std::function<void(double value, const std::string& part)>;
    std::function<void(const void* instance, const NumberVisitor& visit)> numbers;
    std::optional<NumberRule> rule;
};

struct OperationInfo {
    std::string name;
    CallArg::Kind arg = CallArg::Kind::None;
    std::type_index argType = typeid(void);  // for Object and Dynamic arguments
    // For Object arguments: the referenced object as the type the operation takes (a component
    // of a named object is found on it), or nullptr when it has none.
    Object* (*adaptArg)(Object&) = nullptr;
    std::function<void(Object& target, const CallArg& arg)> invoke;
};

class TypeInfo {
public:
    const std::string& name() const { return name_; }
    TypeKind kind() const { return kind_; }
    const TypeInfo* base() const { return base_; }
    std::type_index cppType() const { return cppType_; }
    bool IsA(const TypeInfo& other) const;

    const FieldInfo* FindField(std::string_view name) const;
    const OperationInfo* FindOperation(std::string_view name) const;
    // Every field, base classes first.
    void CollectFields(std::vector<const FieldInfo*>& out) const;
    const std::vector<FieldInfo>& ownFields() const { return fields_; }
    const std::vector<OperationInfo>& ownOperations() const { return operations_; }

    bool CanCreate() const { return static_cast<bool>(create_); }
    std::unique_ptr<Object> Create() const { return create_(); }
    uint8_t tickFlags() const { return tickFlags_; }

    // Reads every field present in `value` into `instance`; unknown keys (other than `ignore`)
    // are errors.
    void ReadFields(void* instance, const Json& value, LoadContext& ctx,
                    std::initializer_list<std::string_view> ignore = {}) const;
    Json WriteFields(const void* instance) const;
    void BindRefs(void* instance, ObjectId owner) const;

private:
    friend class TypeRegistry;
    template <class T>
    friend class TypeBuilder;

    std::string name_;
    TypeKind kind_ = TypeKind::Record;
    const TypeInfo* base_ = nullptr;
    std::type_index cppType_ = typeid(void);
    std::function<std::unique_ptr<Object>()> create_;
    uint8_t tickFlags_ = 0;
    std::vector<FieldInfo> fields_;
    std::vector<OperationInfo> operations_;
};

// Codecs: how one C++ field type reads from and writes to JSON. Specialise for new value types.
template <class V, class Enable = void>
struct Codec;

template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    template <class M, class C>
    TypeBuilder& Field(std::string name, M C::*member) {
        static_assert(std::is_base_of_v<C, T>, "field must belong to the class or a base");
        FieldInfo f;
        f.name = std::move(name);
        f.read = [member](void* inst, const Json& v, LoadContext& ctx) {
            Codec<M>::Read(static_cast<T*>(inst)->*member, v, ctx);
        };
        f.write = [member](const void* inst) {
            return Codec<M>::Write(static_cast<const T*>(inst)->*member);
        };
        info_.fields_.push_back(std::move(f));
        size_t index = info_.fields_.size() - 1;
        TypeInfo* info = &info_;
        info_.fields_[index].bind = [member, info, index](void* inst, ObjectId owner) {
            BindField(static_cast<T*>(inst)->*member, owner, info->fields_[index].name.c_str());
        };
        if constexpr (IsNumber<M>()) {
            info_.fields_[index].numbers = [member](const void* inst,
                                                    const FieldInfo::NumberVisitor& visit) {
                visit(static_cast<double>(static_cast<const T*>(inst)->*member), "");
            };
        } else if constexpr (std::is_same_v<M, Vector3> || std::is_same_v<M, Vector2>) {
            info_.fields_[index].numbers = [member](const void* inst,
                                                    const FieldInfo::NumberVisitor& visit) {
                const M& v = static_cast<const T*>(inst)->*member;
                visit(v.x, "x");
                visit(v.y, "y");
                if constexpr (std::is_same_v<M, Vector3>) visit(v.z, "z");
            };
        } else if constexpr (requires { typename M::value_type; }) {
            if constexpr (IsNumber<typename M::value_type>() &&
                          std::is_same_v<M, std::vector<typename M::value_type>>)
                info_.fields_[index].numbers = [member](const void* inst,
                                                        const FieldInfo::NumberVisitor& visit) {
                    const M& values = static_cast<const T*>(inst)->*member;
                    for (size_t i = 0; i < values.size(); ++i)
                        visit(static_cast<double>(values[i]), "[" + std::to_string(i) + "]");
                };
        }
        return *this;
    }

    // The values the number field registered last may take (see NumberRule). Chain them:
    //   t.Field("maxSlope", &NavMeshSurface::maxSlope).AtLeast(0).Below(90);
    TypeBuilder& AtLeast(double v) { return Bound(v, false, true); }
    TypeBuilder& Above(double v) { return Bound(v, true, true); }
    TypeBuilder& AtMost(double v) { return Bound(v, false, false); }
    TypeBuilder& Below(double v) { return Bound(v, true, false); }
    TypeBuilder& Range(double min, double max) { return AtLeast(min).AtMost(max); }
    // A layer number, 0 to 31.
    TypeBuilder& Layer() {
        LastRule() = LayerNumbers();
        return *this;
    }

    template <class R, class C>
    TypeBuilder& Operation(std::string name, R (C::*fn)()) {
        static_assert(std::is_base_of_v<C, T>, "operation must belong to the class or a base");
        OperationInfo op;
        op.name = std::move(name);
        op.invoke = [fn](Object& target, const CallArg&) { (Cast<C>(target).*fn)(); };
        info_.operations_.push_back(std::move(op));
        return *this;
    }

    // Operations callable from data take at most one argument.
    template <class R, class C, class A>
    TypeBuilder& Operation(std::string name, R (C::*fn)(A)) {
        static_assert(std::is_base_of_v<C, T>, "operation must belong to the class or a base");
        using Arg = std::remove_cvref_t<A>;
        OperationInfo op;
        op.name = std::move(name);
        DescribeArg<Arg>(op);
        op.invoke = [fn](Object& target, const CallArg& arg) {
            (Cast<C>(target).*fn)(ArgFrom<Arg>(arg));
        };
        info_.operations_.push_back(std::move(op));
        return *this;
    }

private:
    template <class M>
    static constexpr bool IsNumber() {
        return std::is_arithmetic_v<M> && !std::is_same_v<M, bool>;
    }

    NumberRule& LastRule() {
        if (info_.fields_.empty() || !info_.fields_.back().numbers)
            throw std::logic_error(info_.name_ + ": a number rule needs a number field before it");
        FieldInfo& f = info_.fields_.back();
        if (!f.rule) f.rule.emplace();
        return *f.rule;
    }

    TypeBuilder& Bound(double v, bool open, bool lower) {
        NumberRule& rule = LastRule();
        (lower ? rule.min : rule.max) = v;
        (lower ? rule.minOpen : rule.maxOpen) = open;
        return *this;
    }

    template <class C>
    static C& Cast(Object& target) {
        auto* c = dynamic_cast<C*>(&target);
        if (!c)
            throw InvalidOperationError(target.Describe() + " is not a " + TypeNameOf(typeid(C)));
        return *c;
    }

    template <class M>
    static void BindField(M& value, ObjectId owner, const char* name) {
        if constexpr (requires { value.SetContext(owner, name); }) {
            value.SetContext(owner, name);
        } else if constexpr (requires {
                                 value.begin();
                                 value.end();
                                 typename M::value_type;
                             }) {
            if constexpr (!std::is_same_v<M, std::string>)
                for (auto&& v : value) BindField(v, owner, name);  // &&: vector<bool>
        }
    }

    template <class Arg>
    static void DescribeArg(OperationInfo& op) {
        if constexpr (std::is_same_v<Arg, bool>) {
            op.arg = CallArg::Kind::Bool;
        } else if constexpr (std::is_same_v<Arg, int>) {
            op.arg = CallArg::Kind::Int;
        } else if constexpr (std::is_same_v<Arg, float>) {
            op.arg = CallArg::Kind::Float;
        } else if constexpr (std::is_same_v<Arg, std::string>) {
            op.arg = CallArg::Kind::String;
        } else if constexpr (std::is_pointer_v<Arg> &&
                             std::is_base_of_v<Object, std::remove_pointer_t<Arg>>) {
            using Target = std::remove_cv_t<std::remove_pointer_t<Arg>>;
            op.arg = CallArg::Kind::Object;
            op.argType = typeid(Target);
            op.adaptArg = [](Object& o) -> Object* {
                if (auto* t = dynamic_cast<Target*>(&o)) return t;
                if constexpr (std::is_base_of_v<Component, Target>) {
                    GameObject* go = dynamic_cast<GameObject*>(&o);
                    if (!go)
                        if (auto* c = dynamic_cast<Component*>(&o)) go = &c->gameObject();
                    if (go) return go->template GetComponent<Target>();
                }
                return nullptr;
            };
        } else {
            op.arg = CallArg::Kind::Dynamic;
            op.argType = typeid(Arg);
        }
    }

    template <class Arg>
    static decltype(auto) ArgFrom(const CallArg& a) {
        if constexpr (std::is_same_v<Arg, bool>) {
            return a.b;
        } else if constexpr (std::is_same_v<Arg, int>) {
            return a.i;
        } else if constexpr (std::is_same_v<Arg, float>) {
            return a.f;
        } else if constexpr (std::is_same_v<Arg, std::string>) {
            return (a.s);
        } else if constexpr (std::is_pointer_v<Arg> &&
                             std::is_base_of_v<Object, std::remove_pointer_t<Arg>>) {
            return dynamic_cast<Arg>(ObjectTable::Find(a.object));
        } else {
            if (a.dynamicType != typeid(Arg) || !a.dynamic)
                throw InvalidOperationError("callback argument has the wrong type");
            return *static_cast<const Arg*>(a.dynamic);
        }
    }

    TypeInfo& info_;
};

class TypeRegistry {
public:
    // The process-wide registry: types are static facts of the program.
    static TypeRegistry& Global();

    // Registers T under `name` with `Base` as its registered base (void for none). Calls
    // T::Reflect(TypeBuilder<T>&) when T declares one. Registering the same T again is a no-op.
    template <class T, class Base = void>
    TypeInfo& Register(std::string name) {
        if (auto* existing = Find(typeid(T))) return const_cast<TypeInfo&>(*existing);
        auto info = std::make_unique<TypeInfo>();
        info->name_ = std::move(name);
        info->cppType_ = typeid(T);
        if constexpr (!std::is_void_v<Base>) {
            static_assert(std::is_base_of_v<Base, T>);
            info->base_ = &Require(typeid(Base));
        }
        if constexpr (std::is_base_of_v<Component, T>) {
            info->kind_ = TypeKind::Component;
            info->tickFlags_ = detail::TickFlagsOf<T>();
        } else if constexpr (std::is_base_of_v<Object, T>) {
            info->kind_ = IsAssetType<T>() ? TypeKind::Asset : TypeKind::Object;
        } else {
            info->kind_ = TypeKind::Record;
        }
        if constexpr (std::is_base_of_v<Object, T> && !std::is_abstract_v<T> &&
                      std::is_default_constructible_v<T>) {
            info->create_ = [] { return std::unique_ptr<Object>(std::make_unique<T>()); };
        }
        if constexpr (requires(TypeBuilder<T> & b) { T::Reflect(b); }) {
            TypeBuilder<T> builder(*info);
            T::Reflect(builder);
        }
        return Add(std::move(info));
    }

    // Registers an enumeration's members by name; level data may give a name or the number.
    template <class E>
    void RegisterEnum(std::string name, std::vector<std::pair<std::string, E>> members) {
        auto& table = enums_[typeid(E)];
        table.name = std::move(name);
        table.members.clear();
        for (auto& [n, v] : members) table.members.emplace_back(n, static_cast<int64_t>(v));
    }

    const TypeInfo* Find(std::string_view name) const;
    const TypeInfo* Find(std::type_index type) const;
    const TypeInfo& Require(std::type_index type) const;
    // The registered type of an object's most derived registered class.
    const TypeInfo* TypeOf(const Object& object) const;

    struct EnumTable {
        std::string name;
        std::vector<std::pair<std::string, int64_t>> members;
    };
    const EnumTable* FindEnum(std::type_index type) const;
    std::vector<const TypeInfo*> AllTypes() const;

private:
    template <class T>
    static constexpr bool IsAssetType();
    TypeInfo& Add(std::unique_ptr<TypeInfo> info);

    std::vector<std::unique_ptr<TypeInfo>> types_;
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, TypeInfo*, NameHash, std::equal_to<>> byName_;
    std::unordered_map<std::type_index, TypeInfo*> byType_;
    std::unordered_map<std::type_index, EnumTable> enums_;
};

}  // namespace engine

#include "engine/data/asset.h"

namespace engine {
template <class T>
constexpr bool TypeRegistry::IsAssetType() {
    return std::is_base_of_v<Asset, T>;
}
}  // namespace engine

#include "engine/data/codecs.h"
