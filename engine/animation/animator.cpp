/*
 * Runs a state machine on a game object and poses its skinned mesh from it. In each Animation
 * phase AnimationSystem calls Advance on its enabled animators, which binds controller and skin on
 * first use, moves the clocks, raises events, runs update hooks, tries one transition and writes
 * the joints. Bind and BindSkin turn the controller's names into entries of runtime_, indexed like
 * its states. Events and hooks run game code that may switch state halfway through a pass, so
 * serial_ grows with each Enter and callers compare it afterwards.
 */
#include "engine/animation/animator.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/data/asset_database.h"
#include "engine/data/load_context.h"

namespace engine {

namespace {

// Maps a hash back to the first name that produced it, shared by all animators, so that messages
// and traces can print a name where callers pass only an id. A function-local static exists by the
// time any static initialiser hashes a name.
std::unordered_map<int, std::string>& NameTable() {
    static std::unordered_map<int, std::string> table;
    return table;
}

// currentStateName returns a reference, so its empty answer needs an object that outlives the
// call.
const std::string kEmpty;

}  // namespace

// Compares hashes, not text, so two names with the same hash count as equal.
bool AnimatorStateInfo::IsName(std::string_view name) const {
    return Animator::StringToHash(name) == nameHash;
}

// An empty event field means the callbacks belong to the end of the state; otherwise they belong
// to the state's events of that name. Bind makes this distinction.
void AnimatorStateEvent::Reflect(TypeBuilder<AnimatorStateEvent>& t) {
    t.Field("state", &AnimatorStateEvent::state)
        .Field("event", &AnimatorStateEvent::event)
        .Field("callbacks", &AnimatorStateEvent::callbacks);
}

// AtLeast applies to the field added just before it, speed. The crossing tests for ends and events
// assume that time does not run backwards, which a negative speed would break.
void Animator::Reflect(TypeBuilder<Animator>& t) {
    t.Field("controller", &Animator::controller)
        .Field("skin", &Animator::skin)
        .Field("speed", &Animator::speed)
        .AtLeast(0)
        .Field("stateEvents", &Animator::stateEvents)
        .Operation("SetTrigger", &Animator::SetTriggerByName)
        .Operation("ResetTrigger", &Animator::ResetTriggerByName)
        .Operation("Play", &Animator::PlayByName);
}

void Animator::SetTriggerByName(std::string name) {
    SetTrigger(StringToHash(name));
}

void Animator::ResetTriggerByName(std::string name) {
    ResetTrigger(StringToHash(name));
}

void Animator::PlayByName(std::string name) {
    Play(name);
}

int Animator::StringToHash(std::string_view name) {
    // 32-bit FNV-1a: stable across runs and platforms.
    uint32_t h = 2166136261u;
    // Reading the bytes as unsigned char matters: a signed char above 127 would sign-extend and
    // flip the upper bits, giving different ids on different platforms. The unsigned
    // multiplication wraps, as the hash requires.
    for (unsigned char c : name) {
        h ^= c;
        h *= 16777619u;
    }
    const int id = static_cast<int>(h);
    auto& table = NameTable();
    // The first name wins if two share a hash; the later one gets the same id but is reported
    // under the first name.
    if (!table.count(id)) table.emplace(id, std::string(name));
    return id;
}

// Returns null for an id that did not come from StringToHash. The pointer stays valid while the
// table grows, because unordered_map does not move its elements on a rehash.
const std::string* Animator::NameOf(int id) {
    auto& table = NameTable();
    auto it = table.find(id);
    return it == table.end() ? nullptr : &it->second;
}

// Binds strictly while loading, so a bad name in the data throws DataError here; the later, lazy
// binds only log it.
void Animator::OnLoaded() {
    Bind(true);
}

void Animator::OnEnable() {
    world().Service<AnimationSystem>().Add(*this);
}

void Animator::OnDisable() {
    // The service may already be gone when the object is disabled, and then there is no list to
    // leave.
    if (auto* s = world().FindService<AnimationSystem>()) s->Remove(*this);
}

// Leaves the current state, with its exit hooks, while the old controller and runtime_ are still
// in place, then drops everything derived from them. Nothing is bound here: the next setter, Play
// or Advance does that, and Advance then enters the default state. Parameter values set earlier
// are lost.
void Animator::SetController(AnimatorController* c) {
    if (current_ >= 0) Exit();
    controller = c;
    bound_ = false;
    skinBound_ = false;
    runtime_.clear();
    params_.clear();
    warned_.clear();
    current_ = -1;
    time_ = 0;
    previous_ = -1;
    model_ = nullptr;
    pose_.clear();
    clipBindings_.clear();
    // Holds a pointer to a clip's event, so it goes together with the model that owned it.
    lastRaised_ = {};
}

// Rebuilds the parameters from the controller's declarations, discarding current values. Without a
// controller the list simply ends up empty.
void Animator::ResetParameters() {
    params_.clear();
    if (AnimatorController* c = controller.get()) {
        for (const auto& declared : c->parameters) {
            Param p;
            p.id = StringToHash(declared.name);
            p.type = declared.type;
            p.f = declared.defaultFloat;
            p.i = declared.defaultInt;
            // A trigger starts unset whatever default the data gives, since a set trigger would
            // fire a transition nobody asked for.
            p.b = declared.type == AnimatorParameterType::Trigger ? false : declared.defaultBool;
            params_.push_back(p);
        }
    }
}

// Resolves the controller's hooks, event receivers and callbacks into runtime_. Receivers are
// looked up once, so a component added to the object later is not among them. With strict a fault
// throws; without it the fault is logged and the rest is still bound.
void Animator::Bind(bool strict) {
    // Set first, so a lenient bind that finds faults is not repeated, and logged again, on every
    // frame.
    bound_ = true;
    runtime_.clear();
    ResetParameters();
    AnimatorController* c = controller.get();
    auto fault = [&](const std::string& message) {
        if (strict) throw DataError(message);
        Log::Error(Describe() + ": " + message);
    };
    if (!c) {
        for (const auto& e : stateEvents)
            if (!e.callbacks.empty())
                fault("stateEvents for state '" + e.state + "' but there is no controller");
        return;
    }
    // From here on a state's index in the controller is also its index in runtime_; Advance
    // refuses to run when the sizes differ.
    runtime_.resize(c->states.size());
    const TypeRegistry& registry = TypeRegistry::Global();
    for (size_t si = 0; si < c->states.size(); ++si) {
        const AnimatorStateDef& state = c->states[si];
        StateRuntime& rt = runtime_[si];
        // Hooks: the controller checked the data when it loaded.
        if (!state.behaviours.types.empty()) {
            LoadContext ctx(AssetDatabase::FileOf(c->path().empty() ? "controller" : c->path()),
                            &world().assets(), &world());
            ctx.AllowIds(false);
            ctx.SetObject("state '" + state.name + "'");
            for (size_t bi = 0; bi < state.behaviours.types.size(); ++bi) {
                const TypeInfo* info = state.behaviours.types[bi];
                // Hooks are created per animator, so two objects sharing a controller do not share
                // hook state.
                std::unique_ptr<Object> made = info->Create();
                info->ReadFields(made.get(), state.behaviours.items[bi], ctx, {"type"});
                // The static_cast is unchecked and relies on the type deriving from
                // StateBehaviour.
                rt.behaviours.emplace_back(static_cast<StateBehaviour*>(made.release()));
            }
        }
        for (const std::string& method : state.endEvents) {
            bool any = false;
            for (const auto& comp : gameObject().components()) {
                const TypeInfo* t = registry.TypeOf(*comp);
                const OperationInfo* op = t ? t->FindOperation(method) : nullptr;
                if (!op || op->arg != CallArg::Kind::None) continue;
                // Keeps the component's id instead of a pointer. The component may be destroyed
                // before the event fires, and looking the id up then yields null.
                rt.receivers.push_back({comp->id(), op});
                any = true;
            }
            // An end event that reaches nobody is a fault, unlike a state event or clip event,
            // which may go unheard.
            if (!any)
                fault("end event '" + method + "' of state '" + state.name +
                      "' has no receiver on " + gameObject().Describe() +
                      " (an operation without argument)");
        }
        BindEventReceivers(state, rt, fault);
    }
    for (const auto& e : stateEvents) {
        int s = c->FindState(e.state);
        if (s < 0) {
            fault("stateEvents names '" + e.state + "', which is not a state of @" + c->path());
            continue;
        }
        StateRuntime& rt = runtime_[static_cast<size_t>(s)];
        if (e.event.empty()) {
            // Points into stateEvents, so that list must not grow or shrink while the animator is
            // bound.
            rt.callbacks.push_back(&e.callbacks);
            continue;
        }
        const auto& events = c->states[static_cast<size_t>(s)].events;
        bool any = false;
        // No break after a match: a state may raise the same event name at several times, and the
        // callbacks go to each of them.
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i].name == e.event) {
                rt.events[i].callbacks.push_back(&e.callbacks);
                any = true;
            }
        if (!any)
            fault("stateEvents names event '" + e.event + "', which state '" + e.state + "' of @" +
                  c->path() + " does not raise");
    }
}

