#pragma once

// Components and behaviours.
//
// Hook order, for every component of an object in component order:
//   Awake      once, when the component first exists on an object that is active in the hierarchy
//              (at once when it is created, or later when its object is first activated)
//   OnEnable   right after Awake, and whenever an enabled behaviour on an active object becomes
//              enabled or its object becomes active in the hierarchy
//   Start      once, before the first Update, at the start of the next frame's update pass
//   Update     every frame while enabled and active
//   LateUpdate every frame after animation, while enabled and active
//   OnDisable  when an enabled behaviour is disabled, its object deactivated, or it is destroyed
//   OnDestroy  when the component (or its object) is removed at the end of the frame, after
//              OnDisable; only for components that were awoken
// Trigger hooks (OnTriggerEnter/Exit) come from the physics step.
// Only components whose class overrides Update or LateUpdate are ticked.

#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {

class GameObject;
class Transform;
class World;
class Collider;

class Component : public Object {
public:
    ~Component() override;

    GameObject& gameObject() const { return *gameObject_; }
    Transform& transform() const;
    World& world() const;
    std::string Describe() const override;

    // Frame-loop hooks. Public so the engine can tell which classes override them.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    // After level data set the fields, before Awake; throw DataError to refuse the data.
    virtual void OnLoaded() {}

    // Plain components are always enabled; behaviours can be switched.
    virtual bool IsBehaviour() const { return false; }
    // Whether this component may move transforms while the game runs: by default those that
    // run every frame. Geometry at or below one is never merged into static meshes.
    virtual bool MayMoveTransforms() const { return tickFlags_ != 0; }
    bool enabled() const { return enabled_; }
    // True when enabled and its object is active in the hierarchy.
    bool isActiveAndEnabled() const;

    // Timed routines owned by this component. Starting runs the routine up to its first wait.
    RoutineHandle StartCoroutine(Routine routine);
    void StopCoroutine(RoutineHandle handle);
    void StopAllCoroutines();

private:
    friend class GameObject;
    friend class World;
    friend class RoutineScheduler;

    GameObject* gameObject_ = nullptr;

protected:
    bool attached() const { return gameObject_ != nullptr; }
    bool enabled_ = true;

private:
    // Lifecycle bookkeeping owned by the world.
    bool awoken_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    bool hookEnabled_ = false;  // OnEnable ran and OnDisable has not
    bool destroyQueued_ = false;
    uint8_t tickFlags_ = 0;
    int32_t updateSlot_ = -1;
    int32_t lateUpdateSlot_ = -1;
    std::vector<uint32_t> routines_;  // routine slots in the world's scheduler
};

class Behaviour : public Component {
public:
    bool IsBehaviour() const override { return true; }
    void SetEnabled(bool value);
};

// The class a component is registered with the tick lists for. A class is ticked only if it
// overrides the hook itself or inherits an override.
namespace detail {
enum TickFlag : uint8_t { kTickUpdate = 1, kTickLateUpdate = 2 };
template <class T>
constexpr uint8_t TickFlagsOf() {
    uint8_t f = 0;
    if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) f |= kTickUpdate;
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>)
        f |= kTickLateUpdate;
    return f;
}
}  // namespace detail

}  // namespace engine
