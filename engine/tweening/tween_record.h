#pragma once

// Storage of one tween or sequence inside the manager's pool. Records are reused: a record's
// generation changes whenever it dies, which is what makes old handles read as dead.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "engine/core/object.h"
#include "engine/tweening/ease.h"
#include "engine/tweening/loop_mode.h"
#include "engine/tweening/tween_driver.h"

namespace engine::tween::detail {

inline constexpr uint32_t kNoRecord = std::numeric_limits<uint32_t>::max();

// One step of a sequence's timeline: a nested tween or sequence, or a callback.
struct SequenceItem {
    float start = 0;
    uint32_t child = kNoRecord;  // kNoRecord: a callback step
    std::function<void()> callback;
    bool fired = false;  // this loop
};

struct TweenRecord {
    // Drivers up to this size live inside the record, so making a tween does not allocate.
    static constexpr size_t kInlineDriverBytes = 160;

    TweenRecord() = default;
    TweenRecord(const TweenRecord&) = delete;
    TweenRecord& operator=(const TweenRecord&) = delete;
    ~TweenRecord() { DestroyDriver(); }

    template <class Driver, class... Args>
    Driver& EmplaceDriver(Args&&... args) {
        DestroyDriver();
        if constexpr (sizeof(Driver) <= kInlineDriverBytes &&
                      alignof(Driver) <= alignof(std::max_align_t)) {
            auto* d = new (driverStorage) Driver(std::forward<Args>(args)...);
            driver = d;
            driverInline = true;
            return *d;
        } else {
            auto* d = new Driver(std::forward<Args>(args)...);
            driver = d;
            driverInline = false;
            return *d;
        }
    }
    void DestroyDriver() {
        if (!driver) return;
        if (driverInline) {
            driver->~TweenDriver();
        } else {
            delete driver;
        }
        driver = nullptr;
    }

    bool isSequence() const { return sequence; }
    bool loopsForever() const { return loops < 0; }
    // Length of the whole play after the delay (infinite when looping forever).
    double playLength() const {
        return loops < 0 ? std::numeric_limits<double>::infinity()
                         : static_cast<double>(duration) * loops;
    }

    uint32_t self = 0;  // own index in the pool
    uint32_t generation = 1;
    bool inUse = false;  // taken from the pool and not yet given back
    bool alive = false;  // playing or waiting; false once finished or killed
    uint32_t parent = kNoRecord;
    bool sequence = false;

    // Settings.
    float duration = 0;
    float delay = 0;
    int loops = 1;  // -1: forever
    LoopMode loopMode = LoopMode::Restart;
    EaseCurve ease = EaseCurve::OutQuad;
    EaseParams easeParams;
    ObjectId target;  // killed quietly once this object is gone

    // Progress.
    bool started = false;  // delay over, start values read
    // Inside a sequence, where the callbacks of a step fire each time the timeline passes its
    // start or end going forward: whether they did since the timeline last went back past it.
    bool startFired = false;
    bool completeFired = false;
    float delayLeft = 0;
    double elapsed = 0;  // since the delay ended

    // Single tween.
    TweenDriver* driver = nullptr;
    bool driverInline = false;
    alignas(std::max_align_t) std::byte driverStorage[kInlineDriverBytes];

    // Rarely touched; kept behind the fields every frame reads.
    std::function<void()> onStart;
    std::function<void()> onComplete;

    // Sequence: timeline sorted by start time, and where the last render left it.
    std::vector<SequenceItem> items;
    float lastStepStart = 0;
    bool entered = false;
    int prevLoop = 0;
    float prevTime = 0;
};

}  // namespace engine::tween::detail