void Animator::BindEventReceivers(const AnimatorStateDef& state, StateRuntime& rt,
                                  const std::function<void(const std::string&)>&) {
    // An event may have no receiver on the object: stateEvents or nobody may listen (a
    // footstep with no sound yet).
    const TypeRegistry& registry = TypeRegistry::Global();
    // One entry per event, in the same order, because FireEvents uses a single index for both
    // lists.
    rt.events.resize(state.events.size());
    for (size_t i = 0; i < state.events.size(); ++i)
        for (const auto& comp : gameObject().components()) {
            const TypeInfo* t = registry.TypeOf(*comp);
            const OperationInfo* op = t ? t->FindOperation(state.events[i].name) : nullptr;
            if (op && op->arg == CallArg::Kind::None)
                rt.events[i].receivers.push_back({comp->id(), op});
        }
}

// Returns the index in clipBindings_ for an event name, adding an entry the first time the name is
// seen. Clips that raise the same event share one entry, and indexes stay valid until BindSkin
// clears the list. Operations may take no argument or a float, which receives the event's value.
int Animator::BindClipEvent(const std::string& name) {
    for (size_t i = 0; i < clipBindings_.size(); ++i)
        if (clipBindings_[i].name == name) return static_cast<int>(i);
    // Like state events, a clip event may have no receiver here (nobody listens for steps).
    ClipEventBinding binding{name, {}};
    const TypeRegistry& registry = TypeRegistry::Global();
    for (const auto& comp : gameObject().components()) {
        const TypeInfo* t = registry.TypeOf(*comp);
        const OperationInfo* op = t ? t->FindOperation(name) : nullptr;
        if (op && (op->arg == CallArg::Kind::None || op->arg == CallArg::Kind::Float))
            binding.receivers.push_back({comp->id(), op});
    }
    clipBindings_.push_back(std::move(binding));
    return static_cast<int>(clipBindings_.size() - 1);
}

