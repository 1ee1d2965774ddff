/*
 * Builds the tweens that move, turn, scale, shake or send a transform along a path. The public
 * functions at the end pair a driver with an accessor and hand both to the world's TweenManager. A
 * driver fixes its two ends in Capture, or earlier in MakeFrom, and Apply then writes the pose for
 * progress p, shifted by k whole changes for loops that carry on from the last. One of the two has
 * to come before Apply, which reads the stored ends.
 */
#include "engine/tweening/transform_tweens.h"

#include <cmath>
#include <utility>
#include <vector>

#include "engine/tweening/rotation_math.h"
#include "engine/tweening/tween_manager.h"
#include "engine/tweening/wobble_driver.h"

namespace engine::tween {

namespace {

// Accessors of a transform's pose. They read zero and write nothing once the transform is gone;
// by then the manager has killed the tween, so this only guards the frame it dies in.
struct PositionAccessor {
    using Value = Vector3;
    // Looked up again at each read and write, so a destroyed transform shows up as null rather
    // than as a dangling pointer.
    Handle<Transform> transform;
    // True works in the parent's space, false in the world's.
    bool local = false;
    Vector3 Get() const {
        Transform* t = transform.get();
        return !t ? Vector3{} : local ? t->localPosition() : t->position();
    }
    void Set(Vector3 v) const {
        Transform* t = transform.get();
        if (!t) return;
        if (local) {
            t->SetLocalPosition(v);
        } else {
            t->SetPosition(v);
        }
    }
};

struct RotationAccessor {
    using Value = Quaternion;
    Handle<Transform> transform;
    bool local = false;
    Quaternion Get() const {
        Transform* t = transform.get();
        return !t ? Quaternion{} : local ? t->localRotation() : t->rotation();
    }
    void Set(Quaternion q) const {
        Transform* t = transform.get();
        if (!t) return;
        if (local) {
            t->SetLocalRotation(q);
        } else {
            t->SetRotation(q);
        }
    }
};

struct ScaleAccessor {
    using Value = Vector3;
    Handle<Transform> transform;
    Vector3 Get() const {
        Transform* t = transform.get();
        return t ? t->localScale() : Vector3{};
    }
    void Set(Vector3 v) const {
        if (Transform* t = transform.get()) t->SetLocalScale(v);
    }
};

// The pointer leads into v itself, so use it only while v lives. A start of any other type throws
// before the driver has changed anything.
const Vector3* EulerValue(const TweenValue& v) {
    const Vector3* e = std::get_if<Vector3>(&v);
    if (!e) throw InvalidOperationError("a rotation tween takes its start as Euler angles");
    return e;
}

// Turns a transform in one of four ways. Fast uses the quaternions start_ and end_, FastBeyond360
// uses startEuler_ and finalEuler_, and the two add modes use start_ with endEuler_ as the turn to
// add. Capture fills all of them, whatever the mode.
class RotationDriver final : public TweenDriver {
public:
    RotationDriver(RotationAccessor accessor, Vector3 endEuler, RotationMode mode)
        : accessor_(accessor), endEuler_(endEuler), mode_(mode) {}

    void Capture() override {
        // After MakeFrom the transform already stands at the far end; reading it again would make
        // that pose both start and end, and a Fast turn would stand still.
        if (startFixed_) return;
        start_ = accessor_.Get();
        end_ = Quaternion::Euler(endEuler_);
        startEuler_ = start_.eulerAngles();
        finalEuler_ = endEuler_;
    }

