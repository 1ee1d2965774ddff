#pragma once

// The world's tween service: owns every tween and sequence, and advances them once a frame at
// the tween place of the frame, on the game clock (scaled frame time).
//
// Tweens start on their own: a tween made during a frame waits for its delay from the next tween
// update on. Finished and killed tweens give their storage back to a pool, so a steady set of
// running tweens advances without allocating.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/world.h"
#include "engine/tweening/ease.h"
#include "engine/tweening/tween_handle.h"
#include "engine/tweening/tween_record.h"
#include "engine/tweening/value_driver.h"

namespace engine::tween {

class TweenManager : public WorldService {
public:
    explicit TweenManager(World& world);
    ~TweenManager() override;

    void OnPhase(FramePhase phase) override;
    // Advances every tween by `deltaTime` seconds. The frame calls it; tools may too.
    void Advance(float deltaTime);

    // Curve given to new tweens (and to SetEase(Unset)). OutQuad unless set.
    EaseCurve defaultEase() const { return defaultEase_; }
    void SetDefaultEase(EaseCurve curve);

    // Tweens of a value read through `getter` and written through `setter`, from its value when
    // the tween starts to `end`.
    TweenHandle To(std::function<float()> getter, std::function<void(float)> setter, float end,
                   float duration);
    TweenHandle To(std::function<Vector2()> getter, std::function<void(Vector2)> setter,
                   Vector2 end, float duration);
    TweenHandle To(std::function<Vector3()> getter, std::function<void(Vector3)> setter,
                   Vector3 end, float duration);
    // Turns along the shorter way.
    TweenHandle To(std::function<Quaternion()> getter, std::function<void(Quaternion)> setter,
                   Quaternion end, float duration);
    TweenHandle To(std::function<Color()> getter, std::function<void(Color)> setter, Color end,
                   float duration);

    SequenceHandle Sequence();

    // Makes a tween around a driver built in place. `target`, when set, links the tween to it.
    template <class Driver, class... Args>
    TweenHandle Create(float duration, ObjectId target, Args&&... args) {
        uint32_t index = NewRecord(duration, target, false);
        RecordAt(index).template EmplaceDriver<Driver>(std::forward<Args>(args)...);
        return HandleOf(index);
    }

private:
    friend class TweenHandle;
    friend class SequenceHandle;
    using Record = detail::TweenRecord;

    static constexpr uint32_t kChunkShift = 10;
    static constexpr uint32_t kChunkSize = 1u << kChunkShift;

    Record& RecordAt(uint32_t index) {
        return chunks_[index >> kChunkShift][index & (kChunkSize - 1)];
    }
    Record* Find(uint32_t index, uint32_t generation);
    TweenHandle HandleOf(uint32_t index) {
        return TweenHandle(*anchor_, index, RecordAt(index).generation);
    }
    uint32_t NewRecord(float duration, ObjectId target, bool sequence);

    // Playing.
    void AdvanceTop(Record& r, float deltaTime);
    void StartRecord(Record& r, bool callbacks);
    void Goto(Record& r, double elapsed, bool callbacks, int increments);
    void RenderSequence(Record& r, int loop, float time, bool callbacks, int increments);
    void AdvanceItems(Record& r, float time, bool callbacks, int increments);
    void StepItems(Record& r, float time, bool callbacks, int increments);
    void RenderChild(Record& child, float localTime, bool callbacks, int increments);
    void Rewind(Record& r, int increments);
    void RewindChild(Record& child, int increments);
    void Fire(const std::function<void()>& callback);
    void RecomputeLength(Record& sequence);
    float ChildSpan(const Record& child) const;

    // Control.
    void CompleteRecord(Record& r, bool withCallbacks);
    void KillRecord(Record& r);
    void Release(Record& r);
    void Compact();

    // Sequence building.
    void AddStep(Record& sequence, float time, uint32_t child, std::function<void()> callback);
    void AddTweenStep(uint32_t sequence, const TweenHandle& tween, float time);

    EaseCurve defaultEase_ = EaseCurve::OutQuad;
    std::unique_ptr<detail::ManagerAnchor> anchor_;
    std::vector<std::unique_ptr<Record[]>> chunks_;
    uint32_t recordCount_ = 0;       // records ever made (all chunks up to here are in use)
    std::vector<uint32_t> free_;     // records given back, reused first
    std::vector<uint32_t> playing_;  // records the manager drives, in order of creation
    bool listDirty_ = false;         // playing_ holds dead or nested records
    bool completing_ = false;        // a completion with callbacks plays every loop it jumps
};

}  // namespace engine::tween
