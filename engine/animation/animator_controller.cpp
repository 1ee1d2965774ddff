/*
 * Turns an animator controller from named data into a checked form that works by index. The
 * Reflect functions tie data keys to fields, the codec reads state hooks whose class is picked by
 * the data, and OnLoaded then runs Compile. Compile resolves names to state indices and parameter
 * identifiers and throws DataError at the first fault it meets. It goes through parameters, then
 * states, then transitions, because the later steps look up what the earlier ones checked. The
 * results index into the public vectors, so changing those in code calls for another Compile.
 */
#include "engine/animation/animator_controller.h"

#include <algorithm>

#include "engine/animation/animator.h"
#include "engine/animation/state_behaviour.h"
#include "engine/data/codecs.h"
#include "engine/data/load_context.h"

namespace engine {

void AnimatorParameterDef::Reflect(TypeBuilder<AnimatorParameterDef>& t) {
    t.Field("name", &AnimatorParameterDef::name)
        .Field("type", &AnimatorParameterDef::type)
        .Field("defaultFloat", &AnimatorParameterDef::defaultFloat)
        .Field("defaultInt", &AnimatorParameterDef::defaultInt)
        .Field("defaultBool", &AnimatorParameterDef::defaultBool);
}

void AnimatorCondition::Reflect(TypeBuilder<AnimatorCondition>& t) {
    t.Field("parameter", &AnimatorCondition::parameter)
        .Field("mode", &AnimatorCondition::mode)
        .Field("threshold", &AnimatorCondition::threshold);
}

void AnimatorTransition::Reflect(TypeBuilder<AnimatorTransition>& t) {
    t.Field("from", &AnimatorTransition::from)
        .Field("to", &AnimatorTransition::to)
        .Field("conditions", &AnimatorTransition::conditions)
        .Field("hasExitTime", &AnimatorTransition::hasExitTime)
        .Field("exitTime", &AnimatorTransition::exitTime)
        .Field("canTransitionToSelf", &AnimatorTransition::canTransitionToSelf)
        .Field("duration", &AnimatorTransition::duration);
}

void AnimatorClipEvent::Reflect(TypeBuilder<AnimatorClipEvent>& t) {
    t.Field("time", &AnimatorClipEvent::time).Field("name", &AnimatorClipEvent::name);
}

void AnimatorStateDef::Reflect(TypeBuilder<AnimatorStateDef>& t) {
    t.Field("name", &AnimatorStateDef::name)
        .Field("length", &AnimatorStateDef::length)
        .Field("loop", &AnimatorStateDef::loop)
        .Field("speed", &AnimatorStateDef::speed)
        .Field("endEvents", &AnimatorStateDef::endEvents)
        .Field("behaviours", &AnimatorStateDef::behaviours)
        .Field("clip", &AnimatorStateDef::clip)
        .Field("blendClip", &AnimatorStateDef::blendClip)
        .Field("blendParameter", &AnimatorStateDef::blendParameter)
        .Field("events", &AnimatorStateDef::events);
}

// Checks the hooks and builds the result in a local list, so a failed read leaves `out` as it was.
// This relies on Fail not returning: the lines after each check use the value that was checked.
void Codec<StateBehaviourList>::Read(StateBehaviourList& out, const Json& v, LoadContext& ctx) {
    if (!v.is_array())
        ctx.Fail(std::string("expected a list of state hooks, got ") + JsonTypeName(v));
    const TypeRegistry& registry = TypeRegistry::Global();
    const TypeInfo* base = registry.Find(typeid(StateBehaviour));
    if (!base) ctx.Fail("StateBehaviour is not registered");
    StateBehaviourList list;
    for (size_t i = 0; i < v.size(); ++i) {
        FieldScope scope(ctx, "[" + std::to_string(i) + "]");
        const Json& item = v[i];
        if (!item.is_object() || !item.contains("type") || !item["type"].is_string())
            ctx.Fail("a state hook needs \"type\", the name of its class");
        const std::string name = item["type"].get<std::string>();
        const TypeInfo* info = registry.Find(name);
        if (!info) ctx.Fail("unknown state hook type '" + name + "'");
        // A known name is not enough, since the registry also holds types that are not hooks, or
        // that data cannot create.
        if (!info->IsA(*base) || !info->CanCreate())
            ctx.Fail("'" + name + "' is not a state hook type that data can create");
        // Read once into a throwaway instance so bad fields fail the load, not the first frame.
        std::unique_ptr<Object> probe = info->Create();
        // "type" picks the class and is not one of its fields, so it is passed along as a key to
        // accept beside them.
        info->ReadFields(probe.get(), item, ctx, {"type"});
        // Keeps types[i] the type of items[i]; a rejected item ends the read, so the two lists
        // cannot drift apart.
        list.types.push_back(info);
    }
    // The raw data is kept because animators build their own hook instances from it, and Write
    // gives it back unchanged.
    list.items = v;
    out = std::move(list);
}

void AnimatorController::Reflect(TypeBuilder<AnimatorController>& t) {
    t.Field("parameters", &AnimatorController::parameters)
        .Field("defaultState", &AnimatorController::defaultState)
        .Field("states", &AnimatorController::states)
        .Field("transitions", &AnimatorController::transitions);
}

void AnimatorController::OnLoaded() {
    Compile();
}

// Returns the first match in data order, or -1. Compile's duplicate check depends on getting the
// first match. "Any" also gives -1, as no state may bear that name.
int AnimatorController::FindState(std::string_view name) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return static_cast<int>(i);
    return -1;
}