// Fallback when no skin is assigned: takes the first renderer in the hierarchy that has a model,
// skipping those without one.
SkinnedMeshRenderer* Animator::FirstSkinWithModel() const {
    std::vector<SkinnedMeshRenderer*> found;
    gameObject().GetComponentsInChildren(found, true);
    for (SkinnedMeshRenderer* r : found)
        if (r->model) return r;
    return nullptr;
}

// Resolves clip names against the skin's model and sizes the pose buffers. Advance calls it once
// per controller, on the first step. model_ is set only at the end, when some state plays a clip
// and a model was found; while it is null, WritePose and FireClipEvents do nothing.
void Animator::BindSkin(const std::function<void(const std::string&)>& fault) {
    model_ = nullptr;
    clipBindings_.clear();
    lastRaised_ = {};
    SkinnedMeshRenderer* target = skin.get();
    if (!target) {
        target = FirstSkinWithModel();
        // Stored because WritePose reads skin again on each frame and does not search.
        if (target) skin = target;
    }
    AnimatorController* c = controller.get();
    const Model* m = target ? target->model.get() : nullptr;
    bool wantsClips = false;
    for (size_t si = 0; c && si < c->states.size(); ++si) {
        const AnimatorStateDef& def = c->states[si];
        StateRuntime& rt = runtime_[si];
        rt.clip = rt.blendClip = nullptr;
        rt.clipEvents.clear();
        rt.blendEvents.clear();
        rt.blendParameter = def.blendParameter.empty() ? 0 : StringToHash(def.blendParameter);
        // A state without a main clip is finished here, so its blendClip is not looked at.
        if (def.clip.empty()) continue;
        wantsClips = true;
        if (!m) continue;
        rt.clip = m->FindClip(def.clip);
        // A missing clip stays null after the fault, and SampleState then leaves that state in the
        // rest pose.
        if (!rt.clip)
            fault("state '" + def.name + "': no clip '" + def.clip + "' in @" + m->path());
        if (!def.blendClip.empty()) {
            rt.blendClip = m->FindClip(def.blendClip);
            if (!rt.blendClip)
                fault("state '" + def.name + "': no clip '" + def.blendClip + "' in @" + m->path());
        }
    }
    if (wantsClips && !m)
        fault("its states play clips, but it has no skinned renderer with a model");
    if (!wantsClips || !m) return;
    // The binding lists run parallel to each clip's events, so FireClipEvents can use one index
    // for both.
    for (StateRuntime& rt : runtime_) {
        if (rt.clip)
            for (const ClipEvent& e : rt.clip->events)
                rt.clipEvents.push_back(BindClipEvent(e.name));
        if (rt.blendClip)
            for (const ClipEvent& e : rt.blendClip->events)
                rt.blendEvents.push_back(BindClipEvent(e.name));
    }
    model_ = m;
    const size_t n = m->joints.size();
    pose_.resize(n);
    scratch_.resize(n);
    blend_.resize(n);
}

// Answers from the data alone and therefore works before BindSkin has run. It uses the same
// fallback renderer but does not store it.
bool Animator::ClipsRaise(std::string_view name) const {
    const AnimatorController* c = controller.get();
    const SkinnedMeshRenderer* target = skin.get();
    if (!target) target = FirstSkinWithModel();
    const Model* m = target ? target->model.get() : nullptr;
    if (!c || !m) return false;
    auto raises = [&](const std::string& clipName) {
        const AnimationClip* clip = clipName.empty() ? nullptr : m->FindClip(clipName);
        if (!clip) return false;
        for (const ClipEvent& e : clip->events)
            if (e.name == name) return true;
        return false;
    };
    for (const AnimatorStateDef& def : c->states)
        if (raises(def.clip) || raises(def.blendClip)) return true;
    return false;
}

