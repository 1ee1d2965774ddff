#pragma once

// Owns every running routine of a world and resumes them at their places in the frame.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/routine.h"

namespace engine {

class Component;
struct Time;

class RoutineScheduler {
public:
    explicit RoutineScheduler(const Time& time);
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    // Takes the routine, runs it to its first wait and returns its handle (empty if it already
    // finished).
    RoutineHandle Start(Component& owner, Routine routine);
    void Stop(RoutineHandle handle);
    void StopAll(Component& owner);
    bool IsRunning(RoutineHandle handle) const;

    // Frame places.
    void ResumeTimedAndNextFrame();
    void ResumeEndOfFrame();

    size_t RunningCount() const { return running_; }

    // Receives an exception that escaped a routine step, with the owning component.
    std::function<void(const Component*, const char* message)> onFailure;

    // Called from a routine's awaiter.
    void Suspend(uint32_t slot, RoutineWait kind, double seconds);

private:
    struct Slot {
        Routine::Handle handle;
        Component* owner = nullptr;
        uint32_t generation = 1;
        uint64_t waitFrame = 0;  // frame in which the current wait began
        RoutineWait wait = RoutineWait::None;
        bool resuming = false;
        bool stopRequested = false;
    };
    struct Waiter {
        uint32_t slot;
        uint32_t generation;
    };
    struct TimedWaiter {
        double wakeAt;
        uint64_t sequence;  // keeps equal wake times in start order
        Waiter waiter;
    };
    static bool Later(const TimedWaiter& a, const TimedWaiter& b) {
        return a.wakeAt != b.wakeAt ? a.wakeAt > b.wakeAt : a.sequence > b.sequence;
    }

    void Resume(Waiter w);
    void AfterStep(uint32_t slot);
    void Release(uint32_t slot);
    bool Valid(Waiter w) const {
        return w.slot < slots_.size() && slots_[w.slot].generation == w.generation &&
               slots_[w.slot].handle;
    }

    const Time& time_;
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
    std::vector<TimedWaiter> timed_;  // min-heap on wakeAt
    std::vector<TimedWaiter> deferredTimed_;
    std::vector<Waiter> nextFrame_, nextFrameSwap_;
    std::vector<Waiter> endOfFrame_, endOfFrameSwap_;
    uint64_t sequence_ = 0;
    size_t running_ = 0;
};

}  // namespace engine
