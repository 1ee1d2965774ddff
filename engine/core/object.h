#pragma once

// Identity of engine objects (scene objects, components, data assets) and weak handles to them.
// A handle is an index and a generation into one table of live objects, so it reads as empty
// once its target is gone and never dangles.

#include <cstdint>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "engine/core/error.h"

namespace engine {

class Object;

struct ObjectId {
    uint32_t index = 0;  // 0 is never used by a live object
    uint32_t generation = 0;

    constexpr bool operator==(const ObjectId&) const = default;
    constexpr explicit operator bool() const { return index != 0; }
};

// The table behind every handle. Main thread only.
class ObjectTable {
public:
    static ObjectId Add(Object* object);
    static void Remove(ObjectId id);
    static Object* Find(ObjectId id) {
        auto& slots = Slots();
        if (id.index == 0 || id.index >= slots.size()) return nullptr;
        const Slot& s = slots[id.index];
        return s.generation == id.generation ? s.object : nullptr;
    }
    static size_t LiveCount();

private:
    struct Slot {
        Object* object = nullptr;
        uint32_t generation = 1;
    };
    static std::vector<Slot>& Slots();
};

// Base of everything a handle can point at.
class Object {
public:
    Object() : id_(ObjectTable::Add(this)) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() { ObjectTable::Remove(id_); }

    ObjectId id() const { return id_; }
    // Short human-readable description used in error messages and the log.
    virtual std::string Describe() const;

private:
    ObjectId id_;
};

// Name of a class as written in level data, or the C++ name when it is not registered.
std::string TypeNameOf(const std::type_info& type);
std::string TypeNameOf(std::type_index type);

class Component;

// What the core asks of the type registry above it (engine/data), which installs these when it
// is made: the name level data uses for a type (null when it has none), and binding the
// reference fields of a component just attached to it, so their errors name it.
struct TypeHooks {
    const std::string* (*dataName)(std::type_index type) = nullptr;
    void (*bindRefs)(Component& component) = nullptr;
};
void SetTypeHooks(TypeHooks hooks);
const TypeHooks& GetTypeHooks();

template <class T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* target) : id_(target ? static_cast<const Object*>(target)->id() : ObjectId{}) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Handle(const Handle<U>& other) : Handle(other.get()) {}

    T* get() const {
        Object* o = ObjectTable::Find(id_);
        return o ? static_cast<T*>(o) : nullptr;
    }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const { return &Require(); }
    T& operator*() const { return Require(); }
    T& Require() const {
        T* t = get();
        if (!t) throw EmptyReferenceError("empty reference to " + TypeNameOf(typeid(T)));
        return *t;
    }
    ObjectId id() const { return id_; }
    bool operator==(const Handle& o) const { return id_ == o.id_; }
    bool operator==(const T* p) const { return get() == p; }

private:
    ObjectId id_;
};

}  // namespace engine