// Finds a parameter for writing. With a controller, an undeclared id or a wrong type gives null
// and one warning per id, so a call made every frame does not flood the log. Without a controller
// the parameter is created on the spot with the type asked for. The pointer is good only until
// params_ next grows.
Animator::Param* Animator::Find(int id, AnimatorParameterType type, const char* op) {
    for (Param& p : params_) {
        if (p.id != id) continue;
        if (p.type == type) return &p;
        if (std::find(warned_.begin(), warned_.end(), id) == warned_.end()) {
            warned_.push_back(id);
            const std::string* name = NameOf(id);
            Log::Warning(Describe() + ": " + op + " on parameter '" +
                         (name ? *name : std::to_string(id)) + "' of another type");
        }
        return nullptr;
    }
    if (controller) {
        if (std::find(warned_.begin(), warned_.end(), id) == warned_.end()) {
            warned_.push_back(id);
            const std::string* name = NameOf(id);
            Log::Warning(Describe() + ": parameter '" + (name ? *name : std::to_string(id)) +
                         "' does not exist in @" + controller->path());
        }
        return nullptr;
    }
    Param p;
    p.id = id;
    p.type = type;
    params_.push_back(p);
    return &params_.back();
}

const Animator::Param* Animator::FindConst(int id) const {
    for (const Param& p : params_)
        if (p.id == id) return &p;
    return nullptr;
}

// The setters bind first because Bind resets the parameters: a value written before it would be
// overwritten by the default on the next Advance. The getters are const and do not bind, so they
// answer zero or false until something else has.
void Animator::SetFloat(int id, float value) {
    if (!bound_ && controller) Bind(false);
    if (Param* p = Find(id, AnimatorParameterType::Float, "SetFloat")) p->f = value;
}

void Animator::SetInteger(int id, int value) {
    if (!bound_ && controller) Bind(false);
    if (Param* p = Find(id, AnimatorParameterType::Int, "SetInteger")) p->i = value;
}

void Animator::SetBool(int id, bool value) {
    if (!bound_ && controller) Bind(false);
    if (Param* p = Find(id, AnimatorParameterType::Bool, "SetBool")) p->b = value;
}

void Animator::SetTrigger(int id) {
    if (!bound_ && controller) Bind(false);
    // The trigger stays set until a transition that tests it is taken or ResetTrigger clears it,
    // so it can wait several frames.
    if (Param* p = Find(id, AnimatorParameterType::Trigger, "SetTrigger")) {
        p->b = true;
        const std::string* name = NameOf(id);
        if (world().trace().enabled())
            world().trace().Emit(
                "animator.trigger",
                {{"object", gameObject().name()}, {"trigger", name ? *name : std::to_string(id)}});
    }
}

void Animator::ResetTrigger(int id) {
    if (!bound_ && controller) Bind(false);
    if (Param* p = Find(id, AnimatorParameterType::Trigger, "ResetTrigger")) p->b = false;
}

float Animator::GetFloat(int id) const {
    const Param* p = FindConst(id);
    return p && p->type == AnimatorParameterType::Float ? p->f : 0.0f;
}

int Animator::GetInteger(int id) const {
    const Param* p = FindConst(id);
    return p && p->type == AnimatorParameterType::Int ? p->i : 0;
}

// Triggers are readable as booleans too: true means set and not yet consumed.
bool Animator::GetBool(int id) const {
    const Param* p = FindConst(id);
    return p && (p->type == AnimatorParameterType::Bool ||
                 p->type == AnimatorParameterType::Trigger)
               ? p->b
               : false;
}

bool Animator::HasParameter(int id) const {
    return FindConst(id) != nullptr;
}

const std::string& Animator::currentStateName() const {
    AnimatorController* c = controller.get();
    if (!c || current_ < 0 || current_ >= static_cast<int>(c->states.size())) return kEmpty;
    return c->states[static_cast<size_t>(current_)].name;
}

AnimatorStateInfo Animator::GetCurrentStateInfo() const {
    AnimatorStateInfo info;
    AnimatorController* c = controller.get();
    if (!c || current_ < 0 || current_ >= static_cast<int>(c->states.size())) return info;
    const AnimatorStateDef& s = c->states[static_cast<size_t>(current_)];
    info.nameHash = StringToHash(s.name);
    info.length = s.length;
    // Not wrapped for looping states: the whole part counts finished loops. With a length of 2 and
    // a time of 2.5 the result is 1.25. A state without length stays at 0.
    info.normalizedTime = s.length > 0 ? time_ / s.length : 0.0f;
    return info;
}

// Jumps to a state without a fade, since pendingFade_ is zero outside TakeTransition. Playing the
// current state restarts it, exit and enter hooks included. An unknown name throws before anything
// has changed.
void Animator::Play(std::string_view state) {
    AnimatorController& c = controller.Require();
    const int s = c.FindState(state);
    if (s < 0)
        throw NotFoundError(Describe() + ": no state '" + std::string(state) + "' in @" + c.path());
    if (!bound_) Bind(false);
    if (current_ >= 0) Exit();
    Enter(s);
}

