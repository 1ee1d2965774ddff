#pragma once

// Tween descriptions stored as data assets ("data/tweens/ScaleUp.json"). Each kind turns itself
// into a running tween on a target supplied by the caller, and keeps no state of its own, so one
// asset can play on any number of targets at once. Only the duration and the kind's own fields
// are applied here; delay, easing and loops are the player's business.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/data/asset.h"
#include "engine/data/reflection.h"
#include "engine/tweening/ease.h"
#include "engine/tweening/loop_mode.h"
#include "engine/tweening/path.h"
#include "engine/tweening/transform_tweens.h"
#include "engine/tweening/tween_handle.h"
#include "game/tween/selective_vector.h"

namespace Tolvane::Tween {

using engine::tween::EaseCurve;
using engine::tween::LookAxisLock;
using engine::tween::LoopMode;
using engine::tween::PathPlaneMode;
using engine::tween::PathShape;
using engine::tween::RotationMode;
using engine::tween::TweenHandle;
using General::SelectiveVector2;
using General::SelectiveVector3;

enum class DOType : int32_t {
    Default = 0,  // tween to the value
    Punch = 1,
    Shake = 2,
};

class Tween : public engine::Asset {
public:
    static void Reflect(engine::TypeBuilder<Tween>& t);

    float Duration = 0;
    float Delay = 0;
    EaseCurve Ease = EaseCurve::Unset;
    int32_t LoopCount = 0;
    LoopMode LoopType = LoopMode::Restart;

    // Builds a tween of `component`'s object and returns it already running.
    virtual TweenHandle GetTween(engine::Component& component) const = 0;

    // Why this asset cannot animate `target` (empty when it can). Players check their entries
    // with it when their data loads.
    virtual std::string TargetProblem(const engine::Component& target) const;

protected:
    // Raises the problem above as an error naming the asset and the target.
    void CheckTarget(const engine::Component& target) const;
};

// Kinds that animate a screen rectangle: the target's own RectTransform, or the one on its
// object.

class DOAnchorMover : public Tween {
public:
    static void Reflect(engine::TypeBuilder<DOAnchorMover>& t);
    TweenHandle GetTween(engine::Component& component) const override;
    std::string TargetProblem(const engine::Component& target) const override;

    SelectiveVector2 TargetPosition;
    DOType Type = DOType::Default;
    int Vibrato = 10;
    int Elasticity = 1;
    float Randomness = 90;
    bool Fadeout = true;
    bool From = false;
    bool SetFromPosition = false;
    engine::Vector2 FromPosition;
    bool SnapValues = false;
};

class DOSizeDelta : public Tween {
public:
    static void Reflect(engine::TypeBuilder<DOSizeDelta>& t);
    TweenHandle GetTween(engine::Component& component) const override;
    std::string TargetProblem(const engine::Component& target) const override;

    SelectiveVector2 TargetSizeDelta;
    bool From = false;
    bool SetFromSizeDelta = false;
    engine::Vector2 FromSizeDelta;
    bool SnapValues = false;
};

// Kinds that animate a scene object's pose (position, rotation, scale).

class DOJumper : public Tween {
public:
    static void Reflect(engine::TypeBuilder<DOJumper>& t);
    TweenHandle GetTween(engine::Component& component) const override;

    SelectiveVector3 EndPosition;
    float JumpPower = 0;
    int JumpCount = 0;
    bool SnapValues = false;
    bool IsLocal = false;
};

class DOLookAt : public Tween {
public:
    static void Reflect(engine::TypeBuilder<DOLookAt>& t);
    TweenHandle GetTween(engine::Component& component) const override;

    engine::Vector3 TargetPosition;  // a world point
    LookAxisLock AxisConstraint = LookAxisLock::None;
    engine::Vector3 Up = engine::Vector3::up();
};

class DOMover : public Tween {
public:
    static void Reflect(engine::TypeBuilder<DOMover>& t);
    TweenHandle GetTween(engine::Component& component) const override;

    SelectiveVector3 TargetPosition;
    DOType Type = DOType::Default;
    int Vibrato = 10;
    int Elasticity = 1;
    float Randomness = 90;
    bool Fadeout = true;
    bool From = false;
    bool SetFromPosition = false;
    engine::Vector3 FromPosition;
    bool IsLocal = false;
    bool SnapValues = false;
};

class DOPather : public Tween {
public:
    static void Reflect(engine::TypeBuilder<DOPather>& t);
    TweenHandle GetTween(engine::Component& component) const override;
    void OnLoaded() override;

    std::vector<engine::Vector3> Path;
    PathShape PathType = PathShape::Linear;
    PathPlaneMode PathMode = PathPlaneMode::Ignore;
    int Resolution = 10;
    engine::Color PathColor{0, 1, 0, 1};  // only the path preview uses it
    bool IsLocal = false;
};

class DORotator : public Tween {
public:
    static void Reflect(engine::TypeBuilder<DORotator>& t);
    TweenHandle GetTween(engine::Component& component) const override;

    SelectiveVector3 TargetRotation;  // Euler degrees
    DOType Type = DOType::Default;
    int Vibrato = 10;
    int Elasticity = 1;
    float Randomness = 90;
    bool Fadeout = true;
    RotationMode RotateMode = RotationMode::Fast;
    bool From = false;
    bool SetFromRotation = false;
    engine::Vector3 FromRotation;  // Euler degrees
    bool IsLocal = false;
};

class DOScaler : public Tween {
public:
    static void Reflect(engine::TypeBuilder<DOScaler>& t);
    TweenHandle GetTween(engine::Component& component) const override;

    SelectiveVector3 TargetScale;
    DOType Type = DOType::Default;
    int Vibrato = 10;
    int Elasticity = 1;
    float Randomness = 90;
    bool Fadeout = true;
    bool From = false;
    bool SetFromScale = false;
    engine::Vector3 FromScale;
};

}  // namespace Tolvane::Tween
