#pragma once

// A ragdoll that takes over a character's body while it is enabled: placed on the ragdoll root
// (an object that starts inactive), it falls from the pose the body has when it is switched on.
//
// It binds by name to the joints under `skeleton` (Hips, Spine, Chest, Neck, Head, UpperArm.L,
// LowerArm.L, Hand.L, the same .R, UpperLeg.L, LowerLeg.L, Foot.L, the same .R), simulates a
// particle figure through them and writes the joints' poses after animation, every frame. A body
// without those joints falls as one rounded stick that moves `body` (a capsule visual).
//
// It collides with the solid colliders on layers its object meets, other than those of its own
// character (below the skeleton, or below the ragdoll object's parent) and character movers. It
// starts with `startVelocity` (the top of the body's speed, in the character's own frame) plus
// whatever Push gave it, toppling about its feet, and stops simulating once it has lain still for a
// moment.

#include <array>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/transform.h"
#include "engine/physics/ragdoll_solver.h"

namespace engine {

template <class T>
class TypeBuilder;
class Collider;

class Ragdoll : public Behaviour {
public:
    static constexpr int kJointCount = 17;
    // The joint names a skeleton binds by, in the order of the particles.
    static const std::array<const char*, kJointCount> kJointNames;

    Ref<Transform> skeleton;  // where the joints are looked for; empty: this object's parent
    Ref<Transform> body;      // moved when the skeleton has no joints
    Vector3 startVelocity{0, 0, 0.8f};
    float friction = 0.7f;

    // Adds `velocity` (world space) to the top of the body, the rest in proportion to height:
    // the body topples away. Before the ragdoll is switched on, it keeps the push for the start.
    void Push(Vector3 velocity);

    bool asleep() const { return running_ && solver_.asleep(); }
    bool running() const { return running_; }
    // Whether it bound to a skeleton's joints (otherwise it moves `body`, or nothing).
    bool boundToJoints() const { return joints_[0] != nullptr; }
    const physics::RagdollSolver& solver() const { return solver_; }

    void OnLoaded() override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;
    static void Reflect(TypeBuilder<Ragdoll>& t);

private:
    // How a driven transform takes its rotation from the particles.
    struct Drive {
        Transform* transform = nullptr;
        int particle = 0, aim = 0;   // the transform sits at `particle` and points at `aim`
        int sideA = -1, sideB = -1;  // with a side pair: a frame; without: the aim carried along
        Quaternion offset;           // framed: the transform's rotation in the frame
        Vector3 lastAim;             // carried: the aim it last had
        Quaternion rotation;         // carried: the rotation it last had
    };

    Transform& SkeletonRoot() const;
    void FindJoints();
    void BuildFigure();
    void BuildStick();
    void AddDrive(Transform* t, int particle, int aim, int sideA = -1, int sideB = -1);
    void StartMoving();
    void ApplyPush(Vector3 velocity);
    void GatherShapes();
    void WritePose();

    physics::RagdollSolver solver_;
    std::array<Transform*, kJointCount> joints_{};
    std::array<Drive, kJointCount> drives_{};
    int driveCount_ = 0;
    Vector3 pendingPush_;
    float pending_ = 0;  // seconds not yet simulated
    bool running_ = false;
    std::vector<Collider*> candidates_;
    std::vector<physics::WorldShape> shapes_;
};

}  // namespace engine
