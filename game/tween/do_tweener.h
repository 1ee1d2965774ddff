#pragma once

// A component that plays tween assets by name. Each entry is either one asset on one target
// (TweenDOer) or a timeline of assets and callbacks (SequenceDOer). Entries start on their own
// at creation, enabling or the first frame, or on request; the running tween of each entry is
// remembered under its name so it can be killed or completed later, by name or all at once, or
// when the component is disabled.
//
// Names are unique within one component: a later entry with a name already taken is ignored
// (reported when the data loads), and a name given twice in one PlayNamed call plays once
// (reported when played).
//
// The entry lists are fixed once the component is loaded: the callbacks of running tweens refer
// to the entries' callback lists, and do nothing once the component is gone.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/data/callback_list.h"
#include "engine/data/reflection.h"
#include "engine/tweening/tween_handle.h"
#include "game/tween/tween.h"

namespace Tolvane::Tween {

using engine::tween::SequenceHandle;

enum class PlayOptions : int32_t {
    DontPlay = 0,
    PlayOnEnabled = 1,
    PlayOnAwake = 2,
    PlayOnStart = 3,
};

enum class KillOptions : int32_t {
    Default = 0,
    KillDontComplete = 1,
    KillComplete = 2,
    CompleteWithoutCallbacks = 3,
    CompleteWithCallbacks = 4,
};

// Kind of one step of a sequence.
enum class TweenType : int32_t {
    Append = 0,
    Join = 1,
    Insert = 2,
    AppendCallback = 3,
    InsertCallback = 4,
};

// Loop counts as level data gives them: 0 plays once, anything below -1 loops forever like -1.
int LoopCountOf(int loopCount);

class DOTweener;

// One named entry of a DOTweener.
class DOer {
public:
    static void Reflect(engine::TypeBuilder<DOer>& t);
    virtual ~DOer() = default;

    std::string Name = "NewTween";
    engine::CallbackList OnStart;
    engine::CallbackList OnComplete;
    ::Tolvane::Tween::PlayOptions PlayOptions = PlayOptions::DontPlay;
    ::Tolvane::Tween::KillOptions KillOptions = KillOptions::Default;

    // Builds and starts the entry's tween. Only its DOTweener calls it.
    virtual TweenHandle GetTween() = 0;

protected:
    DOer() = default;
    DOer(const DOer&) = default;
    DOer& operator=(const DOer&) = default;

    // Start and completion callbacks of the entry. They do nothing once the owner is gone.
    void AttachCallbacks(TweenHandle& handle) const;
    DOTweener& owner() const;
    // "DOTweener on object 'X', entry 'Name'" for error messages.
    std::string Where() const;

private:
    friend class DOTweener;
    engine::Handle<DOTweener> owner_;
    bool duplicate_ = false;  // a name an earlier entry of the component already has
};

class TweenDOer : public DOer {
public:
    static void Reflect(engine::TypeBuilder<TweenDOer>& t);
    TweenHandle GetTween() override;

    engine::Ref<engine::Component> Target;
    engine::Ref<::Tolvane::Tween::Tween> Tween;
};

// One step of a sequence.
class SequenceTweenData {
public:
    static void Reflect(engine::TypeBuilder<SequenceTweenData>& t);

    engine::Ref<engine::Component> Target;
    engine::Ref<::Tolvane::Tween::Tween> Tween;  // not used by callback steps
    ::Tolvane::Tween::TweenType TweenType = TweenType::Append;
    float InsertTime = 0;           // for Insert and InsertCallback
    engine::CallbackList Callback;  // for AppendCallback and InsertCallback

    bool IsTweenStep() const {
        return TweenType == TweenType::Append || TweenType == TweenType::Join ||
               TweenType == TweenType::Insert;
    }
};

class SequenceDOer : public DOer {
public:
    static void Reflect(engine::TypeBuilder<SequenceDOer>& t);
    TweenHandle GetTween() override;

    float Delay = 0;
    EaseCurve Ease = EaseCurve::Unset;  // over the whole timeline; Unset plays it linearly
    int32_t LoopCount = 0;
    LoopMode LoopType = LoopMode::Restart;
    std::vector<SequenceTweenData> Tweens;
};

class DOTweener : public engine::Behaviour {
public:
    static void Reflect(engine::TypeBuilder<DOTweener>& t);

    std::vector<TweenDOer> TweenDOers;
    std::vector<SequenceDOer> SequenceDOers;

    void OnLoaded() override;
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
    bool MayMoveTransforms() const override { return true; }  // its tweens move their targets

    // Restarts every entry, whatever its PlayOptions.
    void PlayAll();
    // (Re)starts the entries with these names; unknown names are skipped quietly.
    void PlayNamed(const std::vector<std::string>& tweenNames);
    void KillAll(bool complete);
    void KillNamed(bool complete, const std::vector<std::string>& tweenNames);
    void CompleteAll(bool withCallbacks);
    void CompleteNamed(bool withCallbacks, const std::vector<std::string>& tweenNames);

    // One-name forms for callback lists in level data, which pass at most one argument.
    void PlayOne(const std::string& tweenName) { PlayNamed({tweenName}); }
    void KillOne(const std::string& tweenName) { KillNamed(false, {tweenName}); }
    void CompleteOne(const std::string& tweenName) { CompleteNamed(false, {tweenName}); }

    // The tween registered under `name`, or an empty handle.
    TweenHandle PlayedTween(const std::string& name) const;
    bool IsRegistered(const std::string& name) const;
    size_t RegisteredCount() const { return playedTweens.size(); }

private:
    using Registry = std::vector<std::pair<std::string, TweenHandle>>;

    // Reports later entries that reuse a name; they never play.
    void MarkDuplicates();
    void PlayByOption(::Tolvane::Tween::PlayOptions option);
    void Build(DOer& entry);
    bool Unregister(const std::string& name, TweenHandle& handle);
    void KillEntry(const DOer& entry);

    // Entry name to its running tween, in the order they were registered.
    Registry playedTweens;
    bool duplicatesMarked_ = false;
};

}  // namespace Tolvane::Tween
