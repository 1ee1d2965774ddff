#include "engine/tweening/tween_manager.h"

#include <algorithm>
#include <cmath>

namespace engine::tween {

namespace {
// Sequence time before its first step: callbacks at time 0 fire on entry.
constexpr float kBeforeStart = -1.0f;
}  // namespace

TweenManager::TweenManager(World& world)
    : WorldService(world), anchor_(std::make_unique<detail::ManagerAnchor>(*this)) {
    world.SubscribePhase(FramePhase::Tweens, PhaseSlot::Tweens, *this);
}

TweenManager::~TweenManager() = default;

void TweenManager::OnPhase(FramePhase phase) {
    if (phase == FramePhase::Tweens) Advance(world().time().deltaTime);
}

void TweenManager::SetDefaultEase(EaseCurve curve) {
    defaultEase_ = curve == EaseCurve::Unset ? EaseCurve::OutQuad : curve;
}

// ---- Creation ----

uint32_t TweenManager::NewRecord(float duration, ObjectId target, bool sequence) {
    uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = recordCount_++;
        if ((index >> kChunkShift) >= chunks_.size())
            chunks_.push_back(std::make_unique<Record[]>(kChunkSize));
    }
    Record& r = RecordAt(index);
    r.self = index;
    r.inUse = true;
    r.alive = true;
    r.parent = detail::kNoRecord;
    r.sequence = sequence;
    r.duration = std::max(0.0f, duration);
    r.delay = 0;
    r.loops = 1;
    r.loopMode = LoopMode::Restart;
    r.ease = sequence ? EaseCurve::Linear : defaultEase_;
    r.easeParams = {};
    r.target = target;
    r.started = false;
    r.startFired = false;
    r.completeFired = false;
    r.delayLeft = 0;
    r.elapsed = 0;
    r.lastStepStart = 0;
    r.entered = false;
    r.prevLoop = 0;
    r.prevTime = kBeforeStart;
    playing_.push_back(index);
    return index;
}

TweenHandle TweenManager::To(std::function<float()> getter, std::function<void(float)> setter,
                             float end, float duration) {
    return Create<ValueDriver<FunctionAccessor<float>>>(
        duration, {}, FunctionAccessor<float>{std::move(getter), std::move(setter)}, end);
}
TweenHandle TweenManager::To(std::function<Vector2()> getter, std::function<void(Vector2)> setter,
                             Vector2 end, float duration) {
    return Create<ValueDriver<FunctionAccessor<Vector2>>>(
        duration, {}, FunctionAccessor<Vector2>{std::move(getter), std::move(setter)}, end);
}
TweenHandle TweenManager::To(std::function<Vector3()> getter, std::function<void(Vector3)> setter,
                             Vector3 end, float duration) {
    return Create<ValueDriver<FunctionAccessor<Vector3>>>(
        duration, {}, FunctionAccessor<Vector3>{std::move(getter), std::move(setter)}, end);
}
TweenHandle TweenManager::To(std::function<Quaternion()> getter,
                             std::function<void(Quaternion)> setter, Quaternion end,
                             float duration) {
    return Create<ValueDriver<FunctionAccessor<Quaternion>>>(
        duration, {}, FunctionAccessor<Quaternion>{std::move(getter), std::move(setter)}, end);
}
TweenHandle TweenManager::To(std::function<Color()> getter, std::function<void(Color)> setter,
                             Color end, float duration) {
    return Create<ValueDriver<FunctionAccessor<Color>>>(
        duration, {}, FunctionAccessor<Color>{std::move(getter), std::move(setter)}, end);
}

SequenceHandle TweenManager::Sequence() {
    uint32_t index = NewRecord(0, {}, true);
    return SequenceHandle(*anchor_, index, RecordAt(index).generation);
}

TweenManager::Record* TweenManager::Find(uint32_t index, uint32_t generation) {
    if (index >= recordCount_) return nullptr;
    Record& r = RecordAt(index);
    return r.inUse && r.alive && r.generation == generation ? &r : nullptr;
}

// ---- The frame ----

namespace {

constexpr size_t kPrefetchAhead = 6;

// Writes a single tween's value (not a sequence's) for time `u` within loop `loop`, before a yoyo
// turns the loop round.
inline void ApplySingle(detail::TweenRecord& r, int loop, float u, int increments) {
    if (r.loopMode == LoopMode::Yoyo && loop % 2 == 1) u = 1.0f - u;
    const int inc = increments + (r.loopMode == LoopMode::Incremental ? loop : 0);
    r.driver->Apply(Evaluate(r.ease, u, r.easeParams), inc);
}

// Loop and time within it for a play still under way (elapsed below the whole play length).
inline void LoopAt(const detail::TweenRecord& r, double elapsed, int& loop, float& u) {
    const double loops = std::floor(elapsed / r.duration);
    loop = static_cast<int>(loops);
    u = static_cast<float>((elapsed - loops * r.duration) / r.duration);
}

}  // namespace