// Makes a state current at time zero and runs its enter hooks. If a fade is pending, the outgoing
// state keeps playing as previous_. Only one outgoing state is kept, so a transition during a fade
// drops the older one.
void Animator::Enter(int state) {
    if (pendingFade_ > 0 && current_ >= 0) {
        previous_ = current_;
        previousTime_ = time_;
        previousSerial_ = currentSerial_;
        fade_ = 0;
        fadeLength_ = pendingFade_;
    } else {
        previous_ = -1;
    }
    // Cleared before the hooks run; otherwise a hook that calls Play would inherit this
    // transition's fade.
    pendingFade_ = 0;
    current_ = state;
    time_ = 0;
    // Grows even when the same state is entered again, which comparing state indexes would miss.
    ++serial_;
    currentSerial_ = serial_;
    const uint32_t serial = serial_;
    if (world().trace().enabled())
        world().trace().Emit("animator.state",
                             {{"object", gameObject().name()}, {"state", currentStateName()}});
    const AnimatorStateInfo info = GetCurrentStateInfo();
    for (auto& b : runtime_[static_cast<size_t>(state)].behaviours) {
        world().GuardCall(this, "OnStateEnter", [&] { b->OnStateEnter(*this, info); });
        if (serial_ != serial) return;  // a hook switched state
    }
}

void Animator::Exit() {
    const int state = current_;
    const AnimatorStateInfo info = GetCurrentStateInfo();
    for (auto& b : runtime_[static_cast<size_t>(state)].behaviours)
        world().GuardCall(this, "OnStateExit", [&] { b->OnStateExit(*this, info); });
}

// Called by Advance on the frame that reaches the end of the state or of a loop. It does not look
// at serial_ itself; Advance does so after the call.
void Animator::FireEnd(int state) {
    const StateRuntime& rt = runtime_[static_cast<size_t>(state)];
    for (const EndReceiver& r : rt.receivers) {
        Object* target = ObjectTable::Find(r.component);
        if (!target) continue;
        world().GuardCall(this, "animation end event", [&] { r.operation->invoke(*target, {}); });
    }
    for (const CallbackList* list : rt.callbacks) list->Invoke();
}

// Raises the state's own events whose time lies in the step just made. Event times are fractions
// of the state's length. It stops as soon as a listener switches state, because the remaining
// events belong to a state that is no longer playing.
void Animator::FireEvents(int state, float before, float after) {
    const AnimatorStateDef& def = controller->states[static_cast<size_t>(state)];
    if (def.events.empty() || def.length <= 0) return;
    const float from = before / def.length;
    const float to = after / def.length;
    const uint32_t serial = serial_;
    for (size_t i = 0; i < def.events.size(); ++i) {
        const float at = def.events[i].time;
        // Crossed in (from, to]; a looping state counts each loop, the first frame includes 0.
        // The slack lets a time written to four digits fire on the frame that reaches it
        // despite the rounding of summed frame times.
        constexpr float kSlack = 1e-4f;
        // With length 2 and an event at 0.25, a step from 0.48 to 0.5 goes from 0.24 to 0.25 and
        // passes the due time 0.2499, so it fires. The next step starts at 0.25, already beyond
        // it, and does not fire again.
        const float due = at - kSlack;
        bool crossed;
        if (def.loop)
            crossed = std::floor(to - due) > std::floor(from - due) || (from == 0 && at == 0);
        else
            crossed = (from < due && to >= due) || (from == 0 && at == 0);
        if (!crossed) continue;
        if (world().trace().enabled())
            world().trace().Emit("animator.event", {{"object", gameObject().name()},
                                                    {"state", def.name},
                                                    {"event", def.events[i].name}});
        const EventRuntime& ev = runtime_[static_cast<size_t>(state)].events[i];
        for (const EndReceiver& r : ev.receivers) {
            Object* target = ObjectTable::Find(r.component);
            if (!target) continue;
            world().GuardCall(this, "animation event", [&] { r.operation->invoke(*target, {}); });
        }
        for (const CallbackList* list : ev.callbacks) list->Invoke();
        if (serial_ != serial || current_ != state) return;  // a receiver switched state
    }
}

