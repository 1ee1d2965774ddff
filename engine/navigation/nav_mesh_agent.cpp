/*
 * Moves an object along the navigation mesh by mirroring it in a crowd slot. Game calls record a
 * destination and pass it on if the agent already has a slot; otherwise it waits until
 * AfterPlaced. On each crowd step BeforeCrowdUpdate must run first, to catch moves made by game
 * code, and AfterCrowdUpdate last, to copy position and velocity back and test for arrival.
 * hasTarget_ says there is somewhere to go, requestPending_ that no path is known yet, and a
 * negative crowdIndex_ that there is no slot.
 */
#include "engine/navigation/nav_mesh_agent.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/error.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/data/reflection.h"
#include "engine/navigation/navigation_world.h"

namespace engine {

namespace {

// Closer than this to its destination, an agent with no stopping distance has arrived.
constexpr float kArrival = 0.05f;
// A squared distance: a move of more than 0.001 units counts as a teleport.
constexpr float kTeleportSqr = 1e-6f;

float Flat(Vector3 a, Vector3 b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

bool Finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

// ---- game side ----

bool NavMeshAgent::SetDestination(Vector3 target) {
    if (!Finite(target))
        throw InvalidOperationError(Describe() + ": destination is not a finite point");
    destination_ = target;
    // Holds the raw point until RequestInCrowd replaces it with the nearest point on the mesh.
    target_ = target;
    const Vector3 here = transform().position();
    if (Flat(here, target) <= std::max(stoppingDistance, kArrival) &&
        std::fabs(here.y - target.y) <= height) {
        // Sent to where it stands: it stops here and now.
        hasTarget_ = false;
        requestPending_ = false;
        remaining_ = Flat(here, target);
        HaltInCrowd();
        return true;
    }
    hasTarget_ = true;
    requestPending_ = true;
    if (crowdIndex_ < 0 || !nav_ || nav_->isDirty()) return true;  // planned once placed
    return RequestInCrowd();
}

float NavMeshAgent::remainingDistance() const {
    // Until the path is ready, remaining_ still belongs to an earlier one, so the straight
    // distance stands in.
    if (hasTarget_ && requestPending_) return Flat(transform().position(), destination_);
    return remaining_;
}

void NavMeshAgent::SetIsStopped(bool value) {
    // Stopping keeps the destination, so clearing the flag can request the path again.
    stopped_ = value;
    if (value)
        HaltInCrowd();
    else if (hasTarget_ && crowdIndex_ >= 0)
        RequestInCrowd();
}

void NavMeshAgent::ResetPath() {
    hasTarget_ = false;
    requestPending_ = false;
    remaining_ = 0;
    HaltInCrowd();
}

bool NavMeshAgent::Warp(Vector3 position) {
    if (!Finite(position))
        throw InvalidOperationError(Describe() + ": warp target is not a finite point");
    transform().SetPosition(position);
    // The object has moved even when this returns false; the result tells only whether the agent
    // was placed.
    if (!nav_) return false;
    if (crowdIndex_ >= 0) {
        nav_->RemoveFromCrowd(crowdIndex_);
        crowdIndex_ = -1;
    }
    return nav_->Place(*this);
}

// ---- service side ----

void NavMeshAgent::HaltInCrowd() {
    velocity_ = Vector3::zero();
    if (!nav_ || crowdIndex_ < 0 || !nav_->isBuilt()) return;
    nav_->HaltInCrowd(crowdIndex_);
}

bool NavMeshAgent::RequestInCrowd() {
    // Search wide and tall: designers give destinations at the agent's own height.
    Vector3 nearest;
    const MoveRequest sent = nav_->RequestMove(crowdIndex_, destination_,
                                               {2.0f, height * 2.0f, 2.0f}, !stopped_, nearest);
    if (sent == MoveRequest::OffMesh) {
        hasTarget_ = false;
        requestPending_ = false;
        HaltInCrowd();
        return false;
    }
    target_ = nearest;
    return sent == MoveRequest::Sent;
}

void NavMeshAgent::UpdateParams() {
    if (speed == appliedSpeed_ && acceleration == appliedAcceleration_) return;
    nav_->UpdateParams(crowdIndex_, *this);
    appliedSpeed_ = speed;
    appliedAcceleration_ = acceleration;
}

void NavMeshAgent::AfterPlaced() {
    // The crowd may have shifted the agent onto the mesh. Its position is written back and
    // remembered, or the next BeforeCrowdUpdate would take the difference for a teleport.
    lastWritten_ = nav_->CrowdAgent(crowdIndex_).position;
    transform().SetPosition(lastWritten_);
    appliedSpeed_ = speed;
    appliedAcceleration_ = acceleration;
    if (hasTarget_ && !RequestInCrowd()) remaining_ = 0;
}

void NavMeshAgent::BeforeCrowdUpdate() {
    if ((transform().position() - lastWritten_).sqrMagnitude() > kTeleportSqr) {
        // Moved by game code since the last frame: continue from there.
        nav_->RemoveFromCrowd(crowdIndex_);
        crowdIndex_ = -1;
        nav_->Place(*this);
        return;
    }
    UpdateParams();
}

void NavMeshAgent::AfterCrowdUpdate(float dt) {
    const CrowdAgentState ag = nav_->CrowdAgent(crowdIndex_);
    const Vector3 pos = ag.position;
    transform().SetPosition(pos);
    lastWritten_ = pos;
    velocity_ = ag.velocity;

    if (hasTarget_ && !stopped_) {
        using Target = CrowdAgentState::Target;
        if (ag.target == Target::Valid) requestPending_ = false;
        if (ag.target == Target::Failed) {
            hasTarget_ = false;
            requestPending_ = false;
            HaltInCrowd();
        } else if (!requestPending_) {
            // Along the corners of the path, then straight on to the target.
            float d = 0;
            Vector3 prev = pos;
            for (int i = 0; i < ag.corners; ++i) {
                d += Flat(prev, ag.corner[i]);
                prev = ag.corner[i];
            }
            // The crowd lists only the next few corners. From 0, 0 by way of 3, 0 to 3, 4 the
            // distance is 7; if that corner is not the end and the target lies at 3, 10, the
            // straight rest adds 6.
            if (!(ag.corners > 0 && ag.lastCornerIsEnd)) d += Flat(prev, target_);
            remaining_ = d;
            if (d <= std::max(stoppingDistance, kArrival)) {
                hasTarget_ = false;
                HaltInCrowd();
            }
        }
    }

    // Turn towards where it walks, at most angularSpeed degrees this frame.
    const Vector3 flat{velocity_.x, 0.0f, velocity_.z};
    // Below 0.01 units a second the direction is mostly noise and would make the agent twitch.
    if (flat.sqrMagnitude() > 1e-4f && dt > 0) {
        Transform& t = transform();
        const Quaternion goal = Quaternion::LookRotation(flat.normalized(), Vector3::up());
        t.SetRotation(Quaternion::RotateTowards(t.rotation(), goal, angularSpeed * dt));
    }
}

}  // namespace engine
