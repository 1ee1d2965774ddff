/*
 * Runs coroutines in numbered slots and parks the waiting ones in a timed heap, a next-frame list
 * or an end-of-frame list. Start takes a slot and resumes at once; an await comes back through
 * SuspendRoutine into Suspend, which files a Waiter, and AfterStep then frees the slot if the
 * routine finished or was told to stop. The two pass methods take waiters out again at their
 * places in the frame. Stopping leaves queue entries behind: their generation no longer matches
 * the slot, so the passes skip them.
 */
#include "engine/core/routine_scheduler.h"

#include <algorithm>

#include "engine/core/component.h"
#include "engine/core/time.h"

namespace engine {

namespace {
// Game-clock sums of frame times drift a little below exact values.
constexpr double kWakeTolerance = 1e-6;
}  // namespace

namespace {

// Free frames by size class (16-byte steps up to 4 KiB; larger frames use the heap directly).
// Main thread only, like the rest of the frame loop. Under AddressSanitizer frames go to the
// heap so use-after-free of a routine frame is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolFrames = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPoolFrames = false;
#else
constexpr bool kPoolFrames = true;
#endif
#else
constexpr bool kPoolFrames = true;
#endif
constexpr std::size_t kStep = 16;
constexpr std::size_t kMaxPooled = 4096;

// Rounds a size up to its class: 100 bytes gives (100 + 15) / 16 = 7, the list of 112-byte blocks.
// A size of 4096 gives index 256, hence the extra entry in the table.
std::vector<void*>& FreeFrames(std::size_t size) {
    static std::vector<std::vector<void*>> classes(kMaxPooled / kStep + 1);
    return classes[(size + kStep - 1) / kStep];
}

}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
    if (kPoolFrames && size <= kMaxPooled) {
        auto& free = FreeFrames(size);
        if (!free.empty()) {
            void* frame = free.back();
            free.pop_back();
            return frame;
        }
        // The block gets the full size of its class, so the 112 bytes made for a 100-byte frame
        // can later hold one of 110.
        return ::operator new((size + kStep - 1) / kStep * kStep);
    }
    return ::operator new(size);
}

void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept {
    if (kPoolFrames && size <= kMaxPooled) {
        auto& free = FreeFrames(size);
        // Growing the list can throw, which a noexcept delete must not let out; the frame then
        // goes back to the heap.
        try {
            free.push_back(frame);
            return;
        } catch (...) {
        }
        ::operator delete(frame);
        return;
    }
    ::operator delete(frame);
}

namespace detail {
void SuspendRoutine(Routine::promise_type& promise, RoutineWait kind, double seconds) {
    if (!promise.scheduler) throw InvalidOperationError("a routine waited before it was started");
    promise.scheduler->Suspend(promise.slot, kind, seconds);
}
}  // namespace detail

RoutineScheduler::RoutineScheduler(const Time& time) : time_(time) {
    slots_.emplace_back();  // slot 0 means "no routine"
}

RoutineScheduler::~RoutineScheduler() {
    for (Slot& s : slots_)
        if (s.handle) s.handle.destroy();
}

RoutineHandle RoutineScheduler::Start(Component& owner, Routine routine) {
    Routine::Handle h = routine.Release();
    if (!h) return {};
    uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    Slot& s = slots_[index];
    s.handle = h;
    s.owner = &owner;
    s.wait = RoutineWait::None;
    s.stopRequested = false;
    // Both must be set before the first resume: an await finds its way to Suspend through them,
    // and SuspendRoutine throws without a scheduler.
    h.promise().scheduler = this;
    h.promise().slot = index;
    owner.routines_.push_back(index);
    ++running_;
    RoutineHandle result{index, s.generation};
    Resume({index, s.generation});
    // The first step may have finished or stopped the routine, which makes the handle stale; the
    // caller then gets an empty one.
    return IsRunning(result) ? result : RoutineHandle{};
}

bool RoutineScheduler::IsRunning(RoutineHandle handle) const {
    return Valid({handle.slot, handle.generation});
}

void RoutineScheduler::Stop(RoutineHandle handle) {
    Waiter w{handle.slot, handle.generation};
    if (!Valid(w)) return;
    Slot& s = slots_[w.slot];
    if (s.resuming) {
        // A routine stopping itself: its frame is still on the stack, destroy it once it waits.
        s.stopRequested = true;
        return;
    }
    Release(w.slot);
}

void RoutineScheduler::StopAll(Component& owner) {
    // Release edits owner.routines_, so work on a copy of the few slots.
    auto slots = owner.routines_;
    for (uint32_t index : slots) Stop({index, slots_[index].generation});
}

