/*
 * Works out the view of each virtual camera, then picks, blends and shakes the one a director
 * shows. CameraSystem drives both in the Cameras phase: cameras first, so that directors read
 * states of the same frame. Cameras and directors list themselves with the system when enabled and
 * leave when disabled, each remembering its index in slot_. Stamps from the system's one counter
 * settle priority ties.
 */
#include "engine/camera/cameras.h"

#include <algorithm>
#include <cmath>

#include "engine/core/error.h"
#include "engine/core/game_object.h"
#include "engine/core/trace.h"
#include "engine/ui/screen.h"

namespace engine {

namespace {

// ln(0.01): after `damping` seconds 1% of a jump is left.
constexpr float kLogResidual = -4.60517019f;

// Returns the part of `delta` to cover in this step. The exponential makes it independent of the
// frame rate: two steps of dt / 2 leave the same rest as one of dt. With damping 1 and dt 0.5 the
// rest is exp(-2.3) = 0.1, so 90% is covered.
float Damp(float delta, float damping, float dt) {
    // Without damping the whole delta is covered even when dt is 0; with damping, a step of no
    // time covers nothing. Past this line both are positive, so the division holds.
    if (damping <= 0 || dt <= 0) return dt <= 0 && damping > 0 ? 0.0f : delta;
    return delta * (1.0f - std::exp(kLogResidual * dt / damping));
}

CameraView Mix(const CameraView& a, const CameraView& b, float w) {
    CameraView v;
    v.position = Vector3::LerpUnclamped(a.position, b.position, w);
    v.rotation = Quaternion::Slerp(a.rotation, b.rotation, w);
    v.fieldOfView = Mathf::LerpUnclamped(a.fieldOfView, b.fieldOfView, w);
    return v;
}

}  // namespace

void FollowOffsetBody::Reflect(TypeBuilder<FollowOffsetBody>& t) {
    t.Field("followOffset", &FollowOffsetBody::followOffset)
        .Field("damping", &FollowOffsetBody::damping)  // seconds on each axis
        .AtLeast(0);
}

void VirtualCamera::Reflect(TypeBuilder<VirtualCamera>& t) {
    t.Field("priority", &VirtualCamera::priority_)
        .Field("follow", &VirtualCamera::follow_)
        .Field("lookAt", &VirtualCamera::lookAt_)
        .Field("fieldOfView", &VirtualCamera::fieldOfView_)  // degrees
        .Above(0)
        .Below(180)
        .Field("horizontalFieldOfView", &VirtualCamera::horizontalFov_)
        .Field("widestAspect", &VirtualCamera::widestAspect_)
        .AtLeast(0)
        .Field("matchFollowRotation", &VirtualCamera::matchFollowRotation_)
        .Field("screenOffset", &VirtualCamera::screenOffset_)  // shares of the screen
        .Range(-0.5f, 0.5f)
        .Field("body", &VirtualCamera::body_)
        .Operation("SetPriority", &VirtualCamera::SetPriority);
}

// The fresh stamp makes this camera win ties against cameras enabled earlier. Snapping keeps it
// from trailing in from a state left over from before it was disabled.
void VirtualCamera::OnEnable() {
    CameraSystem& system = world().Service<CameraSystem>();
    stamp_ = system.NextStamp();
    snap_ = true;
    system.Add(*this);
}

void VirtualCamera::OnDisable() {
    if (auto* system = world().FindService<CameraSystem>()) system->Remove(*this);
}

void VirtualCamera::SetPriority(int value) {
    // Setting the same value takes no new stamp, so it can't win a tie.
    if (value == priority_) return;
    priority_ = value;
    stamp_ = world().Service<CameraSystem>().NextStamp();
}

void VirtualCamera::SetFollow(Transform* target) {
    // A new target is jumped to, not trailed to from the old one.
    if (follow_.get() != target) snap_ = true;
    follow_ = target;
}

// Halves the horizontal angle, divides its tangent by the aspect and turns that back into a full
// angle. 90 degrees at aspect 2 gives tan 45 / 2 = 0.5, so about 53.1 degrees vertically; with
// widestAspect 1 the aspect is capped to 1 and the result is 90.
float VirtualCamera::VerticalFieldOfView(float aspect) const {
    // Written as a negation so that a NaN aspect also ends here.
    if (!horizontalFov_ || !(aspect > 0)) return fieldOfView_;
    if (widestAspect_ > 0 && aspect > widestAspect_) aspect = widestAspect_;
    const float halfH = fieldOfView_ * 0.5f * Mathf::Deg2Rad;
    return 2.0f * std::atan(std::tan(halfH) / aspect) * Mathf::Rad2Deg;
}

// Finds pitch and yaw without roll, so a plain look rotation turned by the offset angles won't do.
// `dir` must not be zero, since its length is a divisor.
Quaternion VirtualCamera::Aim(Vector3 dir, float verticalFov, float aspect) const {
    if (screenOffset_.x == 0 && screenOffset_.y == 0) return Quaternion::LookRotation(dir);
    // A screen of height 0 gives an infinite or NaN aspect; it counts as square.
    if (!(aspect > 0) || !std::isfinite(aspect)) aspect = 1;
    // The target's direction in the camera's own axes: (a, b, 1).
    const float tanV = std::tan(verticalFov * 0.5f * Mathf::Deg2Rad);
    // A share of 0.5 is the screen's edge, hence the factor 2. Offset x 0.25 with a vertical angle
    // of 90 degrees and aspect 2 gives a = 1, half of the edge's 2.
    const float a = 2.0f * screenOffset_.x * tanV * aspect, b = 2.0f * screenOffset_.y * tanV;
    const float length = std::sqrt(a * a + b * b + 1.0f), side = std::sqrt(b * b + 1.0f);
    // Pitch first (positive looks down), so the target's elevation matches; then yaw.
    const float rise = dir.y / dir.magnitude();
    // Pitching (a, b, 1) must give the elevation of `dir`: b * cos(pitch) - sin(pitch) = rise *
    // length, whose left side is side * sin(atan(b) - pitch). For a level target and b = 0.5 the
    // camera looks down 26.6 degrees, which puts the target above the centre. The clamp keeps asin
    // in its domain when the target is too steep for the offset.
    const float pitch = std::atan(b) - std::asin(std::clamp(rise * length / side, -1.0f, 1.0f));
    // The forward part of the pitched direction, which with `a` gives the target's bearing from
    // the camera. With a = 1, ahead = 1 and a target due +z, yaw is -45 degrees: the camera turns
    // left and the target shows on the right.
    const float ahead = b * std::sin(pitch) + std::cos(pitch);
    const float yaw = std::atan2(dir.x, dir.z) - std::atan2(a, ahead);
    return Quaternion::Euler(pitch * Mathf::Rad2Deg, yaw * Mathf::Rad2Deg, 0);
}

// The order matters: the aim needs this frame's position and field of view, so both are settled
// before the rotation.
void VirtualCamera::UpdateState(float dt) {
    Transform& own = transform();
    Vector3 position = own.position();
    if (Transform* target = follow_.get()) {
        const Vector3 desired = target->position() + body_.followOffset;
        if (snap_) {
            position = desired;
        } else {
            // Trailing starts from the last computed state, not from the transform, so moves made
            // to the transform in between have no effect while following.
            const Vector3 from = state_.position;
            const Vector3 delta = desired - from;
            position = {from.x + Damp(delta.x, body_.damping.x, dt),
                        from.y + Damp(delta.y, body_.damping.y, dt),
                        from.z + Damp(delta.z, body_.damping.z, dt)};
        }
    }
    const Screen& screen = world().Service<Screen>();
    const float aspect = static_cast<float>(screen.width()) / static_cast<float>(screen.height());
    state_.fieldOfView = VerticalFieldOfView(aspect);
    Quaternion rotation = own.rotation();
    if (Transform* aim = lookAt_.get()) {
        const Vector3 dir = aim->position() - position;
        // A target within 0.0001 units gives no usable direction; the camera then keeps its
        // transform's rotation.
        if (dir.sqrMagnitude() > 1e-8f) rotation = Aim(dir, state_.fieldOfView, aspect);
    } else if (Transform* target = follow_.get(); target && matchFollowRotation_) {
        rotation = target->rotation();
    }
    snap_ = false;
    state_.position = position;
    state_.rotation = rotation;
    own.SetPosition(position);
    own.SetRotation(rotation);
}

void CameraDirector::Reflect(TypeBuilder<CameraDirector>& t) {
    t.Field("defaultBlend", &CameraDirector::defaultBlend_)  // seconds
        .AtLeast(0)
        .Field("blendCurve", &CameraDirector::curve_)
        .Operation("SetDefaultBlend", &CameraDirector::SetDefaultBlend);
}

void CameraDirector::OnEnable() {
    view_.position = transform().position();
    view_.rotation = transform().rotation();
    world().Service<CameraSystem>().Add(*this);
}

void CameraDirector::OnDisable() {
    if (auto* system = world().FindService<CameraSystem>()) system->Remove(*this);
}

void CameraDirector::SetDefaultBlend(float seconds) {
    // The negated test also refuses NaN, which fails every comparison.
    if (!(seconds >= 0) || !std::isfinite(seconds))
        throw InvalidOperationError("a camera blend time must be 0 seconds or more");
    defaultBlend_ = seconds;
}

// Replaces a running shake instead of adding to it. Zero, negative or NaN lengths are ignored,
// since UpdateDirector divides by the length.
void CameraDirector::Shake(float amplitude, float seconds) {
    if (!(amplitude >= 0) || !(seconds > 0)) return;
    shakeAmplitude_ = amplitude;
    shakeLength_ = shakeLeft_ = seconds;
}

// Linear in time, before the blend curve is applied.
float CameraDirector::blendProgress() const {
    if (!blending_ || blendDuration_ <= 0) return 1.0f;
    return Mathf::Clamp01(blendTime_ / blendDuration_);
}

void CameraDirector::UpdateDirector(float dt) {
    VirtualCamera* best = world().Service<CameraSystem>().ChooseLive();
    VirtualCamera* previous = live_.get();
    if (best != previous || (hasLive_ && !previous && best)) {
        // The first camera ever shown is cut to, as there is no earlier view to blend from.
        const bool canBlend = hasView_ && defaultBlend_ > 0 && best;
        if (canBlend) {
            fromView_ = view_;
            // From rest, the blend starts at the previous camera's state, which may go on moving.
            // During a blend the handle stays empty, so the new one starts at the view just shown,
            // kept in fromView_.
            from_ = blending_ ? Handle<VirtualCamera>() : Handle<VirtualCamera>(previous);
            blending_ = true;
            // The frame of the change adds no time, so it still shows the starting view.
            blendTime_ = 0;
            blendDuration_ = defaultBlend_;
        } else {
            blending_ = false;
        }
        live_ = best;
        hasLive_ = best != nullptr;
        if (best && world().trace().enabled())
            world().trace().Emit("camera.live", {{"camera", best->gameObject().name()},
                                                 {"priority", best->priority()},
                                                 {"blend", canBlend ? blendDuration_ : 0.0f}});
    } else if (blending_) {
        blendTime_ += dt;
    }
    // This return also skips the shake, whose remaining time then waits for a live camera.
    if (!best) return;  // nothing live: the last view stays
    const CameraView& target = best->state();
    // Frame times summed in floats fall a hair short of the duration on the last frame.
    if (blending_ && blendTime_ >= blendDuration_ * (1.0f - 1e-5f)) blending_ = false;
    if (blending_) {
        VirtualCamera* from = from_.get();
        const CameraView& start = from ? from->state() : fromView_;
        float t = Mathf::Clamp01(blendTime_ / blendDuration_);
        // Slope 0 at both ends gives a soft start and stop: a quarter of the way in time is 0.156
        // of the way in view.
        if (curve_ == CameraBlendCurve::EaseInOut) t = t * t * (3.0f - 2.0f * t);
        view_ = Mix(start, target, t);
    } else {
        view_ = target;
    }
    hasView_ = true;
    // view_ was set anew above, so shake offsets don't add up from frame to frame.
    if (shakeLeft_ > 0) {
        // Three unrelated waves per axis read as a shake; the view fades back to rest.
        // Real time: a shake during slow motion lasts as long as any other.
        shakeLeft_ = std::max(0.0f, shakeLeft_ - world().time().unscaledDeltaTime);
        // The strength falls in a straight line to 0: amplitude 0.2 over 0.5 s is 0.1 with 0.25 s
        // left. The last step has a = 0 and shows the plain view.
        const float a = shakeAmplitude_ * shakeLeft_ / shakeLength_;
        const float t = shakeLeft_ * 60.0f;
        view_.position =
            view_.position +
            Vector3{std::sin(t * 1.3f), std::sin(t * 1.7f + 1), std::sin(t * 1.1f + 2)} * a;
    }
    transform().SetPosition(view_.position);
    transform().SetRotation(view_.rotation);
}

CameraSystem::CameraSystem(World& world) : WorldService(world) {
    world.SubscribePhase(FramePhase::Cameras, PhaseSlot::Cameras, *this);
    cameras_.reserve(16);
}

// Stamps decide between equal priorities, so the order of the list doesn't matter. Null entries
// are cameras removed since the last compaction.
VirtualCamera* CameraSystem::ChooseLive() const {
    VirtualCamera* best = nullptr;
    for (VirtualCamera* c : cameras_) {
        if (!c || !c->isActiveAndEnabled()) continue;
        if (!best || c->priority_ > best->priority_ ||
            (c->priority_ == best->priority_ && c->stamp_ > best->stamp_))
            best = c;
    }
    return best;
}

void CameraSystem::Add(VirtualCamera& c) {
    if (c.slot_ >= 0) return;
    c.slot_ = static_cast<int32_t>(cameras_.size());
    cameras_.push_back(&c);
}

// Leaves a null in place of the entry. Erasing it would shift the others, making their slot_
// values wrong and an OnPhase loop in progress skip one.
void CameraSystem::Remove(VirtualCamera& c) {
    if (c.slot_ < 0) return;
    cameras_[static_cast<size_t>(c.slot_)] = nullptr;
    c.slot_ = -1;
    holes_ = true;
}

void CameraSystem::Add(CameraDirector& d) {
    if (d.slot_ >= 0) return;
    d.slot_ = static_cast<int32_t>(directors_.size());
    directors_.push_back(&d);
}

void CameraSystem::Remove(CameraDirector& d) {
    if (d.slot_ < 0) return;
    directors_[static_cast<size_t>(d.slot_)] = nullptr;
    d.slot_ = -1;
    holes_ = true;
}

// Closes the gaps in order and renews each slot_: [A, null, B] becomes [A, B] and B's slot goes
// from 2 to 1. Writing in place works because `out` never passes the entry being read.
template <class T>
void CameraSystem::Compact(std::vector<T*>& list) {
    size_t out = 0;
    for (T* item : list) {
        if (!item) continue;
        item->slot_ = static_cast<int32_t>(out);
        list[out++] = item;
    }
    list.resize(out);
}

void CameraSystem::OnPhase(FramePhase phase) {
    if (phase != FramePhase::Cameras) return;
    const float dt = world().time().deltaTime;
    // By index with the size read each time, because an update may enable a camera and so grow the
    // list; that camera is then updated in this same pass.
    for (size_t i = 0; i < cameras_.size(); ++i)
        if (VirtualCamera* c = cameras_[i]; c && c->isActiveAndEnabled())
            world().GuardCall(c, "camera update", [&] { c->UpdateState(dt); });
    for (size_t i = 0; i < directors_.size(); ++i)
        if (CameraDirector* d = directors_[i]; d && d->isActiveAndEnabled())
            world().GuardCall(d, "camera director", [&] { d->UpdateDirector(dt); });
    // Compacted only after both loops, when no index into either list is in use.
    if (holes_) {
        Compact(cameras_);
        Compact(directors_);
        holes_ = false;
    }
}

}  // namespace engine