void TweenManager::Advance(float deltaTime) {
    // Tweens made by callbacks during this pass join the list behind `count` and start next time.
    const size_t count = playing_.size();
    for (size_t i = 0; i < count; ++i) {
        // A frame reads the first lines of every playing record: ask for them a few ahead.
        if (i + kPrefetchAhead < count) {
            const char* ahead =
                reinterpret_cast<const char*>(&RecordAt(playing_[i + kPrefetchAhead]));
            for (int line = 0; line < 3; ++line) __builtin_prefetch(ahead + line * 64);
        }
        Record& r = RecordAt(playing_[i]);
        if (!r.alive || r.parent != detail::kNoRecord) continue;
        if (r.target && !ObjectTable::Find(r.target)) {
            KillRecord(r);
            continue;
        }
        // The common case, a single tween playing on and not finishing in this frame, without
        // the general path's checks for delays, ends and sequences.
        if (r.started && !r.isSequence() && r.duration > 0.0f) {
            const double next = r.elapsed + deltaTime;
            if (next < r.playLength()) {
                r.elapsed = next;
                int loop;
                float u;
                LoopAt(r, next, loop, u);
                ApplySingle(r, loop, u, 0);
                continue;
            }
        }
        AdvanceTop(r, deltaTime);
    }
    Compact();
}

void TweenManager::AdvanceTop(Record& r, float deltaTime) {
    double step = deltaTime;
    if (!r.started) {
        r.delayLeft -= deltaTime;
        if (r.delayLeft > 0.0f) return;
        step = -static_cast<double>(r.delayLeft);  // what is left of the frame after the delay
        r.delayLeft = 0;
        StartRecord(r, true);
        if (!r.alive) return;
    }
    r.elapsed += step;
    const bool done = r.elapsed >= r.playLength();
    if (done) r.elapsed = r.playLength();
    Goto(r, r.elapsed, true, 0);
    if (!r.alive || !done) return;
    KillRecord(r);
    Fire(r.onComplete);
}

void TweenManager::StartRecord(Record& r, bool callbacks) {
    r.started = true;
    if (r.isSequence()) {
        RecomputeLength(r);
    } else {
        r.driver->Capture();
    }
    if (callbacks) Fire(r.onStart);
}

void TweenManager::Goto(Record& r, double elapsed, bool callbacks, int increments) {
    int loop;
    float u;
    const int lastLoop = std::max(0, r.loops - 1);
    if (r.duration <= 0.0f) {
        loop = lastLoop;
        u = 1.0f;
    } else if (!r.loopsForever() && elapsed >= r.playLength()) {
        loop = lastLoop;
        u = 1.0f;
    } else {
        LoopAt(r, elapsed, loop, u);
    }
    if (!r.isSequence()) return ApplySingle(r, loop, u, increments);
    if (r.loopMode == LoopMode::Yoyo && loop % 2 == 1) u = 1.0f - u;
    const float progress = Evaluate(r.ease, u, r.easeParams);
    RenderSequence(r, loop, progress * r.duration, callbacks, increments);
}

void TweenManager::RenderSequence(Record& r, int loop, float time, bool callbacks, int increments) {
    auto incrementsOf = [&](int l) {
        return increments + (r.loopMode == LoopMode::Incremental ? l : 0);
    };
    auto clearFired = [&] {
        for (auto& item : r.items) item.fired = false;
    };
    if (!r.entered) {
        r.entered = true;
        r.prevLoop = loop;
        r.prevTime = kBeforeStart;
        clearFired();
    } else if (loop != r.prevLoop) {
        // Finish the loop we were in, then enter the new one. Loops that a long frame skips
        // entirely are not played.
        const bool wasBackwards = r.loopMode == LoopMode::Yoyo && r.prevLoop % 2 == 1;
        AdvanceItems(r, wasBackwards ? 0.0f : r.duration, callbacks, incrementsOf(r.prevLoop));
        if (!r.alive) return;
        auto enterLoop = [&](int l) {
            clearFired();
            if (r.loopMode != LoopMode::Yoyo) {
                Rewind(r, incrementsOf(l));
                r.prevTime = kBeforeStart;
            }
        };
        // A completion with callbacks plays the loops it jumps over, so their callbacks fire.
        if (completing_ && callbacks) {
            for (int l = r.prevLoop + 1; l < loop; ++l) {
                enterLoop(l);
                const bool backwards = r.loopMode == LoopMode::Yoyo && l % 2 == 1;
                AdvanceItems(r, backwards ? 0.0f : r.duration, callbacks, incrementsOf(l));
                if (!r.alive) return;
            }
        }
        enterLoop(loop);
    }
    r.prevLoop = loop;
    AdvanceItems(r, time, callbacks, incrementsOf(loop));
}