// Picks the one clip with the largest share of the pose, and only that clip may raise events;
// otherwise two blended walks would both report their steps. Candidates are the main and blend
// clips of the current and the outgoing state.
Animator::Lead Animator::FindLead(float before, float previousBefore) const {
    // The weights WritePose mixes with; a state without a clip leads with the rest pose.
    Lead best;
    float bestWeight = 0;
    const float fade =
        previous_ >= 0 && fadeLength_ > 0 ? std::clamp(fade_ / fadeLength_, 0.0f, 1.0f) : 1.0f;
    auto consider = [&](int state, uint32_t serial, float share, float from, float to) {
        const StateRuntime& rt = runtime_[static_cast<size_t>(state)];
        const float b = rt.blendClip ? std::clamp(GetFloat(rt.blendParameter), 0.0f, 1.0f) : 0.0f;
        // At a quarter of a fade, an outgoing state with blend 0.4 has weights 0.45 and 0.30
        // against 0.25 for a plain current state, so its main clip leads. On a tie the earlier
        // candidate keeps the lead, the current state first.
        const float weights[2] = {share * (1 - b), share * b};
        for (int slot = 0; slot < 2; ++slot)
            if (weights[slot] > bestWeight) {
                bestWeight = weights[slot];
                best = {state, slot, serial, from, to};
            }
    };
    consider(current_, currentSerial_, fade, before, time_);
    if (previous_ >= 0)
        consider(previous_, previousSerial_, 1 - fade, previousBefore, previousTime_);
    return best;
}

// Raises the events that the leading clip passed in this step. Clip event times share the unit of
// the clip's length instead of being fractions, so the slack is scaled by that length. A leading
// state without a clip raises nothing.
void Animator::FireClipEvents(float before, float previousBefore) {
    if (!model_) return;
    const Lead lead = FindLead(before, previousBefore);
    if (lead.state < 0) return;
    const StateRuntime& rt = runtime_[static_cast<size_t>(lead.state)];
    const AnimationClip* clip = lead.slot == 0 ? rt.clip : rt.blendClip;
    if (!clip || clip->events.empty() || clip->length <= 0) return;
    const std::vector<int>& bindings = lead.slot == 0 ? rt.clipEvents : rt.blendEvents;
    const bool loop = controller->states[static_cast<size_t>(lead.state)].loop;
    const float length = clip->length;
    // As for state events: a time written to four digits fires on the frame that reaches it.
    const float slack = 1e-4f * length;
    const uint32_t serial = serial_;
    for (size_t i = 0; i < clip->events.size(); ++i) {
        const ClipEvent& ev = clip->events[i];
        const float due = ev.time - slack;
        bool crossed;
        if (lead.from == 0 && ev.time == 0)
            crossed = true;  // the state's first frame
        else if (loop)
            crossed = std::floor((lead.to - due) / length) > std::floor((lead.from - due) / length);
        else
            crossed = lead.from < due && lead.to >= due;
        if (!crossed) continue;
        RaiseClipEvent(lead, ev, bindings[i]);
        if (serial_ != serial) return;  // a receiver switched state
    }
}

// Delivers one clip event, unless it repeats what another clip has just raised. When the lead
// moves between two walks in mid-stride, both may hold the same step a moment apart.
void Animator::RaiseClipEvent(const Lead& lead, const ClipEvent& ev, int binding) {
    const ClipEvent* last = lastRaised_.event;
    const bool otherClip = lastRaised_.serial != lead.serial || lastRaised_.slot != lead.slot;
    if (last && otherClip && last->name == ev.name && last->value == ev.value) {
        const float rate = controller->states[static_cast<size_t>(lead.state)].speed;
        // The window is half the event's repeat time at the state's speed: with repeat 0.6 it is
        // 0.3 at speed 1 and 0.15 at speed 2. clock_ already includes the animator's own speed, so
        // only the state's is divided out. A swallowed event leaves lastRaised_ alone, so the
        // window still counts from the last one delivered.
        if (rate > 0 && clock_ - lastRaised_.clock < 0.5 * ev.repeat / rate) return;
    }
    lastRaised_ = {&ev, lead.serial, lead.slot, clock_};
    const StateRuntime& rt = runtime_[static_cast<size_t>(lead.state)];
    const AnimationClip& clip = *(lead.slot == 0 ? rt.clip : rt.blendClip);
    if (world().trace().enabled())
        world().trace().Emit("animator.event",
                             {{"object", gameObject().name()},
                              {"state", controller->states[static_cast<size_t>(lead.state)].name},
                              {"clip", clip.name},
                              {"event", ev.name},
                              {"value", ev.value}});
    CallArg value;
    value.kind = CallArg::Kind::Float;
    value.f = ev.value;
    static const CallArg kNone;
    for (const EndReceiver& r : clipBindings_[static_cast<size_t>(binding)].receivers) {
        Object* target = ObjectTable::Find(r.component);
        if (!target) continue;
        // One binding can mix both kinds of receiver, so the argument is chosen per operation.
        const CallArg& arg = r.operation->arg == CallArg::Kind::Float ? value : kNone;
        world().GuardCall(this, "clip event", [&] { r.operation->invoke(*target, arg); });
    }
}

