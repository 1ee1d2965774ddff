/*
 * Implements the kinds of tween asset: each holds stored settings, and its GetTween turns them
 * into an engine tween on the component it is given. The common path checks the target, works out
 * the end value with flagged axes filled in from the current pose, then picks a shake, a punch or
 * a plain tween, the last with optional from settings. Of the shared settings only Duration is
 * used here; delay, curve and loops are left to the caller. GetTween is const, so one asset can
 * serve several targets.
 */
#include "game/tween/tween.h"

#include <span>

#include "engine/core/error.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/tweening/ui_tweens.h"
#include "engine/ui/ui_elements.h"

namespace Tolvane::Tween {

namespace tw = engine::tween;
using engine::Transform;
using engine::Vector3;

namespace {

// Plain tween, then the from settings: a from-tween jumps to the end value at once and plays
// back; with a start value it jumps there instead and plays to the end.
template <class Start>
TweenHandle ApplyFrom(TweenHandle h, bool from, bool setFrom, Start start) {
    // The start value counts only together with from; setFrom alone changes nothing. With the
    // target at 0 and an end value of 5, from plays 5 to 0, and a start of 2 makes it 2 to 5.
    if (!from) return h;
    if (setFrom) return h.From(start);
    return h.From();
}

// Takes the target itself when it is a RectTransform, otherwise looks for one on its object. The
// const_cast lets TargetProblem and GetTween share one lookup: the first only tests the pointer,
// and the second was given a non-const component.
engine::RectTransform* RectOf(const engine::Component& target) {
    if (auto* rect = dynamic_cast<const engine::RectTransform*>(&target))
        return const_cast<engine::RectTransform*>(rect);
    return target.gameObject().GetComponent<engine::RectTransform>();
}

const char* const kNeedsRect = "a screen-rectangle tween needs a RectTransform on its object";

}  // namespace

void Tween::Reflect(engine::TypeBuilder<Tween>& t) {
    t.Field("Duration", &Tween::Duration)
        .Field("Delay", &Tween::Delay)
        .Field("Ease", &Tween::Ease)
        .Field("LoopCount", &Tween::LoopCount)
        .Field("LoopType", &Tween::LoopType);
}

std::string Tween::TargetProblem(const engine::Component&) const {
    return {};  // every component's object has a pose
}

// Calls the virtual TargetProblem, so a kind can apply its own test; an empty text means the
// target fits. DOTweener::OnLoaded asks the same for level data, and repeating it here covers
// targets set in other ways.
void Tween::CheckTarget(const engine::Component& target) const {
    std::string problem = TargetProblem(target);
    if (!problem.empty())
        throw engine::InvalidOperationError(Describe() + " cannot animate " + target.Describe() +
                                            ": " + problem);
}

// ---- DOAnchorMover ----

void DOAnchorMover::Reflect(engine::TypeBuilder<DOAnchorMover>& t) {
    t.Field("TargetPosition", &DOAnchorMover::TargetPosition)
        .Field("Type", &DOAnchorMover::Type)
        .Field("Vibrato", &DOAnchorMover::Vibrato)
        .Field("Elasticity", &DOAnchorMover::Elasticity)
        .Field("Randomness", &DOAnchorMover::Randomness)
        .Field("Fadeout", &DOAnchorMover::Fadeout)
        .Field("From", &DOAnchorMover::From)
        .Field("SetFromPosition", &DOAnchorMover::SetFromPosition)
        .Field("FromPosition", &DOAnchorMover::FromPosition)
        .Field("SnapValues", &DOAnchorMover::SnapValues);
}

std::string DOAnchorMover::TargetProblem(const engine::Component& target) const {
    return RectOf(target) ? std::string() : kNeedsRect;
}

TweenHandle DOAnchorMover::GetTween(engine::Component& component) const {
    CheckTarget(component);
    // Dereferencing is valid only because CheckTarget has thrown if RectOf finds nothing.
    engine::RectTransform& rect = *RectOf(component);
    // The kept axes are read now, when the tween is built. A sequence builds all its steps before
    // it plays, so a flagged axis in a later step keeps the position from before the timeline, not
    // the one the earlier steps lead to.
    engine::Vector2 value = TargetPosition.GetValue(rect.anchoredPosition());
    // Shake and Punch return before ApplyFrom, so the from settings do nothing for them. Mind the
    // argument order: Shake takes Duration before the vector, Punch after it.
    switch (Type) {
        case DOType::Shake:
            return tw::ShakeAnchoredPosition(rect, Duration, value, Vibrato, Randomness, SnapValues,
                                             Fadeout);
        case DOType::Punch:
            return tw::PunchAnchoredPosition(rect, value, Duration, Vibrato,
                                             static_cast<float>(Elasticity), SnapValues);
        default:
            break;
    }
    return ApplyFrom(tw::MoveAnchoredPosition(rect, value, Duration, SnapValues), From,
                     SetFromPosition, FromPosition);
}

// ---- DOSizeDelta ----

void DOSizeDelta::Reflect(engine::TypeBuilder<DOSizeDelta>& t) {
    t.Field("TargetSizeDelta", &DOSizeDelta::TargetSizeDelta)
        .Field("From", &DOSizeDelta::From)
        .Field("SetFromSizeDelta", &DOSizeDelta::SetFromSizeDelta)
        .Field("FromSizeDelta", &DOSizeDelta::FromSizeDelta)
        .Field("SnapValues", &DOSizeDelta::SnapValues);
}

std::string DOSizeDelta::TargetProblem(const engine::Component& target) const {
    return RectOf(target) ? std::string() : kNeedsRect;
}

TweenHandle DOSizeDelta::GetTween(engine::Component& component) const {
    CheckTarget(component);
    engine::RectTransform& rect = *RectOf(component);
    // With a current size of (100, 40) and a stored (200, 0) whose ToY flag is set, the value is
    // (200, 40), so only the width changes.
    engine::Vector2 value = TargetSizeDelta.GetValue(rect.sizeDelta());
    return ApplyFrom(tw::ChangeSizeDelta(rect, value, Duration, SnapValues), From, SetFromSizeDelta,
                     FromSizeDelta);
}

// ---- DOJumper ----

void DOJumper::Reflect(engine::TypeBuilder<DOJumper>& t) {
    t.Field("EndPosition", &DOJumper::EndPosition)
        .Field("JumpPower", &DOJumper::JumpPower)
        .Field("JumpCount", &DOJumper::JumpCount)
        .Field("SnapValues", &DOJumper::SnapValues)
        .Field("IsLocal", &DOJumper::IsLocal);
}

TweenHandle DOJumper::GetTween(engine::Component& component) const {
    CheckTarget(component);
    Transform& t = component.transform();
    // Masked axes come from the world position even for a local jump.
    Vector3 end = EndPosition.GetValue(t.position());
    if (IsLocal) return tw::LocalJump(t, end, JumpPower, JumpCount, Duration, SnapValues);
    return tw::Jump(t, end, JumpPower, JumpCount, Duration, SnapValues);
}

// ---- DOLookAt ----

void DOLookAt::Reflect(engine::TypeBuilder<DOLookAt>& t) {
    t.Field("TargetPosition", &DOLookAt::TargetPosition)
        .Field("AxisConstraint", &DOLookAt::AxisConstraint)
        .Field("Up", &DOLookAt::Up);
}

TweenHandle DOLookAt::GetTween(engine::Component& component) const {
    CheckTarget(component);
    // TargetPosition goes in as stored; no axis is filled in from the current pose.
    return tw::LookAt(component.transform(), TargetPosition, Duration, AxisConstraint, Up);
}

// ---- DOMover ----

void DOMover::Reflect(engine::TypeBuilder<DOMover>& t) {
    t.Field("TargetPosition", &DOMover::TargetPosition)
        .Field("Type", &DOMover::Type)
        .Field("Vibrato", &DOMover::Vibrato)
        .Field("Elasticity", &DOMover::Elasticity)
        .Field("Randomness", &DOMover::Randomness)
        .Field("Fadeout", &DOMover::Fadeout)
        .Field("From", &DOMover::From)
        .Field("SetFromPosition", &DOMover::SetFromPosition)
        .Field("FromPosition", &DOMover::FromPosition)
        .Field("IsLocal", &DOMover::IsLocal)
        .Field("SnapValues", &DOMover::SnapValues);
}

TweenHandle DOMover::GetTween(engine::Component& component) const {
    CheckTarget(component);
    Transform& t = component.transform();
    // The current position must come from the space the tween plays in. For a local move from (1,
    // 2, 3) with stored x 5 and ToY and ToZ set, the value is (5, 2, 3) and only x moves.
    Vector3 value = TargetPosition.GetValue(IsLocal ? t.localPosition() : t.position());
    // Neither Shake nor Punch is told about IsLocal; for them it has only decided where flagged
    // axes were read.
    switch (Type) {
        case DOType::Shake:
            return tw::ShakePosition(t, Duration, value, Vibrato, Randomness, SnapValues, Fadeout);
        case DOType::Punch:
            return tw::PunchPosition(t, value, Duration, Vibrato, static_cast<float>(Elasticity),
                                     SnapValues);
        default:
            break;
    }
    TweenHandle h = IsLocal ? tw::LocalMove(t, value, Duration, SnapValues)
                            : tw::Move(t, value, Duration, SnapValues);
    return ApplyFrom(h, From, SetFromPosition, FromPosition);
}

// ---- DOPather ----

void DOPather::Reflect(engine::TypeBuilder<DOPather>& t) {
    t.Field("Path", &DOPather::Path)
        .Field("PathType", &DOPather::PathType)
        .Field("PathMode", &DOPather::PathMode)
        .Field("Resolution", &DOPather::Resolution)
        .Field("PathColor", &DOPather::PathColor)
        .Field("IsLocal", &DOPather::IsLocal);
}

// Only the count is checked, and only for CubicBezier: 6 waypoints pass as two curves, 7 are
// refused, and an empty path passes because 0 is divisible by 3.
void DOPather::OnLoaded() {
    // Caught here rather than when the path first plays, halfway through a level.
    if (PathType == PathShape::CubicBezier && Path.size() % 3 != 0)
        throw engine::DataError(
            "Path: a CubicBezier path needs its waypoints in threes (two "
            "controls and an end point), got " +
            std::to_string(Path.size()));
    // A Resolution below 1 is allowed: the path plays it as 1.
}

TweenHandle DOPather::GetTween(engine::Component& component) const {
    CheckTarget(component);
    tw::PathOptions options;
    options.shape = PathType;
    options.planeMode = PathMode;
    options.resolution = Resolution;
    options.previewColor = PathColor;
    // The span only views the asset's Path; no waypoints are copied at this point.
    std::span<const Vector3> points(Path);
    if (IsLocal) return tw::LocalMoveAlongPath(component.transform(), points, Duration, options);
    return tw::MoveAlongPath(component.transform(), points, Duration, options);
}

// ---- DORotator ----

void DORotator::Reflect(engine::TypeBuilder<DORotator>& t) {
    t.Field("TargetRotation", &DORotator::TargetRotation)
        .Field("Type", &DORotator::Type)
        .Field("Vibrato", &DORotator::Vibrato)
        .Field("Elasticity", &DORotator::Elasticity)
        .Field("Randomness", &DORotator::Randomness)
        .Field("Fadeout", &DORotator::Fadeout)
        .Field("RotateMode", &DORotator::RotateMode)
        .Field("From", &DORotator::From)
        .Field("SetFromRotation", &DORotator::SetFromRotation)
        .Field("FromRotation", &DORotator::FromRotation)
        .Field("IsLocal", &DORotator::IsLocal);
}

TweenHandle DORotator::GetTween(engine::Component& component) const {
    CheckTarget(component);
    Transform& t = component.transform();
    // Flagged axes keep the current Euler angles, local or world to match the plain rotation: from
    // (0, 90, 0) with stored z 45 and ToX and ToY set, the value is (0, 90, 45).
    Vector3 value = TargetRotation.GetValue(IsLocal ? t.localEulerAngles() : t.eulerAngles());
    switch (Type) {
        case DOType::Shake:
            return tw::ShakeRotation(t, Duration, value, Vibrato, Randomness, Fadeout);
        case DOType::Punch:
            return tw::PunchRotation(t, value, Duration, Vibrato, static_cast<float>(Elasticity));
        default:
            break;
    }
    // RotateMode reaches only the plain rotation; Shake and Punch have returned without it.
    TweenHandle h = IsLocal ? tw::LocalRotate(t, value, Duration, RotateMode)
                            : tw::Rotate(t, value, Duration, RotateMode);
    return ApplyFrom(h, From, SetFromRotation, FromRotation);
}

// ---- DOScaler ----

void DOScaler::Reflect(engine::TypeBuilder<DOScaler>& t) {
    t.Field("TargetScale", &DOScaler::TargetScale)
        .Field("Type", &DOScaler::Type)
        .Field("Vibrato", &DOScaler::Vibrato)
        .Field("Elasticity", &DOScaler::Elasticity)
        .Field("Randomness", &DOScaler::Randomness)
        .Field("Fadeout", &DOScaler::Fadeout)
        .Field("From", &DOScaler::From)
        .Field("SetFromScale", &DOScaler::SetFromScale)
        .Field("FromScale", &DOScaler::FromScale);
}

TweenHandle DOScaler::GetTween(engine::Component& component) const {
    CheckTarget(component);
    Transform& t = component.transform();
    Vector3 value = TargetScale.GetValue(t.localScale());
    switch (Type) {
        case DOType::Shake:
            return tw::ShakeScale(t, Duration, value, Vibrato, Randomness, Fadeout);
        case DOType::Punch:
            return tw::PunchScale(t, value, Duration, Vibrato, static_cast<float>(Elasticity));
        default:
            break;
    }
    // With scale 1 and a stored target of 0, From starts at 0 and grows back to 1. Adding
    // SetFromScale with a FromScale of 0.5 makes it shrink from 0.5 to 0 instead.
    return ApplyFrom(tw::Scale(t, value, Duration), From, SetFromScale, FromScale);
}

}  // namespace Tolvane::Tween
