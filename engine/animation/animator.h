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
// stateEvents (level data) adds callback lists run when a named state reaches its end, or with
// "event" when that state raises the named event, for receivers that are not on the animated
// object:
//   "stateEvents": [{"state": "Show", "callbacks": [{"target": "panel", "method": "SetShown"}]},
//                   {"state": "Walk", "event": "Step", "callbacks": [...]}]
//
// Posing: when its states name clips, the animator plays them on the joints of `skin` (by
// default the first skinned renderer with a model on its object or below), writing the joints'
// local transforms at the end of every frame it advances. A disabled animator leaves the joints
// where they are, so a ragdoll or a script can take them over.
//
// Clip events (the model's, see ClipEvent) fire when the clip's own time passes them, every loop,
// calling the operation of that name on the animated object's components (with the event's value
// when the operation takes a number). While clips are mixed (a blend, a cross-fade) only the clip
// of the largest weight in the pose raises its events: a step is heard when the foot that leads
// the pose lands, never once per clip. When the lead passes to another clip, an event repeating
// the last one raised (same name and value) sooner than half its own period is dropped, so a foot
// does not land twice across the switch.

#include <functional>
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
#include "engine/model/model.h"
#include "engine/render/renderers.h"

namespace engine {

struct AnimatorStateEvent {
    std::string state;
    std::string event;  // empty: the state's end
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
    Ref<SkinnedMeshRenderer> skin;
    float speed = 1;
    std::vector<AnimatorStateEvent> stateEvents;

    void OnLoaded() override;
    void OnEnable() override;
    void OnDisable() override;
    bool MayMoveTransforms() const override { return true; }  // it poses its joints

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

    // Whether a clip one of the states plays raises the clip event `name` (for data checks:
    // reads the model the animator would pose, without binding it).
    bool ClipsRaise(std::string_view name) const;

    // The pose written last (joint order of the skin's model); empty when nothing is posed.
    const std::vector<JointPose>& pose() const { return pose_; }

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
    struct EventRuntime {
        std::vector<EndReceiver> receivers;
        std::vector<const CallbackList*> callbacks;
    };
    // The receivers of one clip event name on the animated object.
    struct ClipEventBinding {
        std::string name;
        std::vector<EndReceiver> receivers;
    };
    struct StateRuntime {
        std::vector<std::unique_ptr<StateBehaviour>> behaviours;
        std::vector<EndReceiver> receivers;
        std::vector<const CallbackList*> callbacks;
        std::vector<EventRuntime> events;  // as the state's events
        const AnimationClip* clip = nullptr;
        const AnimationClip* blendClip = nullptr;
        int blendParameter = 0;
        // Index into clipBindings_ of each event of clip and blendClip.
        std::vector<int> clipEvents, blendEvents;
    };
    // The clip that leads the pose this frame and the span of its state's time it advanced.
    struct Lead {
        int state = -1;
        int slot = 0;  // 0: the state's clip, 1: its blend clip
        uint32_t serial = 0;
        float from = 0, to = 0;
    };

    Param* Find(int id, AnimatorParameterType type, const char* op);
    const Param* FindConst(int id) const;
    void ResetParameters();
    // Builds per-state hooks and receivers; with `strict`, faults throw DataError.
    void Bind(bool strict);
    void Enter(int state);
    void Exit();
    void FireEnd(int state);
    void FireEvents(int state, float before, float after);
    Lead FindLead(float before, float previousBefore) const;
    void FireClipEvents(float before, float previousBefore);
    void RaiseClipEvent(const Lead& lead, const ClipEvent& ev, int binding);
    int BindClipEvent(const std::string& name);
    void BindEventReceivers(const AnimatorStateDef& def, StateRuntime& rt,
                            const std::function<void(const std::string&)>& fault);
    void BindSkin(const std::function<void(const std::string&)>& fault);
    // The skin `skin` stands for when unset: the first skinned renderer with a model on this
    // object or below.
    SkinnedMeshRenderer* FirstSkinWithModel() const;
    void SampleState(int state, float time, JointPose* out);
    void WritePose();
    bool Holds(const AnimatorController::Condition& c) const;
    void TakeTransition();

    std::vector<Param> params_;
    std::vector<int> warned_;
    std::vector<StateRuntime> runtime_;
    bool bound_ = false;
    bool skinBound_ = false;
    int current_ = -1;
    float time_ = 0;
    // The state being faded out and how far the fade has come.
    int previous_ = -1;
    float previousTime_ = 0;
    float fade_ = 0;
    float fadeLength_ = 0;
    float pendingFade_ = 0;                            // duration of the transition being taken
    uint32_t currentSerial_ = 0, previousSerial_ = 0;  // serial_ when each state was entered
    std::vector<ClipEventBinding> clipBindings_;
    // The clip event raised last, to keep a switch of lead from repeating it.
    struct Raised {
        const ClipEvent* event = nullptr;
        uint32_t serial = 0;
        int slot = 0;
        double clock = 0;
    } lastRaised_;
    double clock_ = 0;  // seconds this animator has advanced
    const Model* model_ = nullptr;
    std::vector<JointPose> pose_, scratch_, blend_;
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