// Computes the pose of one state into out, which must have room for each joint of the model.
// blend_ is its work buffer, so out must not be blend_; WritePose passes pose_ and scratch_.
void Animator::SampleState(int state, float time, JointPose* out) {
    const StateRuntime& rt = runtime_[static_cast<size_t>(state)];
    const AnimatorStateDef& def = controller->states[static_cast<size_t>(state)];
    const size_t n = model_->joints.size();
    // Starts from the rest pose, which is also the whole result for a state without clips.
    for (size_t i = 0; i < n; ++i) out[i] = model_->joints[i].rest;
    auto clipTime = [&](const AnimationClip& clip) {
        if (!def.loop || clip.length <= 0) return time;
        // Wraps by the clip's own length, not the state's, so two clips of different length each
        // loop at their own pace. Time 2.5 in a clip of length 1 samples at 0.5.
        return std::fmod(time, clip.length);
    };
    if (rt.clip) rt.clip->Sample(clipTime(*rt.clip), out);
    if (!rt.blendClip) return;
    const float w = std::clamp(GetFloat(rt.blendParameter), 0.0f, 1.0f);
    if (w <= 0) return;
    JointPose* other = blend_.data();
    for (size_t i = 0; i < n; ++i) other[i] = model_->joints[i].rest;
    rt.blendClip->Sample(clipTime(*rt.blendClip), other);
    // The result is written over the first input, so BlendPoses has to cope with output and input
    // being the same array.
    BlendPoses(out, other, w, out, n);
}

void Animator::WritePose() {
    if (!model_ || current_ < 0) return;
    SkinnedMeshRenderer* target = skin.get();
    if (!target) return;
    const auto& bones = target->bones();
    // The renderer may have fewer bones than the model has joints, or more; only the common part
    // is written.
    const size_t n = std::min(bones.size(), pose_.size());
    SampleState(current_, time_, pose_.data());
    if (previous_ >= 0) {
        SampleState(previous_, previousTime_, scratch_.data());
        // Weight 0 shows the outgoing pose and 1 the current one. The division is sound because a
        // fade starts only with a positive length, and Advance drops previous_ once fade_ reaches
        // it.
        BlendPoses(scratch_.data(), pose_.data(), fade_ / fadeLength_, pose_.data(), n);
    }
    Transform* top = nullptr;
    for (size_t i = 0; i < n; ++i)
        if (Transform* t = bones[i].get()) {
            // Sets the local pose without spreading the change; the single mark after the loop
            // does that for the whole subtree, sparing one walk per bone.
            t->SetLocalPoseOfHierarchy(pose_[i].position, pose_[i].rotation, pose_[i].scale);
            if (!top) top = t;
        }
    // The joints come parents first: the first one holds the rest.
    if (top) top->MarkSubtreePoseChanged();
}

// A condition on an unknown parameter fails in every mode, IfNot and NotEqual included.
bool Animator::Holds(const AnimatorController::Condition& c) const {
    const Param* p = FindConst(c.parameter);
    if (!p) return false;
    switch (c.mode) {
        case AnimatorConditionMode::If:
            return p->b;
        case AnimatorConditionMode::IfNot:
            return !p->b;
        case AnimatorConditionMode::Greater:
            return p->type == AnimatorParameterType::Int ? static_cast<float>(p->i) > c.threshold
                                                         : p->f > c.threshold;
        case AnimatorConditionMode::Less:
            return p->type == AnimatorParameterType::Int ? static_cast<float>(p->i) < c.threshold
                                                         : p->f < c.threshold;
        case AnimatorConditionMode::Equals:
            // Equals and NotEqual read the integer value, whatever type the parameter has.
            return static_cast<float>(p->i) == c.threshold;
        case AnimatorConditionMode::NotEqual:
            return static_cast<float>(p->i) != c.threshold;
    }
    return false;
}

// Takes the first transition that fits, in compiled order. Those with from -1 apply in any state
// and are all tried before the current state's own.
void Animator::TakeTransition() {
    const AnimatorController& c = *controller.get();
    const float normalized = GetCurrentStateInfo().normalizedTime;
    auto fits = [&](const AnimatorController::Transition& t) {
        if (t.from == -1) {
            if (t.to == current_ && !t.canTransitionToSelf) return false;
        } else if (t.from != current_) {
            return false;
        }
        // The time is not wrapped, so in a looping state an exit time of 0.9 holds back only the
        // first loop: at 1.2 it passes. In a state without length the time stays 0 and any
        // positive exit time blocks.
        if (t.hasExitTime && normalized < t.exitTime) return false;
        for (const auto& cond : t.conditions)
            if (!Holds(cond)) return false;
        return true;
    };
    const AnimatorController::Transition* chosen = nullptr;
    for (const auto& t : c.compiledTransitions())
        if (t.from == -1 && fits(t)) {
            chosen = &t;
            break;
        }
    if (!chosen)
        for (const auto& t : c.compiledTransitions())
            if (t.from != -1 && fits(t)) {
                chosen = &t;
                break;
            }
    if (!chosen) return;
    // Only triggers tested by the chosen transition are consumed; others stay set for later
    // frames. This happens before Exit, so a trigger set again by an exit hook survives.
    for (const auto& cond : chosen->conditions)
        if (cond.type == AnimatorParameterType::Trigger)
            for (Param& p : params_)
                if (p.id == cond.parameter) p.b = false;
    const int to = chosen->to;
    const uint32_t serial = serial_;
    Exit();
    // Set after Exit, so that a Play from an exit hook does not pick up this fade. If such a hook
    // did switch state, its choice stands and the transition's own target is not entered.
    pendingFade_ = chosen->duration;
    if (serial_ == serial) Enter(to);
    pendingFade_ = 0;
}

