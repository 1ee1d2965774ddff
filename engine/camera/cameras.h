#pragma once

// Virtual cameras and the director that picks and blends them (FramePhase::Cameras, after the
// after-animation hooks).
//
// A virtual camera proposes a view. With a follow target its body places it at the target's
// position plus followOffset, taken in world axes; damping (seconds, per world axis) makes it
// trail: after `damping` seconds it has closed 99% of a jump, and 0 snaps. Without a follow
// target it stays where its own transform is. With a lookAt target it faces that target;
// otherwise, with matchFollowRotation, it takes the follow target's rotation (a shot placed and
// aimed by a marker), else it keeps its transform's rotation. Each update writes the view to its
// transform. With horizontalFieldOfView, fieldOfView is the horizontal angle and the vertical
// one follows from the screen's shape, so a narrow portrait screen still shows as much width;
// a screen wider than widestAspect (width ÷ height, 0: no limit) keeps the vertical angle of
// that shape instead, so a landscape window does not squeeze a portrait framing flat.
// screenOffset puts the lookAt target off the screen's centre, in shares of the screen's width
// and height (+x right, +y up; 0.25 is half-way to the edge), with the camera kept level: a
// shot can leave room for what the interface draws over part of the screen.
//
// The director's live camera is the enabled, active camera with the highest priority; on a tie,
// the one whose priority was changed or that was enabled last. When the live camera changes the
// director blends position, rotation and field of view from the previous view to the new
// camera's over its default blend time (0 cuts). A change during a blend starts a new blend from
// the view shown at that moment. The director's view is what the renderer draws; it is also
// written to the director's own transform.

#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/data/reflection.h"

namespace engine {

struct CameraView {
    Vector3 position;
    Quaternion rotation;
    float fieldOfView = 60;  // vertical, degrees
};

// The follow-offset body of a virtual camera.
struct FollowOffsetBody {
    Vector3 followOffset{0, 2, -10};
    Vector3 damping{1, 1, 1};  // seconds per world axis; 0 snaps
    static void Reflect(TypeBuilder<FollowOffsetBody>& t);
};

class VirtualCamera : public Behaviour {
public:
    static void Reflect(TypeBuilder<VirtualCamera>& t);
    void OnEnable() override;
    void OnDisable() override;

    int priority() const { return priority_; }
    // A change of value counts as the latest raise for breaking priority ties.
    void SetPriority(int value);
    Transform* follow() const { return follow_.get(); }
    void SetFollow(Transform* target);
    Transform* lookAt() const { return lookAt_.get(); }
    void SetLookAt(Transform* target) { lookAt_ = target; }
    float fieldOfView() const { return fieldOfView_; }
    void SetFieldOfView(float degrees) { fieldOfView_ = degrees; }
    bool horizontalFieldOfView() const { return horizontalFov_; }
    void SetHorizontalFieldOfView(bool on) { horizontalFov_ = on; }
    float widestAspect() const { return widestAspect_; }
    void SetWidestAspect(float aspect) { widestAspect_ = aspect; }
    bool matchFollowRotation() const { return matchFollowRotation_; }
    void SetMatchFollowRotation(bool on) { matchFollowRotation_ = on; }
    Vector2 screenOffset() const { return screenOffset_; }
    void SetScreenOffset(Vector2 offset) { screenOffset_ = offset; }
    // The vertical field of view this camera shows on a screen of this width ÷ height.
    float VerticalFieldOfView(float aspect) const;

    FollowOffsetBody& body() { return body_; }
    const FollowOffsetBody& body() const { return body_; }

    const CameraView& state() const { return state_; }
    uint64_t priorityStamp() const { return stamp_; }
    // The next update places the camera without damping.
    void Snap() { snap_ = true; }
    // One update of the camera's view; the camera system calls it each frame.
    void UpdateState(float deltaTime);

private:
    friend class CameraSystem;
    // The level rotation that shows `dir` (from the camera) at screenOffset.
    Quaternion Aim(Vector3 dir, float verticalFov, float aspect) const;
    int priority_ = 10;
    Ref<Transform> follow_;
    Ref<Transform> lookAt_;
    float fieldOfView_ = 60;
    bool horizontalFov_ = false;
    float widestAspect_ = 0;  // 0: the vertical angle follows any screen shape
    bool matchFollowRotation_ = false;
    Vector2 screenOffset_{0, 0};
    FollowOffsetBody body_;
    CameraView state_;
    uint64_t stamp_ = 0;
    bool snap_ = true;
    int32_t slot_ = -1;
};

enum class CameraBlendCurve { EaseInOut, Linear };

class CameraDirector : public Behaviour {
public:
    static void Reflect(TypeBuilder<CameraDirector>& t);
    void OnEnable() override;
    void OnDisable() override;

    float defaultBlend() const { return defaultBlend_; }
    // Seconds; 0 cuts. Throws InvalidOperationError for a negative or non-finite time.
    void SetDefaultBlend(float seconds);
    CameraBlendCurve blendCurve() const { return curve_; }
    void SetBlendCurve(CameraBlendCurve c) { curve_ = c; }

    // Shakes the shown view by up to `amplitude` metres, fading out over `seconds` of real time.
    void Shake(float amplitude, float seconds);
    bool isShaking() const { return shakeLeft_ > 0; }

    VirtualCamera* liveCamera() const { return live_.get(); }
    bool isBlending() const { return blending_; }
    // 0..1 through the current blend (1 when not blending).
    float blendProgress() const;
    const CameraView& view() const { return view_; }

    // One update; the camera system calls it after the cameras.
    void UpdateDirector(float deltaTime);

private:
    friend class CameraSystem;
    float defaultBlend_ = 2;
    CameraBlendCurve curve_ = CameraBlendCurve::EaseInOut;
    Handle<VirtualCamera> live_;
    bool hasLive_ = false;
    bool hasView_ = false;
    CameraView view_;
    bool blending_ = false;
    float blendTime_ = 0;
    float blendDuration_ = 0;
    Handle<VirtualCamera> from_;  // empty: blend from fromView_
    CameraView fromView_;
    float shakeAmplitude_ = 0, shakeLength_ = 0, shakeLeft_ = 0;
    int32_t slot_ = -1;
};

class CameraSystem : public WorldService {
public:
    explicit CameraSystem(World& world);
    void OnPhase(FramePhase phase) override;

    // The camera that should be live now, or nullptr.
    VirtualCamera* ChooseLive() const;
    uint64_t NextStamp() { return ++stamp_; }

    void Add(VirtualCamera& c);
    void Remove(VirtualCamera& c);
    void Add(CameraDirector& d);
    void Remove(CameraDirector& d);

private:
    template <class T>
    static void Compact(std::vector<T*>& list);

    std::vector<VirtualCamera*> cameras_;
    std::vector<CameraDirector*> directors_;
    bool holes_ = false;
    uint64_t stamp_ = 0;
};

}  // namespace engine