    void Apply(float p, int k) override {
        const float kf = static_cast<float>(k);
        switch (mode_) {
            case RotationMode::Fast: {
                // The turn that takes start_ to end_, multiplied from the left, so step * start_
                // is end_.
                Quaternion step = end_ * Quaternion::Inverse(start_);
                // From 0 to 90 degrees about Y, k = 2 starts at 180 and p = 0.5 gives 225.
                Quaternion from = k ? Power(step, kf) * start_ : start_;
                // Unclamped, because curves such as Back and Elastic take p outside 0 to 1.
                accessor_.Set(Quaternion::SlerpUnclamped(from, step * from, p));
                break;
            }
            case RotationMode::FastBeyond360:
                // Blends the angles as plain numbers, so whole turns count: from 0 to 720 degrees,
                // p = 0.25 gives 180, where a quaternion blend would see no turn at all.
                accessor_.Set(
                    Quaternion::Euler(startEuler_ + (finalEuler_ - startEuler_) * (kf + p)));
                break;
            case RotationMode::WorldAxisAdd:
            case RotationMode::LocalAxisAdd: {
                const float amount = reversed_ ? 1.0f - p : p;
                Quaternion base = start_;
                // Puts the k finished turns in first, on the same side as the current one.
                if (k) base = AddTurn(base, Power(Quaternion::Euler(endEuler_), kf));
                // Scales the angles before building the quaternion, so a turn of 360 degrees or
                // more is really travelled.
                accessor_.Set(AddTurn(base, Quaternion::Euler(endEuler_ * amount)));
                break;
            }
        }
    }

    // Makes the requested rotation the start and the current one the end, then shows the start at
    // once instead of waiting for the next update.
    void MakeFrom() override {
        Quaternion current = accessor_.Get();
        switch (mode_) {
            case RotationMode::Fast:
                start_ = Quaternion::Euler(endEuler_);
                end_ = current;
                break;
            case RotationMode::FastBeyond360:
                startEuler_ = endEuler_;
                finalEuler_ = current.eulerAngles();
                break;
            case RotationMode::WorldAxisAdd:
            case RotationMode::LocalAxisAdd:
                // Starts turned by the amount and turns back.
                start_ = current;
                // Apply now counts the amount down from 1 to 0, so the turn ends at the rotation
                // found here.
                reversed_ = true;
                break;
        }
        startFixed_ = true;
        Apply(0.0f, 0);
    }

    void MakeFrom(const TweenValue& start) override {
        const Vector3 e = *EulerValue(start);
        start_ = Quaternion::Euler(e);
        end_ = Quaternion::Euler(endEuler_);
        startEuler_ = e;
        finalEuler_ = endEuler_;
        startFixed_ = true;
        Apply(0.0f, 0);
    }

private:
    // A turn on the left goes about the axes of the space the accessor works in; on the right,
    // about the object's own axes.
    Quaternion AddTurn(Quaternion base, Quaternion turn) const {
        return mode_ == RotationMode::WorldAxisAdd ? turn * base : base * turn;
    }

    RotationAccessor accessor_;
    Vector3 endEuler_;
    RotationMode mode_;
    Quaternion start_, end_;
    Vector3 startEuler_, finalEuler_;
    bool reversed_ = false;
    bool startFixed_ = false;
};

// Turns a transform towards a world point. The target rotation is worked out once, in Capture or
// MakeFrom, from where the transform stands then; moving it during the tween does not correct the
// aim.
class LookDriver final : public TweenDriver {
public:
    LookDriver(Handle<Transform> t, Vector3 point, LookAxisLock lock, Vector3 up)
        : transform_(t), point_(point), lock_(lock), up_(up) {}

    void Capture() override {
        if (startFixed_) return;
        start_ = Read();
        end_ = Facing(start_);
    }
    void Apply(float p, int k) override {
        // The same stepping as RotationDriver's Fast mode, on the world rotation.
        Quaternion step = end_ * Quaternion::Inverse(start_);
        Quaternion from = k ? Power(step, static_cast<float>(k)) * start_ : start_;
        if (Transform* t = transform_.get())
            t->SetRotation(Quaternion::SlerpUnclamped(from, step * from, p));
    }
    void MakeFrom() override {
        // Read the current rotation first: Facing needs it for the angles that the lock leaves
        // alone.
        end_ = Read();
        start_ = Facing(end_);
        startFixed_ = true;
        Apply(0.0f, 0);
    }
    void MakeFrom(const TweenValue& start) override {
        start_ = Quaternion::Euler(*EulerValue(start));
        if (Transform* t = transform_.get()) t->SetRotation(start_);
        end_ = Facing(start_);
        startFixed_ = true;
    }

private:
    Quaternion Read() const {
        Transform* t = transform_.get();
        return t ? t->rotation() : Quaternion{};
    }
    // The rotation facing the point from `from`, keeping all but the locked Euler angle.
    Quaternion Facing(Quaternion from) const {
        Transform* t = transform_.get();
        if (!t) return from;
        Vector3 direction = point_ - t->position();
        // Within about 0.00001 units of the point there is no usable direction, so the rotation
        // stays as it is.
        if (direction.sqrMagnitude() < 1e-10f) return from;
        Quaternion look = Quaternion::LookRotation(direction, up_);
        int axis = lock_ == LookAxisLock::X   ? 0
                   : lock_ == LookAxisLock::Y ? 1
                   : lock_ == LookAxisLock::Z ? 2
                                              : -1;
        if (axis < 0) return look;
        Vector3 kept = from.eulerAngles();
        // With lock Y, from (10, 20, 0) and look (30, 90, 0) give (10, 90, 0).
        kept[axis] = look.eulerAngles()[axis];
        return Quaternion::Euler(kept);
    }