// One frame of the animator. The order is: clocks, end of state, state events, clip events, update
// hooks, transition, pose. If game code switches state along the way, the rest is skipped, and the
// new state gets its first step and its own transitions on the next frame.
void Animator::Advance(float deltaTime) {
    AnimatorController* c = controller.get();
    if (!c || c->states.empty()) return;
    if (!bound_) Bind(false);
    if (runtime_.size() != c->states.size()) return;
    if (!skinBound_) {
        // Set before BindSkin, so a faulty skin is reported once and not on each frame.
        skinBound_ = true;
        BindSkin([&](const std::string& m) { Log::Error(Describe() + ": " + m); });
    }
    clock_ += deltaTime * speed;
    // Taken before the outgoing state's time moves, because FindLead needs both ends of its step.
    const float previousBefore = previousTime_;
    if (previous_ >= 0) {
        // The fade started last frame or before: both states move on, the weight with them.
        fade_ += deltaTime * speed;
        previousTime_ += deltaTime * speed * c->states[static_cast<size_t>(previous_)].speed;
        if (fade_ >= fadeLength_) previous_ = -1;
    }
    if (current_ < 0) {
        // The first frame only enters the default state, without moving its time, but a transition
        // may already leave it below.
        Enter(c->defaultStateIndex());
    } else {
        const int state = current_;
        const uint32_t serial = serial_;
        const AnimatorStateDef& s = c->states[static_cast<size_t>(state)];
        const float before = time_;
        time_ += deltaTime * speed * s.speed;
        if (s.length > 0) {
            bool ended = false;
            // Compares finished loops: with length 0.5, going from 0.48 to 0.51 changes the count
            // from 0 to 1. A long frame that completes several loops still reports one end.
            if (s.loop)
                ended = static_cast<long long>(time_ / s.length) >
                        static_cast<long long>(before / s.length);
            else
                ended = before < s.length && time_ >= s.length;
            if (ended) FireEnd(state);
        }
        if (serial_ == serial && current_ >= 0) FireEvents(state, before, time_);
        if (serial_ == serial && current_ >= 0) FireClipEvents(before, previousBefore);
        // SetController called from a listener leaves serial_ as it was but sets current_ to -1,
        // which is why both are tested.
        if (serial_ != serial || current_ < 0) {
            WritePose();
            return;
        }
        const AnimatorStateInfo info = GetCurrentStateInfo();
        for (auto& b : runtime_[static_cast<size_t>(state)].behaviours) {
            world().GuardCall(this, "OnStateUpdate", [&] { b->OnStateUpdate(*this, info); });
            if (serial_ != serial) {
                WritePose();
                return;
            }
        }
    }
    if (current_ >= 0) TakeTransition();
    WritePose();
}

AnimationSystem::AnimationSystem(World& world) : WorldService(world) {
    world.SubscribePhase(FramePhase::Animation, PhaseSlot::Animation, *this);
    animators_.reserve(64);
}

// Each animator remembers its slot in the list, so adding twice does nothing and removal needs no
// search.
void AnimationSystem::Add(Animator& a) {
    if (a.systemSlot_ >= 0) return;
    a.systemSlot_ = static_cast<int32_t>(animators_.size());
    animators_.push_back(&a);
}

void AnimationSystem::Remove(Animator& a) {
    if (a.systemSlot_ < 0) return;
    // Leaves a hole instead of erasing, because an animation callback may disable animators while
    // OnPhase walks the list by index.
    animators_[static_cast<size_t>(a.systemSlot_)] = nullptr;
    a.systemSlot_ = -1;
    ++holes_;
}

void AnimationSystem::OnPhase(FramePhase phase) {
    if (phase != FramePhase::Animation) return;
    const float dt = world().time().deltaTime;
    const size_t count = animators_.size();  // animators enabled during the pass start next frame
    for (size_t i = 0; i < count; ++i) {
        // The list is read by index each time, since an animator added during the pass can make
        // the vector reallocate.
        Animator* a = animators_[i];
        if (!a || !a->isActiveAndEnabled()) continue;
        world().GuardCall(a, "animation", [&] { a->Advance(dt); });
    }
    if (holes_ == 0) return;
    // Closes the holes once the walk is over, keeping the order and giving each animator its new
    // slot. Writing into the list while reading it is fine because out never runs ahead of the
    // read position.
    size_t out = 0;
    for (Animator* a : animators_) {
        if (!a) continue;
        a->systemSlot_ = static_cast<int32_t>(out);
        animators_[out++] = a;
    }
    animators_.resize(out);
    holes_ = 0;
}

}  // namespace engine