void RoutineScheduler::Suspend(uint32_t slot, RoutineWait kind, double seconds) {
    Slot& s = slots_[slot];
    s.wait = kind;
    s.waitFrame = time_.frameCount;
    Waiter w{slot, s.generation};
    switch (kind) {
        case RoutineWait::Seconds:
            // With Later as the ordering, the heap keeps the earliest wake time in front. At game
            // time 10, a wait of 0.5 wakes at 10.5.
            timed_.push_back({time_.time + seconds, sequence_++, w});
            std::push_heap(timed_.begin(), timed_.end(), Later);
            break;
        case RoutineWait::NextFrame:
            nextFrame_.push_back(w);
            break;
        case RoutineWait::EndOfFrame:
            endOfFrame_.push_back(w);
            break;
        case RoutineWait::None:
            break;
    }
}

void RoutineScheduler::Resume(Waiter w) {
    if (!Valid(w)) return;
    Slot& s = slots_[w.slot];
    s.wait = RoutineWait::None;
    s.resuming = true;
    s.handle.resume();
    AfterStep(w.slot);
}

void RoutineScheduler::AfterStep(uint32_t slot) {
    // Looked up anew, because the step may have started other routines and grown slots_, which
    // moves the slots.
    Slot& s = slots_[slot];
    s.resuming = false;
    Routine::Handle h = s.handle;
    if (h.done()) {
        // Taken before Release, which destroys the promise holding the error and clears the slot's
        // owner.
        std::exception_ptr error = h.promise().error;
        const Component* owner = s.owner;
        Release(slot);
        if (error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                if (onFailure) onFailure(owner, e.what());
            } catch (...) {
                if (onFailure) onFailure(owner, "unknown exception");
            }
        }
    } else if (s.stopRequested) {
        // A stop asked for during the step takes effect here, now that the frame is suspended.
        Release(slot);
    }
}

void RoutineScheduler::Release(uint32_t slot) {
    Slot& s = slots_[slot];
    Routine::Handle h = s.handle;
    if (!h) return;
    s.handle = {};
    // The new generation makes old handles and queued waiters for this slot stale. On wrapping it
    // skips 0, the generation of an empty RoutineHandle.
    if (++s.generation == 0) s.generation = 1;
    if (s.owner) {
        auto& list = s.owner->routines_;
        if (auto it = std::find(list.begin(), list.end(), slot); it != list.end()) {
            *it = list.back();
            list.pop_back();
        }
    }
    s.owner = nullptr;
    s.wait = RoutineWait::None;
    s.stopRequested = false;
    free_.push_back(slot);
    --running_;
    // Destroying runs the routine's local destructors, which may stop other routines.
    h.destroy();
}

void RoutineScheduler::ResumeTimedAndNextFrame() {
    const uint64_t frame = time_.frameCount;
    // The tolerance lets a routine due at 10.0 wake when the summed clock reads 9.9999995, not a
    // frame late.
    while (!timed_.empty() && timed_.front().wakeAt <= time_.time + kWakeTolerance) {
        std::pop_heap(timed_.begin(), timed_.end(), Later);
        TimedWaiter t = timed_.back();
        timed_.pop_back();
        if (!Valid(t.waiter)) continue;
        if (slots_[t.waiter.slot].waitFrame == frame) {
            // Began waiting during this pass: wakes no sooner than the next frame.
            deferredTimed_.push_back(t);
            continue;
        }
        Resume(t.waiter);
    }
    // These go back only after the loop: a zero-second wait pushed straight back would be due
    // again at once and the loop would not end.
    for (const TimedWaiter& t : deferredTimed_) {
        timed_.push_back(t);
        std::push_heap(timed_.begin(), timed_.end(), Later);
    }
    deferredTimed_.clear();

    // Swapping first means a routine that waits again is added to nextFrame_, not to the list
    // being walked.
    nextFrameSwap_.swap(nextFrame_);
    for (const Waiter& w : nextFrameSwap_) {
        if (!Valid(w)) continue;
        // A wait begun in this frame's Update has the current frame number, so it is kept for the
        // next pass.
        if (slots_[w.slot].waitFrame == frame)
            nextFrame_.push_back(w);
        else
            Resume(w);
    }
    nextFrameSwap_.clear();
}

void RoutineScheduler::ResumeEndOfFrame() {
    // A routine that waits for the end of the frame again lands in the other list and resumes one
    // frame later.
    endOfFrameSwap_.swap(endOfFrame_);
    for (const Waiter& w : endOfFrameSwap_) Resume(w);
    endOfFrameSwap_.clear();
}

}  // namespace engine