    Handle<Transform> transform_;
    Vector3 point_;
    LookAxisLock lock_;
    Vector3 up_;
    Quaternion start_, end_;
    bool startFixed_ = false;
};

// Moves in a straight line from start_ to end_ and adds a row of equal hops to the height. The
// line carries any difference in height between the ends, so power_ is measured from the line, not
// from the ground.
class JumpDriver final : public TweenDriver {
public:
    JumpDriver(PositionAccessor accessor, Vector3 end, float power, int jumps, bool snap)
        : accessor_(accessor),
          end_(end),
          power_(power),
          jumps_(jumps < 1 ? 1 : jumps),
          snap_(snap) {}

    void Capture() override {
        if (!startFixed_) start_ = accessor_.Get();
    }
    void Apply(float p, int k) override {
        const Vector3 change = end_ - start_;
        // Moves the start on by k whole jumps, so the next loop takes off where the last one
        // landed.
        const Vector3 from = start_ + change * static_cast<float>(k);
        Vector3 position = from + change * p;
        // Each hop is a parabola: up and down again within its share of the time.
        if (p > 0.0f && p < 1.0f) {
            // The whole part counts finished hops and the rest, u, is the place within the current
            // one. With two jumps, p = 0.25 gives u = 0.5, the top of the first hop.
            const float hops = p * static_cast<float>(jumps_);
            const float u = hops - std::floor(hops);
            // 4 * u * (1 - u) is 0 at both ends and 1 in the middle, so power_ is the height of
            // the hop's top. Outside 0 to 1 the position follows the bare line.
            position.y += power_ * 4.0f * u * (1.0f - u);
        }
        // Snapping comes last, so it covers the hop's height too.
        accessor_.Set(snap_ ? detail::SnapValue(position) : position);
    }
    void MakeFrom() override {
        Vector3 current = accessor_.Get();
        start_ = end_;
        end_ = current;
        startFixed_ = true;
        Apply(0.0f, 0);
    }
    void MakeFrom(const TweenValue& start) override {
        const Vector3* v = std::get_if<Vector3>(&start);
        if (!v) throw InvalidOperationError("a jump takes its start as a position");
        start_ = *v;
        startFixed_ = true;
        Apply(0.0f, 0);
    }
    void SetSnap(bool snap) override { snap_ = snap; }

private:
    PositionAccessor accessor_;
    Vector3 start_, end_;
    float power_;
    int jumps_;
    bool snap_;
    bool startFixed_ = false;
};

// Moves a transform along a SampledPath that begins where the transform stands when the path is
// built. The driver keeps its own copy of the waypoints, because a span doesn't own them and
// sampling may happen later.
class PathDriver final : public TweenDriver {
public:
    PathDriver(PositionAccessor accessor, std::span<const Vector3> waypoints, PathOptions options)
        : accessor_(accessor), waypoints_(waypoints.begin(), waypoints.end()), options_(options) {
        // Bad waypoints fail here, where the caller can see it, not in a later frame.
        SampledPath(Vector3{}, waypoints_, options_.shape, options_.resolution);
    }