// parameterIds_[i] belongs to parameters[i], so this finds nothing until Compile has filled the
// identifiers. The pointer leads into `parameters` and is good only until that vector changes.
const AnimatorParameterDef* AnimatorController::FindParameter(int id) const {
    for (size_t i = 0; i < parameterIds_.size(); ++i)
        if (parameterIds_[i] == id) return &parameters[i];
    return nullptr;
}

namespace {

// The article is part of the text, so that a message can end in "does not fit 'Blend', a float".
const char* TypeName(AnimatorParameterType t) {
    switch (t) {
        case AnimatorParameterType::Float:
            return "a float";
        case AnimatorParameterType::Int:
            return "an integer";
        case AnimatorParameterType::Bool:
            return "a bool";
        case AnimatorParameterType::Trigger:
            return "a trigger";
    }
    return "?";
}

// Equality is for integers only; a float has to be tested with Greater or Less. The switch has no
// default, so a compiler that checks enum switches can point out a new mode without a rule here,
// and a value outside the enum fits nothing.
bool ModeFits(AnimatorConditionMode m, AnimatorParameterType t) {
    switch (m) {
        case AnimatorConditionMode::If:
        case AnimatorConditionMode::IfNot:
            return t == AnimatorParameterType::Bool || t == AnimatorParameterType::Trigger;
        case AnimatorConditionMode::Greater:
        case AnimatorConditionMode::Less:
            return t == AnimatorParameterType::Float || t == AnimatorParameterType::Int;
        case AnimatorConditionMode::Equals:
        case AnimatorConditionMode::NotEqual:
            return t == AnimatorParameterType::Int;
    }
    return false;
}

}  // namespace

