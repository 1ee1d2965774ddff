#pragma once

// Hooks attached to a state of an animator controller. Each animator gets its own instances,
// made from the controller's data when the animator binds it. For a state:
//   OnStateEnter   in the frame the state becomes current
//   OnStateUpdate  in every later frame while it stays current (after its end events)
//   OnStateExit    in the frame it is left, before the next state's OnStateEnter
// A subclass registers with TypeRegistry::Global().Register<T, StateBehaviour>("Name") and
// declares its data fields in Reflect like a component.

#include <string_view>

#include "engine/core/object.h"

namespace engine {

class Animator;

struct AnimatorStateInfo {
    int nameHash = 0;
    float length = 0;          // seconds; 0 for a state without an end
    float normalizedTime = 0;  // time in the state over its length; grows past 1 when looping
    bool IsName(std::string_view name) const;
};

class StateBehaviour : public Object {
public:
    virtual void OnStateEnter(Animator&, const AnimatorStateInfo&) {}
    virtual void OnStateUpdate(Animator&, const AnimatorStateInfo&) {}
    virtual void OnStateExit(Animator&, const AnimatorStateInfo&) {}

protected:
    StateBehaviour() = default;
};

}  // namespace engine