    void Capture() override {
        // The path is sampled once. After MakeFrom the transform stands at the path's far end, and
        // sampling again would start the path there.
        if (!built_) Build();
    }
    void Apply(float p, int k) override {
        const float f = reversed_ ? 1.0f - p : p;
        // start() and end() read the sampled points and need at least one, so Capture or MakeFrom
        // must have built the path.
        const Vector3 offset = (path_.end() - path_.start()) * static_cast<float>(k);
        const Vector3 position = path_.PointAt(f) + offset;
        accessor_.Set(position);
        if (options_.orientAlongPath && options_.planeMode != PathPlaneMode::Ignore) Orient(f);
    }
    void MakeFrom() override {
        Build();
        reversed_ = true;
        Apply(0.0f, 0);
    }

private:
    void Build() {
        path_ = SampledPath(accessor_.Get(), waypoints_, options_.shape, options_.resolution);
        built_ = true;
    }
    void Orient(float f) {
        // Direction of travel, from a little behind to a little ahead.
        constexpr float kLook = 0.01f;
        // Running backwards swaps the two samples, so the object faces the way it moves: at f =
        // 0.5 it looks from 0.51 to 0.49.
        const float sign = reversed_ ? -1.0f : 1.0f;
        // PointAt clamps, so at either end of the path the span shrinks to one side but still
        // gives a direction.
        Vector3 direction = path_.PointAt(f + kLook * sign) - path_.PointAt(f - kLook * sign);
        Quaternion facing;
        switch (options_.planeMode) {
            case PathPlaneMode::TopDown2D:
                // Drops the climb, so the object stays level. A purely vertical stretch leaves no
                // direction and keeps the rotation it had.
                direction.y = 0;
                if (direction.sqrMagnitude() < 1e-10f) return;
                facing = Quaternion::LookRotation(direction, Vector3::up());
                break;
            case PathPlaneMode::Sidescroller2D:
                direction.z = 0;
                if (direction.sqrMagnitude() < 1e-10f) return;
                // Angle from the X axis to the direction, measured about Z, so that X ends up
                // pointing along the path.
                facing = Quaternion::AngleAxis(
                    Vector3::SignedAngle(Vector3::right(), direction, Vector3::forward()),
                    Vector3::forward());
                break;
            default:
                if (direction.sqrMagnitude() < 1e-10f) return;
                facing = Quaternion::LookRotation(direction, Vector3::up());
                break;
        }
        // Written in the same space as the position, since the direction was measured there.
        RotationAccessor{accessor_.transform, accessor_.local}.Set(facing);
    }

