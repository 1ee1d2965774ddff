/*
 * Turns named entries into running tweens and keeps a registry from entry name to tween handle, so
 * a tween can be replaced, killed or completed by name. Loading refuses bad references and marks
 * reused names; afterwards the lifecycle events start or stop entries by their options. Build sets
 * an entry's owner, calls its virtual GetTween and registers the handle. Stopping takes the name
 * out of the registry before touching the tween, because callbacks can reach back into the
 * component.
 */
#include "game/tween/do_tweener.h"

#include <algorithm>

#include "engine/core/error.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/tweening/tween_manager.h"

namespace Tolvane::Tween {

int LoopCountOf(int loopCount) {
    if (loopCount == 0) return 1;
    // For example -5 becomes -1, while -1 and 3 pass through unchanged.
    return loopCount < -1 ? -1 : loopCount;
}

// ---- Entries ----

void DOer::Reflect(engine::TypeBuilder<DOer>& t) {
    // owner_ and duplicate_ are left out because DOTweener sets them itself, in Build and
    // MarkDuplicates.
    t.Field("Name", &DOer::Name)
        .Field("OnStart", &DOer::OnStart)
        .Field("OnComplete", &DOer::OnComplete)
        .Field("PlayOptions", &DOer::PlayOptions)
        .Field("KillOptions", &DOer::KillOptions);
}

DOTweener& DOer::owner() const {
    DOTweener* o = owner_.get();
    if (!o) throw engine::InvalidOperationError("tween entry '" + Name + "' has no DOTweener");
    return *o;
}

std::string DOer::Where() const {
    DOTweener* o = owner_.get();
    return (o ? o->Describe() : std::string("DOTweener")) + ", entry '" + Name + "'";
}

void DOer::AttachCallbacks(TweenHandle& handle) const {
    // The entry lives inside its component: the callbacks check the component is still there
    // before reading it. Two words each, so attaching them does not allocate.
    engine::Handle<DOTweener> owner = owner_;
    const engine::CallbackList* onStart = &OnStart;
    const engine::CallbackList* onComplete = &OnComplete;
    handle.OnStart([owner, onStart] {
        if (owner) onStart->Invoke();
    });
    handle.OnComplete([owner, onComplete] {
        if (owner) onComplete->Invoke();
    });
}

namespace {

// The asset and target of a tween step, or an error naming the entry and field. The name is
// only written out for the error, so a tween started mid-level builds no string.
template <typename Where>
std::pair<const Tween*, engine::Component*> Resolve(const engine::Ref<engine::Component>& target,
                                                    const engine::Ref<Tween>& tween,
                                                    const Where& where) {
    if (!tween) throw engine::EmptyReferenceError(where() + ": Tween is empty");
    if (!target) throw engine::EmptyReferenceError(where() + ": Target is empty");
    return {tween.get(), target.get()};
}

}  // namespace

void TweenDOer::Reflect(engine::TypeBuilder<TweenDOer>& t) {
    t.Field("Target", &TweenDOer::Target).Field("Tween", &TweenDOer::Tween);
}

// Resolve throws before anything is created, so an incomplete entry leaves no tween behind. The
// asset builds the bare animation; its delay, curve and loops are applied here, which is why
// sequence steps, calling the asset directly, do not get them.
TweenHandle TweenDOer::GetTween() {
    auto [asset, target] = Resolve(Target, Tween, [this] { return Where(); });
    TweenHandle h = asset->GetTween(*target);
    AttachCallbacks(h);
    if (asset->Ease != EaseCurve::Unset) h.SetEase(asset->Ease);
    h.SetLoops(LoopCountOf(asset->LoopCount), asset->LoopType);
    h.SetDelay(asset->Delay);
    return h;
}

void SequenceTweenData::Reflect(engine::TypeBuilder<SequenceTweenData>& t) {
    t.Field("Target", &SequenceTweenData::Target)
        .Field("Tween", &SequenceTweenData::Tween)
        .Field("TweenType", &SequenceTweenData::TweenType)
        .Field("InsertTime", &SequenceTweenData::InsertTime)
        .Field("Callback", &SequenceTweenData::Callback);
}

void SequenceDOer::Reflect(engine::TypeBuilder<SequenceDOer>& t) {
    t.Field("Delay", &SequenceDOer::Delay)
        .Field("Ease", &SequenceDOer::Ease)
        .Field("LoopCount", &SequenceDOer::LoopCount)
        .Field("LoopType", &SequenceDOer::LoopType)
        .Field("Tweens", &SequenceDOer::Tweens);
}

// Resolve is called in the first loop only for its exceptions. Callback steps are skipped there
// because they need neither Tween nor Target.
TweenHandle SequenceDOer::GetTween() {
    // Check every step first, so a bad one does not leave half a timeline playing.
    for (size_t i = 0; i < Tweens.size(); ++i)
        if (Tweens[i].IsTweenStep())
            Resolve(Tweens[i].Target, Tweens[i].Tween,
                    [this, i] { return Where() + ", Tweens[" + std::to_string(i) + "]"; });

    DOTweener& tweener = owner();
    SequenceHandle s = tweener.world().Service<engine::tween::TweenManager>().Sequence();
    engine::Handle<DOTweener> ownerHandle(&tweener);
    for (const SequenceTweenData& step : Tweens) {
        // Steps play with their asset's duration and kind settings only: no delay, one play and
        // the library's default curve.
        const engine::CallbackList* callback = &step.Callback;
        auto invoke = [ownerHandle, callback] {
            if (ownerHandle) callback->Invoke();
        };
        // Steps are added in list order, so reordering Tweens changes the timeline. InsertTime
        // counts only for the two insert kinds.
        switch (step.TweenType) {
            case TweenType::Append:
                s.Append(step.Tween->GetTween(*step.Target));
                break;
            case TweenType::Join:
                s.Join(step.Tween->GetTween(*step.Target));
                break;
            case TweenType::Insert:
                s.Insert(step.InsertTime, step.Tween->GetTween(*step.Target));
                break;
            case TweenType::AppendCallback:
                s.AppendCallback(invoke);
                break;
            case TweenType::InsertCallback:
                s.InsertCallback(step.InsertTime, invoke);
                break;
            default:
                break;
        }
    }
    // From here the timeline is handled as a single tween: callbacks, loops and delay apply to the
    // whole, not to each step.
    TweenHandle h = s;
    AttachCallbacks(h);
    h.SetEase(Ease);  // Unset gives a sequence a linear curve
    h.SetLoops(LoopCountOf(LoopCount), LoopType);
    h.SetDelay(Delay);
    return h;
}

// ---- DOTweener ----

void DOTweener::Reflect(engine::TypeBuilder<DOTweener>& t) {
    // The Named operations are bound to the one-name forms, so PlayNamed in level data reaches
    // PlayOne. KillNamed and CompleteNamed from data therefore pass false for their flag, while
    // KillAll and CompleteAll take it as an argument.
    t.Field("TweenDOers", &DOTweener::TweenDOers)
        .Field("SequenceDOers", &DOTweener::SequenceDOers)
        .Operation("PlayAll", &DOTweener::PlayAll)
        .Operation("PlayNamed", &DOTweener::PlayOne)
        .Operation("KillAll", &DOTweener::KillAll)
        .Operation("KillNamed", &DOTweener::KillOne)
        .Operation("CompleteAll", &DOTweener::CompleteAll)
        .Operation("CompleteNamed", &DOTweener::CompleteOne);
}

void DOTweener::OnLoaded() {
    // A wrong or missing asset or target is a fault in the level data: refuse it here, with the
    // file and object, rather than when the entry first plays.
    auto check = [](const engine::Ref<engine::Component>& target,
                    const engine::Ref<::Tolvane::Tween::Tween>& tween, const std::string& where) {
        // Both references must be tested before TargetProblem, which is called through one and
        // dereferences the other.
        if (!tween) throw engine::DataError(where + ": Tween is not set");
        if (!target) throw engine::DataError(where + ": Target is not set");
        std::string problem = tween->TargetProblem(*target);
        if (!problem.empty())
            throw engine::DataError(where + ": " + tween->Describe() + " cannot animate " +
                                    target->Describe() + ": " + problem);
    };
    for (size_t i = 0; i < TweenDOers.size(); ++i)
        check(TweenDOers[i].Target, TweenDOers[i].Tween,
              "TweenDOers[" + std::to_string(i) + "] '" + TweenDOers[i].Name + "'");
    for (size_t i = 0; i < SequenceDOers.size(); ++i) {
        const SequenceDOer& s = SequenceDOers[i];
        for (size_t j = 0; j < s.Tweens.size(); ++j)
            if (s.Tweens[j].IsTweenStep())
                check(s.Tweens[j].Target, s.Tweens[j].Tween,
                      "SequenceDOers[" + std::to_string(i) + "] '" + s.Name + "' Tweens[" +
                          std::to_string(j) + "]");
    }
    MarkDuplicates();
}

void DOTweener::MarkDuplicates() {
    // OnLoaded and Awake both call this; the flag keeps the second call from repeating the
    // warnings.
    if (duplicatesMarked_) return;
    duplicatesMarked_ = true;
    std::vector<const std::string*> seen;
    // The first holder of a name wins, and only its name goes into seen. Two entries both left at
    // the default NewTween clash: the second is marked.
    auto visit = [&](DOer& entry, const char* list, size_t index) {
        auto same = [&](const std::string* n) { return *n == entry.Name; };
        entry.duplicate_ = std::any_of(seen.begin(), seen.end(), same);
        if (entry.duplicate_) {
            engine::Log::Warning(Describe() + ": " + list + "[" + std::to_string(index) +
                                 "] reuses the name '" + entry.Name +
                                 "' of an earlier entry; it will not play");
        } else {
            seen.push_back(&entry.Name);
        }
    };
    // Tween entries are visited before sequences, so with B in both lists the sequence is the one
    // marked.
    for (size_t i = 0; i < TweenDOers.size(); ++i) visit(TweenDOers[i], "TweenDOers", i);
    for (size_t i = 0; i < SequenceDOers.size(); ++i) visit(SequenceDOers[i], "SequenceDOers", i);
}

void DOTweener::Awake() {
    MarkDuplicates();
    PlayByOption(PlayOptions::PlayOnAwake);
}

void DOTweener::OnEnable() {
    PlayByOption(PlayOptions::PlayOnEnabled);
}

void DOTweener::Start() {
    PlayByOption(PlayOptions::PlayOnStart);
}

void DOTweener::OnDisable() {
    for (const TweenDOer& e : TweenDOers) KillEntry(e);
    for (const SequenceDOer& e : SequenceDOers) KillEntry(e);
}

// Goes through PlayNamed rather than Build so that a tween left from an earlier enable is killed
// first; Build alone would refuse the name as already registered.
void DOTweener::PlayByOption(::Tolvane::Tween::PlayOptions option) {
    for (const TweenDOer& e : TweenDOers)
        if (e.PlayOptions == option && !e.duplicate_) PlayNamed({e.Name});
    for (const SequenceDOer& e : SequenceDOers)
        if (e.PlayOptions == option && !e.duplicate_) PlayNamed({e.Name});
}

void DOTweener::KillEntry(const DOer& entry) {
    // Tweens are stopped by name, so a duplicate would act on the earlier entry's tween. With a
    // first A set to Default and a second A set to KillComplete, disabling would otherwise kill
    // the tween that Default leaves running.
    if (entry.duplicate_) return;
    switch (entry.KillOptions) {
        case KillOptions::KillDontComplete:
            KillNamed(false, {entry.Name});
            break;
        case KillOptions::KillComplete:
            KillNamed(true, {entry.Name});
            break;
        case KillOptions::CompleteWithoutCallbacks:
            CompleteNamed(false, {entry.Name});
            break;
        case KillOptions::CompleteWithCallbacks:
            CompleteNamed(true, {entry.Name});
            break;
        // Default ends here: the tween is left alone and stays registered while the component is
        // disabled.
        default:
            break;
    }
}

void DOTweener::Build(DOer& entry) {
    // Callers kill old runs first, so the name is normally free. It is taken when one call lists
    // it twice: for {A, A} the first registers and the second is refused.
    if (IsRegistered(entry.Name)) {
        engine::Log::Warning(Describe() + ": '" + entry.Name +
                             "' is already registered; the second registration is refused");
        return;
    }
    // Set before GetTween, which copies owner_ into the callbacks and, for a sequence, calls
    // owner(). Registration comes after it, so an entry that throws is not registered.
    entry.owner_ = this;
    TweenHandle h = entry.GetTween();
    playedTweens.emplace_back(entry.Name, h);
}

void DOTweener::PlayNamed(const std::vector<std::string>& tweenNames) {
    // All the names are stopped before any starts, without completing them. Killing inside the
    // loop instead would make a repeated name restart rather than be refused.
    KillNamed(false, tweenNames);
    for (const std::string& name : tweenNames) {
        auto named = [&](const DOer& e) { return e.Name == name && !e.duplicate_; };
        auto t = std::find_if(TweenDOers.begin(), TweenDOers.end(), named);
        auto s = std::find_if(SequenceDOers.begin(), SequenceDOers.end(), named);
        if (t != TweenDOers.end()) Build(*t);
        if (s != SequenceDOers.end()) Build(*s);
    }
}

void DOTweener::PlayAll() {
    KillAll(false);
    for (TweenDOer& e : TweenDOers)
        if (!e.duplicate_) Build(e);
    for (SequenceDOer& e : SequenceDOers)
        if (!e.duplicate_) Build(e);
}

// The handle is copied out before erase invalidates the iterator. Build keeps names unique in the
// registry, so the first match is the only one.
bool DOTweener::Unregister(const std::string& name, TweenHandle& handle) {
    auto it = std::find_if(playedTweens.begin(), playedTweens.end(),
                           [&](const auto& p) { return p.first == name; });
    if (it == playedTweens.end()) return false;
    handle = it->second;
    playedTweens.erase(it);
    return true;
}

// Names are unregistered before their tween is stopped: completion callbacks may play again.
void DOTweener::KillNamed(bool complete, const std::vector<std::string>& tweenNames) {
    for (const std::string& name : tweenNames) {
        TweenHandle h;
        if (Unregister(name, h)) h.Kill(complete);
    }
}

void DOTweener::CompleteNamed(bool withCallbacks, const std::vector<std::string>& tweenNames) {
    for (const std::string& name : tweenNames) {
        TweenHandle h;
        if (Unregister(name, h)) h.Complete(withCallbacks);
    }
}

void DOTweener::KillAll(bool complete) {
    // The registry is emptied before the first tween is stopped. A completion callback may play an
    // entry again; its new tween then goes into playedTweens without disturbing the list walked
    // here or being killed by this loop.
    Registry all = std::exchange(playedTweens, {});
    for (auto& [name, h] : all) h.Kill(complete);
}

void DOTweener::CompleteAll(bool withCallbacks) {
    Registry all = std::exchange(playedTweens, {});
    for (auto& [name, h] : all) h.Complete(withCallbacks);
}

// A tween that ends by itself stays registered until it is killed, completed or replayed, so the
// handle found here may belong to a finished one.
TweenHandle DOTweener::PlayedTween(const std::string& name) const {
    for (const auto& [n, h] : playedTweens)
        if (n == name) return h;
    return {};
}

bool DOTweener::IsRegistered(const std::string& name) const {
    return std::any_of(playedTweens.begin(), playedTweens.end(),
                       [&](const auto& p) { return p.first == name; });
}

}  // namespace Tolvane::Tween
