#pragma once

// An animation controller on a scene object: typed parameters addressed by identifiers
// (StringToHash of their names, computed once by callers), and the state machine of its
// AnimatorController asset, advanced once a frame in FramePhase::Animation while the animator
// is enabled and active.
//
// Each frame: the first frame enters the default state; later frames advance the state's time,
// fire its end events when it reaches its end, and call its hooks' OnStateUpdate. Then at most
// one transition is taken (transitions from "Any" first, then the state's own, in data order);
// the triggers in its conditions are consumed. A trigger that no transition uses stays set.
//
// With a controller, a parameter it does not declare is reported once and ignored; without one,
// parameters come into being when first set, so plain objects can carry values.
//
// stateEvents (level data) adds callback lists run when a named state reaches its end, for
// receivers that are not on the animated object:
//   "stateEvents": [{"state": "Show", "callbacks": [{"target": "panel", "method": "SetShown"}]}]

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/animator_controller.h"
#include "engine/animation/state_behaviour.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/world.h"
#include "engine/data/callback_list.h"
#include "engine/data/reflection.h"

namespace engine {

struct AnimatorStateEvent {
    std::string state;
    CallbackList callbacks;
    static void Reflect(TypeBuilder<AnimatorStateEvent>& t);
};

class Animator : public Behaviour {
public:
    static void Reflect(TypeBuilder<Animator>& t);

    // Identifier of a parameter or state name. The same name always gives the same number.
    static int StringToHash(std::string_view name);
    // The name behind an identifier made by StringToHash in this process, or nullptr.
    static const std::string* NameOf(int id);

    Ref<AnimatorController> controller;
    float speed = 1;
    std::vector<AnimatorStateEvent> stateEvents;

    void OnLoaded() override;
    void OnEnable() override;
    void OnDisable() override;

    // Parameters.
    void SetFloat(int id, float value);
    void SetInteger(int id, int value);
    void SetBool(int id, bool value);
    void SetTrigger(int id);
    void ResetTrigger(int id);
    float GetFloat(int id) const;
    int GetInteger(int id) const;
    bool GetBool(int id) const;  // also whether a trigger is set
    bool HasParameter(int id) const;
    void SetFloat(std::string_view name, float v) { SetFloat(StringToHash(name), v); }
    void SetInteger(std::string_view name, int v) { SetInteger(StringToHash(name), v); }
    void SetBool(std::string_view name, bool v) { SetBool(StringToHash(name), v); }
    void SetTrigger(std::string_view name) { SetTrigger(StringToHash(name)); }
    float GetFloat(std::string_view name) const { return GetFloat(StringToHash(name)); }
    int GetInteger(std::string_view name) const { return GetInteger(StringToHash(name)); }
    bool GetBool(std::string_view name) const { return GetBool(StringToHash(name)); }

    // Replaces the controller; parameters and state start over.
    void SetController(AnimatorController* c);

    // State.
    bool hasState() const { return current_ >= 0; }
    // Name of the current state, empty before the first frame or without states.
    const std::string& currentStateName() const;
    AnimatorStateInfo GetCurrentStateInfo() const;
    bool IsInState(std::string_view name) const { return currentStateName() == name; }
    // Switches to a state at once (exit and enter hooks run). Throws NotFoundError.
    void Play(std::string_view state);

    // One frame of the state machine; the animation system calls it.
    void Advance(float deltaTime);

    // Forms callable from level data.
    void SetTriggerByName(std::string name);
    void ResetTriggerByName(std::string name);
    void PlayByName(std::string name);

private:
    struct Param {
        int id = 0;
        AnimatorParameterType type = AnimatorParameterType::Float;
        float f = 0;
        int i = 0;
        bool b = false;
    };
    struct EndReceiver {
        ObjectId component;
        const OperationInfo* operation = nullptr;
    };
    struct StateRuntime {
        std::vector<std::unique_ptr<StateBehaviour>> behaviours;
        std::vector<EndReceiver> receivers;
        std::vector<const CallbackList*> callbacks;
    };

    Param* Find(int id, AnimatorParameterType type, const char* op);
    const Param* FindConst(int id) const;
    void ResetParameters();
    // Builds per-state hooks and receivers; with `strict`, faults throw DataError.
    void Bind(bool strict);
    void Enter(int state);
    void Exit();
    void FireEnd(int state);
    bool Holds(const AnimatorController::Condition& c) const;
    void TakeTransition();

    std::vector<Param> params_;
    std::vector<int> warned_;
    std::vector<StateRuntime> runtime_;
    bool bound_ = false;
    int current_ = -1;
    float time_ = 0;
    uint32_t serial_ = 0;  // counts state entries, to notice a switch made by a hook
    int32_t systemSlot_ = -1;
    friend class AnimationSystem;
};

// Advances every enabled animator once a frame, in the order they were enabled.
class AnimationSystem : public WorldService {
public:
    explicit AnimationSystem(World& world);
    void OnPhase(FramePhase phase) override;

    void Add(Animator& a);
    void Remove(Animator& a);

private:
    std::vector<Animator*> animators_;
    size_t holes_ = 0;
};

}  // namespace engine
