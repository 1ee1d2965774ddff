#pragma once

// Tweens of a transform's pose. Each starts on its own, reads the pose it starts from when it
// starts playing (after its delay, or when its sequence reaches it), and is killed quietly when
// the transform is destroyed.

#include <cstdint>
#include <span>

#include "engine/core/transform.h"
#include "engine/tweening/path.h"
#include "engine/tweening/tween_handle.h"

namespace engine::tween {

// How a rotation tween reads its end value. Values are what level data stores.
enum class RotationMode : int32_t {
    Fast = 0,           // to the end rotation the shorter way (never a full turn or more)
    FastBeyond360 = 1,  // from the start Euler angles to the end ones: 0 to 720 turns twice
    WorldAxisAdd = 2,   // turns by the end value about the world (parent) axes
    LocalAxisAdd = 3,   // turns by the end value about the object's own axes
};

// The one axis a look-at tween turns about (None: any). Values are what level data stores.
enum class LookAxisLock : int32_t { None = 0, X = 2, Y = 4, Z = 8, W = 16 };

// World position.
TweenHandle Move(Transform& t, Vector3 end, float duration, bool snap = false);
// Position in the parent's space.
TweenHandle LocalMove(Transform& t, Vector3 end, float duration, bool snap = false);
// World rotation to Euler angles in degrees (or by them, in the add modes).
TweenHandle Rotate(Transform& t, Vector3 endEuler, float duration,
                   RotationMode mode = RotationMode::Fast);
TweenHandle LocalRotate(Transform& t, Vector3 endEuler, float duration,
                        RotationMode mode = RotationMode::Fast);
// Local scale.
TweenHandle Scale(Transform& t, Vector3 end, float duration);
// Turns so that the forward axis points at a world point. With an axis lock only the Euler
// angle about that axis changes (W has no meaning for a rotation and locks nothing).
TweenHandle LookAt(Transform& t, Vector3 worldPoint, float duration,
                   LookAxisLock lock = LookAxisLock::None, Vector3 up = Vector3::up());

// Punches spring out by `punch` and swing back `vibrato` times, ending where they started;
// elasticity 0 to 1 says how far the swings go behind the start. Positions move in the parent's
// space, rotations turn by Euler degrees about the object's own axes.
TweenHandle PunchPosition(Transform& t, Vector3 punch, float duration, int vibrato = 10,
                          float elasticity = 1.0f, bool snap = false);
TweenHandle PunchRotation(Transform& t, Vector3 punch, float duration, int vibrato = 10,
                          float elasticity = 1.0f);
TweenHandle PunchScale(Transform& t, Vector3 punch, float duration, int vibrato = 10,
                       float elasticity = 1.0f);

// Shakes jump between random offsets within `strength`, `vibrato` times, each jump turned up to
// `randomness` degrees from straight back; with fadeOut they die down. They end where they
// started.
TweenHandle ShakePosition(Transform& t, float duration, Vector3 strength, int vibrato = 10,
                          float randomness = 90.0f, bool snap = false, bool fadeOut = true);
TweenHandle ShakeRotation(Transform& t, float duration, Vector3 strength, int vibrato = 10,
                          float randomness = 90.0f, bool fadeOut = true);
TweenHandle ShakeScale(Transform& t, float duration, Vector3 strength, int vibrato = 10,
                       float randomness = 90.0f, bool fadeOut = true);

// Hops `jumps` times (at least once) of height `power` on the way to `end`, landing on it. The
// handle is a sequence, so the jump can be eased, looped and completed as one.
SequenceHandle Jump(Transform& t, Vector3 end, float power, int jumps, float duration,
                    bool snap = false);
SequenceHandle LocalJump(Transform& t, Vector3 end, float power, int jumps, float duration,
                         bool snap = false);

// Follows a path from the position at the start through `waypoints` (world or parent space).
TweenHandle MoveAlongPath(Transform& t, std::span<const Vector3> waypoints, float duration,
                          const PathOptions& options = {});
TweenHandle LocalMoveAlongPath(Transform& t, std::span<const Vector3> waypoints, float duration,
                               const PathOptions& options = {});

}  // namespace engine::tween
