/*
 * Turns chained calls on a handle into changes to a pooled tween record. Each operation looks the
 * record up afresh through Record() and does nothing when that gives null, yet setters still
 * return the handle, so chains go on. Simple options are written into the record, snapping and
 * from-values go to its driver, and completing, killing and adding tweens or callbacks go to the
 * manager.
 */
#include "engine/tweening/tween_handle.h"

#include <algorithm>

#include "engine/tweening/tween_manager.h"

namespace engine::tween {

TweenManager* TweenHandle::Manager() const {
    detail::ManagerAnchor* anchor = manager_.get();
    return anchor ? &anchor->manager : nullptr;
}

// Killing a record raises its generation, so an old handle finds nothing here even after its index
// has been given to a new tween.
detail::TweenRecord* TweenHandle::Record() const {
    TweenManager* m = Manager();
    return m ? m->Find(index_, generation_) : nullptr;
}

bool TweenHandle::IsActive() const {
    return Record() != nullptr;
}

bool TweenHandle::IsSequence() const {
    auto* r = Record();
    return r && r->isSequence();
}

bool TweenHandle::IsNested() const {
    auto* r = Record();
    return r && r->parent != detail::kNoRecord;
}

TweenHandle& TweenHandle::SetEase(EaseCurve curve) {
    return SetEase(curve, EaseParams{});
}

TweenHandle& TweenHandle::SetEase(EaseCurve curve, const EaseParams& params) {
    if (auto* r = Record()) {
        // Unset is resolved now, so a later change of the manager's default curve leaves this
        // tween alone.
        if (curve == EaseCurve::Unset)
            curve = r->isSequence() ? EaseCurve::Linear : Manager()->defaultEase();
        r->ease = curve;
        r->easeParams = params;
    }
    return *this;
}

TweenHandle& TweenHandle::SetLoops(int count, LoopMode mode) {
    if (auto* r = Record()) {
        if (count == 0) count = 1;
        if (count < -1) count = -1;
        // A step needs a finite span on its sequence's timeline: -5 becomes -1 for a top-level
        // tween but 1 for a nested one.
        if (count < 0 && r->parent != detail::kNoRecord) count = 1;
        r->loops = count;
        r->loopMode = mode;
    }
    return *this;
}

TweenHandle& TweenHandle::SetDelay(float seconds) {
    if (auto* r = Record()) {
        r->delay = std::max(0.0f, seconds);
        // The wait begins again in full: 0.5 s into a 2 s delay, SetDelay(1) leaves 1 s to go.
        if (!r->started) r->delayLeft = r->delay;
    }
    return *this;
}

TweenHandle& TweenHandle::SetSnap(bool snap) {
    if (auto* r = Record()) {
        if (r->isSequence()) throw InvalidOperationError("a sequence has no values to snap");
        r->driver->SetSnap(snap);
    }
    return *this;
}

TweenHandle& TweenHandle::From() {
    if (auto* r = Record()) {
        if (r->isSequence()) throw InvalidOperationError("a sequence cannot be a from-tween");
        r->driver->MakeFrom();
    }
    return *this;
}

TweenHandle& TweenHandle::SetFromValue(const TweenValue& start) {
    if (auto* r = Record()) {
        if (r->isSequence()) throw InvalidOperationError("a sequence cannot be a from-tween");
        r->driver->MakeFrom(start);
    }
    return *this;
}

TweenHandle& TweenHandle::From(float start) {
    return SetFromValue(start);
}
TweenHandle& TweenHandle::From(Vector2 start) {
    return SetFromValue(start);
}
TweenHandle& TweenHandle::From(Vector3 start) {
    return SetFromValue(start);
}
TweenHandle& TweenHandle::From(Quaternion start) {
    return SetFromValue(start);
}
TweenHandle& TweenHandle::From(Color start) {
    return SetFromValue(start);
}

TweenHandle& TweenHandle::OnStart(std::function<void()> callback) {
    if (auto* r = Record()) r->onStart = std::move(callback);
    return *this;
}

TweenHandle& TweenHandle::OnComplete(std::function<void()> callback) {
    if (auto* r = Record()) r->onComplete = std::move(callback);
    return *this;
}

TweenHandle& TweenHandle::LinkTo(const Object& target) {
    // A record holds one target, so this replaces the one it was created with.
    if (auto* r = Record()) r->target = target.id();
    return *this;
}

void TweenHandle::Kill(bool complete) {
    auto* r = Record();
    if (!r || r->parent != detail::kNoRecord) return;
    if (complete) Manager()->CompleteRecord(*r, false);
    // Looked up again because completing already kills the record; only one that loops forever is
    // still found here.
    if ((r = Record())) Manager()->KillRecord(*r);
}

void TweenHandle::Complete(bool withCallbacks) {
    if (auto* r = Record()) Manager()->CompleteRecord(*r, withCallbacks);
}

// ---- Sequences ----

SequenceHandle& SequenceHandle::Append(const TweenHandle& tween) {
    if (auto* s = Record()) Manager()->AddTweenStep(index_, tween, s->duration);
    return *this;
}

SequenceHandle& SequenceHandle::Join(const TweenHandle& tween) {
    // Follows the order of calls, not of time: after Insert(1, a) on a 4 s timeline, a tween
    // joined next starts at 1.
    if (auto* s = Record()) Manager()->AddTweenStep(index_, tween, s->lastStepStart);
    return *this;
}

SequenceHandle& SequenceHandle::Insert(float time, const TweenHandle& tween) {
    if (Record()) Manager()->AddTweenStep(index_, tween, time);
    return *this;
}

SequenceHandle& SequenceHandle::AppendCallback(std::function<void()> callback) {
    if (auto* s = Record())
        Manager()->AddStep(*s, s->duration, detail::kNoRecord, std::move(callback));
    return *this;
}

SequenceHandle& SequenceHandle::InsertCallback(float time, std::function<void()> callback) {
    if (auto* s = Record()) Manager()->AddStep(*s, time, detail::kNoRecord, std::move(callback));
    return *this;
}

SequenceHandle& SequenceHandle::AppendInterval(float seconds) {
    if (auto* s = Record()) {
        if (s->started)
            throw InvalidOperationError("steps can only be added before a sequence starts");
        // No step is added, so lastStepStart stays: Append lands after the gap, while Join still
        // lines up with the step before it.
        s->duration += std::max(0.0f, seconds);
    }
    return *this;
}

}  // namespace engine::tween