    PositionAccessor accessor_;
    std::vector<Vector3> waypoints_;
    PathOptions options_;
    SampledPath path_;
    bool built_ = false;
    bool reversed_ = false;
};

TweenManager& ManagerOf(Transform& t) {
    return t.world().Service<TweenManager>();
}

// Ties the tween to the transform through its id and passes the remaining arguments on for the
// driver.
template <class Driver, class... Args>
TweenHandle Make(Transform& t, float duration, Args&&... args) {
    return ManagerOf(t).Create<Driver>(duration, t.id(), std::forward<Args>(args)...);
}

// Wraps a single hop tween in a sequence, so an ease set on the result shapes the whole jump.
SequenceHandle MakeJump(Transform& t, Vector3 end, float power, int jumps, float duration,
                        bool snap, bool local) {
    TweenManager& m = ManagerOf(t);
    TweenHandle hops = m.Create<JumpDriver>(duration, t.id(), PositionAccessor{&t, local}, end,
                                            power, jumps, snap);
    // The hops shape the height; the time is left linear for the sequence's own ease.
    hops.SetEase(EaseCurve::Linear);
    SequenceHandle s = m.Sequence();
    s.Append(hops);
    // The hop tween got the transform's id when it was created; the sequence is a separate object
    // and has to be linked itself.
    s.LinkTo(t);
    return s;
}

}  // namespace

TweenHandle Move(Transform& t, Vector3 end, float duration, bool snap) {
    return Make<ValueDriver<PositionAccessor>>(t, duration, PositionAccessor{&t, false}, end, snap);
}

TweenHandle LocalMove(Transform& t, Vector3 end, float duration, bool snap) {
    return Make<ValueDriver<PositionAccessor>>(t, duration, PositionAccessor{&t, true}, end, snap);
}

TweenHandle Rotate(Transform& t, Vector3 endEuler, float duration, RotationMode mode) {
    return Make<RotationDriver>(t, duration, RotationAccessor{&t, false}, endEuler, mode);
}

TweenHandle LocalRotate(Transform& t, Vector3 endEuler, float duration, RotationMode mode) {
    return Make<RotationDriver>(t, duration, RotationAccessor{&t, true}, endEuler, mode);
}

TweenHandle Scale(Transform& t, Vector3 end, float duration) {
    return Make<ValueDriver<ScaleAccessor>>(t, duration, ScaleAccessor{&t}, end);
}

TweenHandle LookAt(Transform& t, Vector3 worldPoint, float duration, LookAxisLock lock,
                   Vector3 up) {
    return Make<LookDriver>(t, duration, Handle<Transform>(&t), worldPoint, lock, up);
}

// Punches and shakes of position and rotation work in the parent's space, so a moving parent
// carries the wobble along.
TweenHandle PunchPosition(Transform& t, Vector3 punch, float duration, int vibrato,
                          float elasticity, bool snap) {
    return Make<WobbleDriver<PositionAccessor, Vector3>>(
        t, duration, PositionAccessor{&t, true}, Wobble<Vector3>::Punch(punch, vibrato, elasticity),
        snap);
}

TweenHandle PunchRotation(Transform& t, Vector3 punch, float duration, int vibrato,
                          float elasticity) {
    // The wobble is a Vector3 although the accessor's value is a Quaternion, hence the separate
    // second type.
    return Make<WobbleDriver<RotationAccessor, Vector3>>(
        t, duration, RotationAccessor{&t, true},
        Wobble<Vector3>::Punch(punch, vibrato, elasticity));
}

TweenHandle PunchScale(Transform& t, Vector3 punch, float duration, int vibrato, float elasticity) {
    return Make<WobbleDriver<ScaleAccessor, Vector3>>(
        t, duration, ScaleAccessor{&t}, Wobble<Vector3>::Punch(punch, vibrato, elasticity));
}

TweenHandle ShakePosition(Transform& t, float duration, Vector3 strength, int vibrato,
                          float randomness, bool snap, bool fadeOut) {
    return Make<WobbleDriver<PositionAccessor, Vector3>>(
        t, duration, PositionAccessor{&t, true},
        Wobble<Vector3>::Shake(strength, vibrato, randomness, fadeOut), snap);
}

TweenHandle ShakeRotation(Transform& t, float duration, Vector3 strength, int vibrato,
                          float randomness, bool fadeOut) {
    return Make<WobbleDriver<RotationAccessor, Vector3>>(
        t, duration, RotationAccessor{&t, true},
        Wobble<Vector3>::Shake(strength, vibrato, randomness, fadeOut));
}

TweenHandle ShakeScale(Transform& t, float duration, Vector3 strength, int vibrato,
                       float randomness, bool fadeOut) {
    return Make<WobbleDriver<ScaleAccessor, Vector3>>(
        t, duration, ScaleAccessor{&t},
        Wobble<Vector3>::Shake(strength, vibrato, randomness, fadeOut));
}

SequenceHandle Jump(Transform& t, Vector3 end, float power, int jumps, float duration, bool snap) {
    return MakeJump(t, end, power, jumps, duration, snap, false);
}

SequenceHandle LocalJump(Transform& t, Vector3 end, float power, int jumps, float duration,
                         bool snap) {
    return MakeJump(t, end, power, jumps, duration, snap, true);
}

// The waypoints are world positions, and the transform's position at the start becomes the path's
// first point, so they need not include it. Waypoints that don't fit the shape throw here, from
// the driver's constructor.
TweenHandle MoveAlongPath(Transform& t, std::span<const Vector3> waypoints, float duration,
                          const PathOptions& options) {
    return Make<PathDriver>(t, duration, PositionAccessor{&t, false}, waypoints, options);
}

TweenHandle LocalMoveAlongPath(Transform& t, std::span<const Vector3> waypoints, float duration,
                               const PathOptions& options) {
    return Make<PathDriver>(t, duration, PositionAccessor{&t, true}, waypoints, options);
}

}  // namespace engine::tween