// Starts from empty lists, so it can be run again after the data was changed in code.
void AnimatorController::Compile() {
    parameterIds_.clear();
    compiled_.clear();
    for (const auto& p : parameters) {
        if (p.name.empty()) throw DataError("a parameter needs a name");
        int id = Animator::StringToHash(p.name);
        // Compares identifiers, not names, because lookups go by identifier: two names sharing one
        // could not be told apart later.
        if (std::find(parameterIds_.begin(), parameterIds_.end(), id) != parameterIds_.end())
            throw DataError("parameter '" + p.name + "' is declared twice");
        parameterIds_.push_back(id);
    }
    for (size_t i = 0; i < states.size(); ++i) {
        const auto& s = states[i];
        const std::string where = "state '" + s.name + "'";
        if (s.name.empty()) throw DataError("state " + std::to_string(i) + " needs a name");
        // A transition from "Any" is recognised by that word before states are searched, so a
        // state of that name could never be the source of one.
        if (s.name == "Any") throw DataError("'Any' is reserved for transitions from any state");
        // FindState gives the first match, so a second "Walk" at index 3 finds the one at index 1,
        // and 1 is not 3.
        if (FindState(s.name) != static_cast<int>(i)) throw DataError(where + " is declared twice");
        // Written as a negated comparison so that NaN fails too: it is not >= 0, while a plain `<
        // 0` would let it through. The other range checks in this function do the same.
        if (!(s.length >= 0)) throw DataError(where + ": length must not be negative");
        if (!(s.speed >= 0)) throw DataError(where + ": speed must not be negative");
        // A loop wraps at the state's length, and a length of 0 gives it nowhere to wrap.
        if (s.length == 0 && s.loop) throw DataError(where + ": a looping state needs a length");
        for (const auto& e : s.endEvents)
            if (e.empty()) throw DataError(where + ": an end event needs an operation name");
        if (s.length == 0 && !s.endEvents.empty())
            throw DataError(where + ": end events need a state with a length");
        for (const auto& e : s.events) {
            if (e.name.empty()) throw DataError(where + ": an event needs a name");
            if (!(e.time >= 0 && e.time <= 1))
                throw DataError(where + ": event '" + e.name + "' needs a time from 0 to 1");
            if (s.length == 0)
                throw DataError(where + ": event '" + e.name + "' needs a state with a length");
        }
        // Only the names' presence is checked. Whether the clips exist depends on the model of the
        // animated object, which the asset does not know.
        if (!s.blendClip.empty() && (s.clip.empty() || s.blendParameter.empty()))
            throw DataError(where + ": blendClip needs a clip and a blendParameter");
        if (!s.blendParameter.empty()) {
            // Works because the loop over the parameters has already filled parameterIds_.
            const AnimatorParameterDef* p = FindParameter(Animator::StringToHash(s.blendParameter));
            if (!p || p->type != AnimatorParameterType::Float)
                throw DataError(where + ": blendParameter '" + s.blendParameter +
                                "' is not a declared float parameter");
        }
    }
    // Stays -1 only when there are no states and no defaultState. Without a defaultState the first
    // state is taken.
    defaultIndex_ = -1;
    if (!defaultState.empty()) {
        defaultIndex_ = FindState(defaultState);
        if (defaultIndex_ < 0)
            throw DataError("defaultState '" + defaultState + "' is not a state");
    } else if (!states.empty()) {
        defaultIndex_ = 0;
    }
    for (size_t i = 0; i < transitions.size(); ++i) {
        const auto& t = transitions[i];
        const std::string where =
            "transition " + std::to_string(i) + " (" + t.from + " -> " + t.to + ")";
        Transition c;
        // -1 means "any state" in the compiled form but "not found" from FindState, so the next
        // line looks at the name again. With states Idle and Walk, "Walk" gives 1 and "Any" gives
        // -1.
        c.from = t.from == "Any" ? -1 : FindState(t.from);
        if (t.from != "Any" && c.from < 0)
            throw DataError(where + ": '" + t.from + "' is not a state (or \"Any\")");
        c.to = FindState(t.to);
        if (c.to < 0) throw DataError(where + ": '" + t.to + "' is not a state");
        if (t.hasExitTime) {
            // Has to come before the length check, which would otherwise index `states` with -1.
            if (c.from < 0) throw DataError(where + ": a transition from Any has no exit time");
            if (states[c.from].length == 0)
                throw DataError(where + ": exit time needs a state with a length");
            // There is no upper limit: 1.5 on a state of length 0.5 stands for 0.75 seconds.
            if (!(t.exitTime >= 0)) throw DataError(where + ": exitTime must not be negative");
        }
        // With neither, nothing would hold the transition back and its source state would be left
        // at once.
        if (t.conditions.empty() && !t.hasExitTime)
            throw DataError(where + ": needs a condition or an exit time");
        c.hasExitTime = t.hasExitTime;
        c.exitTime = t.exitTime;
        c.canTransitionToSelf = t.canTransitionToSelf;
        if (!(t.duration >= 0)) throw DataError(where + ": duration must not be negative");
        c.duration = t.duration;
        for (const auto& cond : t.conditions) {
            const int id = Animator::StringToHash(cond.parameter);
            const AnimatorParameterDef* p = FindParameter(id);
            if (!p) throw DataError(where + ": parameter '" + cond.parameter + "' is not declared");
            if (!ModeFits(cond.mode, p->type))
                throw DataError(where + ": this condition mode does not fit '" + cond.parameter +
                                "', " + TypeName(p->type));
            // The values follow the member order of Condition. The type is copied in so that
            // evaluating a condition needs no search for the declaration.
            c.conditions.push_back({id, p->type, cond.mode, cond.threshold});
        }
        // Keeps data order, which decides between transitions that could be taken in the same
        // frame.
        compiled_.push_back(std::move(c));
    }
}

}  // namespace engine
