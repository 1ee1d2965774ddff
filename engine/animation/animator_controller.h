#pragma once

// The data asset behind an animator: its parameters and a small state machine.
//
//   {"format": 1, "type": "AnimatorController",
//    "parameters": [{"name": "Showing", "type": "Trigger"}, {"name": "Blend", "type": "Float"}],
//    "defaultState": "Hidden",
//    "states": [{"name": "Hidden"},
//               {"name": "Show", "length": 0.5, "endEvents": ["SetShown"],
//                "behaviours": [{"type": "SomeStateBehaviour", "field": 1}]},
//               {"name": "Shown", "loop": true, "length": 2}],
//    "transitions": [{"from": "Hidden", "to": "Show",
//                     "conditions": [{"parameter": "Showing", "mode": "If"}]},
//                    {"from": "Show", "to": "Shown", "hasExitTime": true},
//                    {"from": "Any", "to": "Hidden", "conditions": [...]}]}
//
// A state may play clips of the animated object's model (its skinned renderer's): "clip" names
// one, and "blendClip" with "blendParameter" (a float, 0 to 1) mixes a second one in, as the
// walk blend does idle into walk. Each clip keeps its own time: a looping state wraps it at the
// clip's length, others hold its last key. "events" raise named events at a normalised time of
// the state ({"time": 0.42, "name": "Hit"}: 42% of its length), every loop for a looping state:
// like end events they call the operation of that name on the animated object's components, and
// the animator's stateEvents can bind callbacks to them. Moments of a clip itself (a foot's
// step) belong on the clip, in the model (ClipEvent): they keep to the clip's own loop whatever
// the state's length. A transition's "duration" cross-fades
// from the pose of the state it leaves (which keeps playing) over that many seconds.
//
// A state's length is in seconds; 0 means it has no end (it never reaches an exit time or its
// end events). endEvents name operations that are called, with no argument, on every component
// of the animated object that declares them when the state reaches its end (every loop for a
// looping state). behaviours are state hooks; each animator gets its own copies.
// Conditions: If / IfNot for bools and triggers, Greater / Less for floats and integers,
// Equals / NotEqual for integers. A transition with no condition needs an exit time.

#include <memory>
#include <string>
#include <vector>

#include "engine/data/asset.h"
#include "engine/data/reflection.h"

namespace engine {

class StateBehaviour;

enum class AnimatorParameterType { Float, Int, Bool, Trigger };
enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorParameterDef {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
    static void Reflect(TypeBuilder<AnimatorParameterDef>& t);
};

struct AnimatorCondition {
    std::string parameter;
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    float threshold = 0;
    static void Reflect(TypeBuilder<AnimatorCondition>& t);
};

struct AnimatorTransition {
    std::string from;  // a state name, or "Any"
    std::string to;
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 1;  // fraction of the state's length
    // For transitions from "Any": whether it may restart the state it leads to.
    bool canTransitionToSelf = false;
    float duration = 0;  // cross-fade, seconds
    static void Reflect(TypeBuilder<AnimatorTransition>& t);
};

struct AnimatorClipEvent {
    float time = 0;  // normalised time in the state, 0 to 1
    std::string name;
    static void Reflect(TypeBuilder<AnimatorClipEvent>& t);
};

// The state hooks of one state as written in data; checked when the asset loads.
struct StateBehaviourList {
    Json items = Json::array();
    // The registered type of each item, in order.
    std::vector<const TypeInfo*> types;
};

template <>
struct Codec<StateBehaviourList> {
    static void Read(StateBehaviourList& out, const Json& v, LoadContext& ctx);
    static Json Write(const StateBehaviourList& s) { return s.items; }
};

struct AnimatorStateDef {
    std::string name;
    float length = 0;
    bool loop = false;
    float speed = 1;
    std::vector<std::string> endEvents;
    StateBehaviourList behaviours;
    std::string clip;
    std::string blendClip;
    std::string blendParameter;
    std::vector<AnimatorClipEvent> events;
    static void Reflect(TypeBuilder<AnimatorStateDef>& t);
};

class AnimatorController : public Asset {
public:
    static void Reflect(TypeBuilder<AnimatorController>& t);
    void OnLoaded() override;

    std::vector<AnimatorParameterDef> parameters;
    std::string defaultState;  // empty: the first state
    std::vector<AnimatorStateDef> states;
    std::vector<AnimatorTransition> transitions;

    // Checked and indexed form, built by OnLoaded (call Compile after building one in code).
    struct Condition {
        int parameter = 0;  // identifier
        AnimatorParameterType type = AnimatorParameterType::Float;
        AnimatorConditionMode mode = AnimatorConditionMode::If;
        float threshold = 0;
    };
    struct Transition {
        int from = -1;  // -1: any state
        int to = 0;
        std::vector<Condition> conditions;
        bool hasExitTime = false;
        float exitTime = 1;
        bool canTransitionToSelf = false;
        float duration = 0;
    };
    // Throws DataError naming the state, transition or parameter at fault.
    void Compile();
    int defaultStateIndex() const { return defaultIndex_; }
    int FindState(std::string_view name) const;
    const AnimatorParameterDef* FindParameter(int id) const;
    const std::vector<Transition>& compiledTransitions() const { return compiled_; }

private:
    std::vector<Transition> compiled_;
    std::vector<int> parameterIds_;
    int defaultIndex_ = -1;
};

}  // namespace engine