void TweenManager::AdvanceItems(Record& r, float time, bool callbacks, int increments) {
    // Stops at every step start, step end and callback between the last time and `time`, so that
    // a long frame or a jump to the end fires callbacks in timeline order.
    for (;;) {
        const float prev = r.prevTime;
        const bool forward = time >= prev;
        float next = time;
        auto consider = [&](float t) {
            if (forward ? (t > prev && t < next) : (t < prev && t > next)) next = t;
        };
        for (const auto& item : r.items) {
            if (item.child == detail::kNoRecord) {
                if (!item.fired) consider(item.start);
            } else {
                consider(item.start);
                consider(item.start + ChildSpan(RecordAt(item.child)));
            }
        }
        StepItems(r, next, callbacks, increments);
        if (!r.alive || next == time) return;
    }
}

void TweenManager::StepItems(Record& r, float time, bool callbacks, int increments) {
    const bool forward = time >= r.prevTime;
    const float prev = r.prevTime;
    r.prevTime = time;
    const size_t n = r.items.size();
    for (size_t k = 0; k < n; ++k) {
        detail::SequenceItem& item = r.items[forward ? k : n - 1 - k];
        if (item.child == detail::kNoRecord) {
            const bool crossed = forward ? (prev < item.start && item.start <= time)
                                         : (time <= item.start && item.start < prev);
            if (!crossed || item.fired) continue;
            item.fired = true;
            if (callbacks) {
                Fire(item.callback);
                if (!r.alive) return;
            }
        } else {
            // Only steps whose span meets the stretch of timeline just passed change; touching
            // the others would put a finished step back over the ones after it.
            Record& c = RecordAt(item.child);
            const float lo = std::min(prev, time), hi = std::max(prev, time);
            if (item.start > hi || item.start + ChildSpan(c) < lo) continue;
            RenderChild(c, time - item.start, callbacks, increments);
            if (!r.alive) return;
        }
    }
}

void TweenManager::RenderChild(Record& c, float localTime, bool callbacks, int increments) {
    if (c.target && !ObjectTable::Find(c.target)) return;  // its object is gone: skip quietly
    // A sequence looping incrementally moves a child on by the child's whole play per loop.
    const int inc = increments * (c.loopMode == LoopMode::Incremental ? c.loops : 1);
    const double e = static_cast<double>(localTime) - c.delay;
    if (e < 0.0) {
        if (c.started) RewindChild(c, inc);
        return;
    }
    if (!c.started) StartRecord(c, false);
    if (!c.startFired) {
        c.startFired = true;
        if (callbacks) {
            Fire(c.onStart);
            if (!c.alive) return;
        }
    }
    const double length = c.playLength();
    Goto(c, std::min(e, length), callbacks, inc);
    if (!c.alive) return;
    if (e >= length && !c.completeFired) {
        c.completeFired = true;
        if (callbacks) Fire(c.onComplete);
    }
}

// Puts every started step of a sequence back at its start, last step first, without callbacks.
void TweenManager::Rewind(Record& r, int increments) {
    for (size_t k = r.items.size(); k-- > 0;) {
        detail::SequenceItem& item = r.items[k];
        item.fired = false;
        if (item.child == detail::kNoRecord) continue;
        Record& c = RecordAt(item.child);
        if (!c.started) continue;
        const int inc = increments * (c.loopMode == LoopMode::Incremental ? c.loops : 1);
        RewindChild(c, inc);
    }
}

// A step the timeline went back past: back to its start, to play again from there.
void TweenManager::RewindChild(Record& c, int increments) {
    if (c.isSequence()) {
        Rewind(c, increments);
        c.entered = false;  // enters afresh, callbacks at its time 0 included
    } else {
        Goto(c, 0.0, false, increments);
    }
    c.startFired = false;
    c.completeFired = false;
}

