/*
 * Links a component to the world through its owning object: routines go to the world's scheduler
 * and enabling goes to the world. A component without an object has no world, so the methods that
 * may run detached test gameObject_ first.
 */
#include "engine/core/component.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"

namespace engine {

Component::~Component() {
    if (!routines_.empty() && gameObject_) gameObject_->world().routines().StopAll(*this);
}

Transform& Component::transform() const {
    return gameObject().transform();
}
World& Component::world() const {
    return gameObject().world();
}

// Works while detached too, as StartCoroutine's error message needs.
std::string Component::Describe() const {
    std::string owner = gameObject_ ? gameObject_->Describe() : "(detached)";
    return owner + " / " + TypeNameOf(typeid(*this));
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && gameObject_ && gameObject_->activeInHierarchy();
}

RoutineHandle Component::StartCoroutine(Routine routine) {
    // Only the object's state counts: a disabled behaviour on an active object may start routines.
    if (!gameObject_ || !gameObject_->activeInHierarchy())
        throw InvalidOperationError(Describe() +
                                    ": cannot start a routine while the object is inactive");
    return world().routines().Start(*this, std::move(routine));
}

void Component::StopCoroutine(RoutineHandle handle) {
    if (gameObject_) world().routines().Stop(handle);
}

void Component::StopAllCoroutines() {
    if (gameObject_ && !routines_.empty()) world().routines().StopAll(*this);
}

void Behaviour::SetEnabled(bool value) {
    if (value == enabled_) return;
    if (!attached()) {
        // Not attached yet (being loaded): the flag takes effect when the object wakes.
        enabled_ = value;
        return;
    }
    // The flag isn't set here; the world handles the switch for attached behaviours.
    world().SetBehaviourEnabled(*this, value);
}

}  // namespace engine
