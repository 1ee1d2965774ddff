#pragma once

// Handles to running tweens and sequences. A handle is a weak reference: once its tween has
// finished or was killed (or its manager is gone) every operation on it does nothing, so a handle
// can be kept around and used at any time.

#include <cstdint>
#include <functional>

#include "engine/core/object.h"
#include "engine/tweening/ease.h"
#include "engine/tweening/loop_mode.h"
#include "engine/tweening/tween_driver.h"

namespace engine::tween {

class TweenManager;
namespace detail {
struct TweenRecord;
// Gives handles a weak reference to their manager through the engine's object table.
class ManagerAnchor : public Object {
public:
    explicit ManagerAnchor(TweenManager& manager) : manager(manager) {}
    TweenManager& manager;
};
}  // namespace detail

class TweenHandle {
public:
    TweenHandle() = default;

    // True while the tween waits in its delay or plays; false once it finished or was killed.
    bool IsActive() const;
    bool IsSequence() const;
    // True when the tween is driven by a sequence rather than by the manager.
    bool IsNested() const;

    // Options. Set them right after creating the tween; they are read when it starts.
    // Unset picks the manager's default curve for a tween and Linear for a sequence.
    TweenHandle& SetEase(EaseCurve curve);
    TweenHandle& SetEase(EaseCurve curve, const EaseParams& params);
    // count: number of plays, -1 forever (0 plays once). Inside a sequence forever means once.
    TweenHandle& SetLoops(int count, LoopMode mode = LoopMode::Restart);
    TweenHandle& SetDelay(float seconds);
    TweenHandle& SetSnap(bool snap);
    // The target jumps to the end value at once and the tween animates back to where it was.
    TweenHandle& From();
    // The target jumps to `start` at once and the tween animates from it to the end value.
    TweenHandle& From(float start);
    TweenHandle& From(Vector2 start);
    TweenHandle& From(Vector3 start);  // Euler degrees for rotation tweens
    TweenHandle& From(Quaternion start);
    TweenHandle& From(Color start);
    TweenHandle& OnStart(std::function<void()> callback);
    TweenHandle& OnComplete(std::function<void()> callback);
    // Kills the tween quietly (no callbacks) once `target` is destroyed.
    TweenHandle& LinkTo(const Object& target);

    // Control. Only tweens the manager drives respond; a tween inside a sequence follows it.
    // Kill: stops where it is, without callbacks. With complete, it is first completed (no
    // effect on a tween that loops forever), which fires its completion callback; a sequence
    // skips the callbacks inside it, as Complete(false) does.
    void Kill(bool complete = false);
    // Sends the tween to the end of its last loop and fires its completion callback. For a
    // sequence, withCallbacks decides whether the callbacks it jumps over fire. Nothing happens
    // to a tween that loops forever.
    void Complete(bool withCallbacks = false);

    bool operator==(const TweenHandle&) const = default;

protected:
    friend class TweenManager;
    TweenHandle(detail::ManagerAnchor& anchor, uint32_t index, uint32_t generation)
        : manager_(&anchor), index_(index), generation_(generation) {}
    TweenManager* Manager() const;
    detail::TweenRecord* Record() const;
    TweenHandle& SetFromValue(const TweenValue& start);

    Handle<detail::ManagerAnchor> manager_;
    uint32_t index_ = 0;
    uint32_t generation_ = 0;
};

// A timeline of tweens and callbacks. Tweens added to it stop playing on their own and are
// driven by the sequence, which reads their start values when it reaches them. Steps can be
// added until the sequence starts (the next frame). A step's own delay and loops take their
// place on the timeline; looping forever counts as one play there. Each time the timeline passes
// a step's start or end going forward, the step's start or completion callback fires.
class SequenceHandle : public TweenHandle {
public:
    SequenceHandle() = default;

    // At the current end of the timeline.
    SequenceHandle& Append(const TweenHandle& tween);
    // At the start time of the step added just before.
    SequenceHandle& Join(const TweenHandle& tween);
    // At `time` seconds from the start of the timeline.
    SequenceHandle& Insert(float time, const TweenHandle& tween);
    SequenceHandle& AppendCallback(std::function<void()> callback);
    SequenceHandle& InsertCallback(float time, std::function<void()> callback);
    // Leaves `seconds` of nothing at the end of the timeline.
    SequenceHandle& AppendInterval(float seconds);

private:
    friend class TweenManager;
    using TweenHandle::TweenHandle;
};

}  // namespace engine::tween
