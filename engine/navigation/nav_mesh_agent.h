#pragma once

// A navigation agent: walks its object over the navigation mesh to a destination, steering
// around obstacles and other agents, at up to `speed`, changing speed by at most `acceleration`
// per second and turning at up to `angularSpeed` degrees per second towards where it walks. It
// stops once it is within `stoppingDistance` of the destination (or at it, for 0).
//
// Setting the destination to where the agent stands (within its stopping distance) stops it
// there at once. A destination set before the mesh exists is kept and followed once it does.
// Moving the agent's object from code teleports it.

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

template <class T>
class TypeBuilder;
class NavigationWorld;

class NavMeshAgent : public Behaviour {
public:
    float speed = 3.5f;
    float angularSpeed = 120.0f;  // degrees per second
    float acceleration = 8.0f;
    float stoppingDistance = 0.0f;
    float radius = 0.5f;
    float height = 2.0f;

    // Returns false when the destination is off the mesh (once the mesh exists).
    bool SetDestination(Vector3 target);
    Vector3 destination() const { return destination_; }
    // Distance left along the path; the straight distance while the path is not yet planned.
    float remainingDistance() const;
    Vector3 velocity() const { return velocity_; }
    bool hasPath() const { return hasTarget_; }
    bool pathPending() const { return hasTarget_ && requestPending_; }
    bool isOnNavMesh() const { return crowdIndex_ >= 0; }

    bool isStopped() const { return stopped_; }
    // Holds the agent where it is (true) or lets it walk on along its path (false).
    void SetIsStopped(bool value);
    // Forgets the destination; the agent stops where it is.
    void ResetPath();
    // Moves the agent to a point (snapped to the mesh), keeping its destination.
    bool Warp(Vector3 position);

    void OnEnable() override;
    void OnDisable() override;
    bool MayMoveTransforms() const override { return true; }  // the crowd walks it
    static void Reflect(TypeBuilder<NavMeshAgent>& t);

private:
    friend class NavigationWorld;
    // Service side: after a placement, before and after a crowd update.
    void AfterPlaced();
    void BeforeCrowdUpdate();
    void AfterCrowdUpdate(float dt);
    void HaltInCrowd();
    bool RequestInCrowd();
    void UpdateParams();

    NavigationWorld* nav_ = nullptr;
    int crowdIndex_ = -1;
    Vector3 destination_;
    Vector3 target_;  // the destination's nearest point on the mesh
    Vector3 velocity_;
    Vector3 lastWritten_;
    float remaining_ = 0;
    bool hasTarget_ = false;
    bool requestPending_ = false;
    bool stopped_ = false;
    float appliedSpeed_ = -1, appliedAcceleration_ = -1;
};

}  // namespace engine