void TweenManager::Fire(const std::function<void()>& callback) {
    if (callback) world().GuardCall(nullptr, "tween callback", callback);
}

float TweenManager::ChildSpan(const Record& c) const {
    return c.delay + c.duration * static_cast<float>(std::max(1, c.loops));
}

void TweenManager::RecomputeLength(Record& s) {
    // Steps may have had their options changed after they were added.
    float length = s.duration;
    for (const auto& item : s.items) {
        float end = item.start;
        if (item.child != detail::kNoRecord) {
            Record& c = RecordAt(item.child);
            if (c.isSequence()) RecomputeLength(c);
            if (c.loops < 0) c.loops = 1;
            end += ChildSpan(c);
        }
        length = std::max(length, end);
    }
    s.duration = length;
}

// ---- Control ----

void TweenManager::CompleteRecord(Record& r, bool withCallbacks) {
    if (!r.alive || r.parent != detail::kNoRecord || r.loopsForever()) return;
    if (!r.started) {
        r.delayLeft = 0;
        StartRecord(r, true);
        if (!r.alive) return;
    }
    r.elapsed = r.playLength();
    const bool outer = completing_;
    completing_ = true;
    Goto(r, r.elapsed, withCallbacks, 0);
    completing_ = outer;
    if (!r.alive) return;
    KillRecord(r);
    Fire(r.onComplete);
}

void TweenManager::KillRecord(Record& r) {
    if (!r.alive) return;
    r.alive = false;
    listDirty_ = true;
    ++r.generation;
    for (auto& item : r.items)
        if (item.child != detail::kNoRecord) KillRecord(RecordAt(item.child));
}

// Storage goes back to the pool only here, between frames' passes, so that a callback can kill
// the tween that is calling it.
void TweenManager::Release(Record& r) {
    if (!r.inUse) return;
    for (auto& item : r.items)
        if (item.child != detail::kNoRecord) Release(RecordAt(item.child));
    r.inUse = false;
    r.alive = false;
    r.DestroyDriver();
    r.items.clear();
    r.onStart = nullptr;
    r.onComplete = nullptr;
    free_.push_back(r.self);
}

void TweenManager::Compact() {
    if (!listDirty_) return;  // the common frame: nothing died or moved into a sequence
    listDirty_ = false;
    size_t kept = 0;
    for (size_t i = 0; i < playing_.size(); ++i) {
        const uint32_t index = playing_[i];
        Record& r = RecordAt(index);
        if (!r.inUse || r.parent != detail::kNoRecord) continue;  // given back, or nested
        if (!r.alive) {
            Release(r);
            continue;
        }
        playing_[kept++] = index;
    }
    playing_.resize(kept);
}

// ---- Sequences ----

void TweenManager::AddStep(Record& s, float time, uint32_t child, std::function<void()> callback) {
    if (s.started) throw InvalidOperationError("steps can only be added before a sequence starts");
    time = std::max(0.0f, time);
    auto at =
        std::upper_bound(s.items.begin(), s.items.end(), time,
                         [](float t, const detail::SequenceItem& item) { return t < item.start; });
    s.items.insert(at, detail::SequenceItem{time, child, std::move(callback), false});
    s.lastStepStart = time;
    float end = time;
    if (child != detail::kNoRecord) end += ChildSpan(RecordAt(child));
    s.duration = std::max(s.duration, end);
}

void TweenManager::AddTweenStep(uint32_t sequence, const TweenHandle& tween, float time) {
    Record& s = RecordAt(sequence);
    Record* c = tween.Record();
    if (!c) return;  // a finished or killed tween adds nothing
    if (c == &s) throw InvalidOperationError("a sequence cannot contain itself");
    if (c->parent != detail::kNoRecord)
        throw InvalidOperationError("the tween is already part of a sequence");
    for (uint32_t p = s.parent; p != detail::kNoRecord; p = RecordAt(p).parent)
        if (&RecordAt(p) == c) throw InvalidOperationError("a sequence cannot contain its parent");
    if (s.started) throw InvalidOperationError("steps can only be added before a sequence starts");
    if (tween.manager_.get() != anchor_.get())
        throw InvalidOperationError("the tween belongs to another world");
    // From now on the sequence drives it, from its own start.
    c->parent = sequence;
    listDirty_ = true;
    c->started = false;
    c->startFired = false;
    c->completeFired = false;
    c->elapsed = 0;
    c->delayLeft = 0;
    if (c->loops < 0) c->loops = 1;
    AddStep(s, time, tween.index_, nullptr);
}

}  // namespace engine::tween
