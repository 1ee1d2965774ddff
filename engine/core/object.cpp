/*
 * Keeps the slot table of live objects and works out type names. Object's constructor and
 * destructor call Add and Remove, and a freed slot goes on a free list for a later Add. The slot's
 * generation is kept across reuse, so ids of the old object stop matching.
 */
#include "engine/core/object.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace engine {

namespace {
// Built on the first call, so it is ready even for static initialization in other files; Slots,
// FreeSlots and Live work the same way.
TypeHooks& Hooks() {
    static TypeHooks hooks;
    return hooks;
}
}  // namespace

void SetTypeHooks(TypeHooks hooks) {
    Hooks() = hooks;
}

const TypeHooks& GetTypeHooks() {
    return Hooks();
}

std::vector<ObjectTable::Slot>& ObjectTable::Slots() {
    // Slot 0 stays unused so that a zero id is always empty.
    static std::vector<Slot> slots(1);
    return slots;
}

namespace {
std::vector<uint32_t>& FreeSlots() {
    static std::vector<uint32_t> free;
    return free;
}
size_t& Live() {
    static size_t live = 0;
    return live;
}
}  // namespace

ObjectId ObjectTable::Add(Object* object) {
    auto& slots = Slots();
    auto& free = FreeSlots();
    uint32_t index;
    if (!free.empty()) {
        index = free.back();
        free.pop_back();
    } else {
        index = static_cast<uint32_t>(slots.size());
        slots.emplace_back();
    }
    slots[index].object = object;
    ++Live();
    return {index, slots[index].generation};
}

void ObjectTable::Remove(ObjectId id) {
    auto& slots = Slots();
    if (id.index == 0 || id.index >= slots.size()) return;
    Slot& s = slots[id.index];
    if (s.generation != id.generation) return;
    s.object = nullptr;
    // Once slot 5 moves to generation 2, the id (5, 1) finds nothing. On wrap-around 0 is skipped,
    // since that is the generation of an empty id.
    if (++s.generation == 0) s.generation = 1;
    FreeSlots().push_back(id.index);
    --Live();
}

size_t ObjectTable::LiveCount() {
    return Live();
}

std::string Object::Describe() const {
    return TypeNameOf(typeid(*this));
}

std::string TypeNameOf(const std::type_info& type) {
    return TypeNameOf(std::type_index(type));
}

std::string TypeNameOf(std::type_index type) {
    if (const TypeHooks& hooks = Hooks(); hooks.dataName)
        if (const std::string* name = hooks.dataName(type)) return *name;
    int status = 0;
    // __cxa_demangle returns memory from malloc, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? demangled.get() : type.name();
}

}  // namespace engine
