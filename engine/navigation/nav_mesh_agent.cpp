#include "engine/navigation/nav_mesh_agent.h"

#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMeshQuery.h>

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
constexpr float kTeleportSqr = 1e-6f;

float Flat(Vector3 a, Vector3 b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

Vector3 FromArray(const float* v) {
    return {v[0], v[1], v[2]};
}

bool Finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

void NavMeshAgent::FillParams(dtCrowdAgentParams& p) const {
    p = dtCrowdAgentParams{};
    p.radius = radius;
    p.height = height;
    p.maxAcceleration = acceleration;
    p.maxSpeed = speed;
    p.collisionQueryRange = radius * 12.0f;
    p.pathOptimizationRange = radius * 30.0f;
    p.separationWeight = 2.0f;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                    DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    p.obstacleAvoidanceType = 0;
    p.queryFilterType = 0;
    p.userData = nullptr;
}

// ---- game side ----

bool NavMeshAgent::SetDestination(Vector3 target) {
    if (!Finite(target))
        throw InvalidOperationError(Describe() + ": destination is not a finite point");
    destination_ = target;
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
    if (hasTarget_ && requestPending_) return Flat(transform().position(), destination_);
    return remaining_;
}

void NavMeshAgent::SetIsStopped(bool value) {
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
    if (!nav_) return false;
    if (crowdIndex_ >= 0) {
        nav_->crowd()->removeAgent(crowdIndex_);
        crowdIndex_ = -1;
    }
    return nav_->Place(*this);
}

// ---- service side ----

void NavMeshAgent::HaltInCrowd() {
    velocity_ = Vector3::zero();
    if (!nav_ || crowdIndex_ < 0 || !nav_->crowd()) return;
    dtCrowd& crowd = *nav_->crowd();
    crowd.resetMoveTarget(crowdIndex_);
    dtCrowdAgent* ag = crowd.getEditableAgent(crowdIndex_);
    for (float* v : {ag->vel, ag->dvel, ag->nvel}) v[0] = v[1] = v[2] = 0.0f;
}

bool NavMeshAgent::RequestInCrowd() {
    dtCrowd& crowd = *nav_->crowd();
    const float pos[3] = {destination_.x, destination_.y, destination_.z};
    // Search wide and tall: designers give destinations at the agent's own height.
    const float extents[3] = {2.0f, height * 2.0f, 2.0f};
    dtPolyRef ref = 0;
    float nearest[3];
    if (dtStatusFailed(
            nav_->query()->findNearestPoly(pos, extents, nav_->filter(), &ref, nearest)) ||
        !ref) {
        hasTarget_ = false;
        requestPending_ = false;
        HaltInCrowd();
        return false;
    }
    target_ = FromArray(nearest);
    if (stopped_) return true;
    return crowd.requestMoveTarget(crowdIndex_, ref, nearest);
}

void NavMeshAgent::UpdateParams() {
    if (speed == appliedSpeed_ && acceleration == appliedAcceleration_) return;
    dtCrowdAgentParams params;
    FillParams(params);
    nav_->crowd()->updateAgentParameters(crowdIndex_, &params);
    appliedSpeed_ = speed;
    appliedAcceleration_ = acceleration;
}

void NavMeshAgent::AfterPlaced() {
    const dtCrowdAgent* ag = nav_->crowd()->getAgent(crowdIndex_);
    lastWritten_ = FromArray(ag->npos);
    transform().SetPosition(lastWritten_);
    appliedSpeed_ = speed;
    appliedAcceleration_ = acceleration;
    if (hasTarget_ && !RequestInCrowd()) remaining_ = 0;
}

void NavMeshAgent::BeforeCrowdUpdate() {
    if ((transform().position() - lastWritten_).sqrMagnitude() > kTeleportSqr) {
        // Moved by game code since the last frame: continue from there.
        nav_->crowd()->removeAgent(crowdIndex_);
        crowdIndex_ = -1;
        nav_->Place(*this);
        return;
    }
    UpdateParams();
}

void NavMeshAgent::AfterCrowdUpdate(float dt) {
    const dtCrowdAgent* ag = nav_->crowd()->getAgent(crowdIndex_);
    const Vector3 pos = FromArray(ag->npos);
    transform().SetPosition(pos);
    lastWritten_ = pos;
    velocity_ = FromArray(ag->vel);

    if (hasTarget_ && !stopped_) {
        if (ag->targetState == DT_CROWDAGENT_TARGET_VALID) requestPending_ = false;
        if (ag->targetState == DT_CROWDAGENT_TARGET_FAILED) {
            hasTarget_ = false;
            requestPending_ = false;
            HaltInCrowd();
        } else if (!requestPending_) {
            // Along the corners of the path, then straight on to the target.
            float d = 0;
            Vector3 prev = pos;
            for (int i = 0; i < ag->ncorners; ++i) {
                const Vector3 c = FromArray(&ag->cornerVerts[i * 3]);
                d += Flat(prev, c);
                prev = c;
            }
            const bool reachesEnd =
                ag->ncorners > 0 && (ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END);
            if (!reachesEnd) d += Flat(prev, target_);
            remaining_ = d;
            if (d <= std::max(stoppingDistance, kArrival)) {
                hasTarget_ = false;
                HaltInCrowd();
            }
        }
    }

    // Turn towards where it walks, at most angularSpeed degrees this frame.
    const Vector3 flat{velocity_.x, 0.0f, velocity_.z};
    if (flat.sqrMagnitude() > 1e-4f && dt > 0) {
        Transform& t = transform();
        const Quaternion goal = Quaternion::LookRotation(flat.normalized(), Vector3::up());
        t.SetRotation(Quaternion::RotateTowards(t.rotation(), goal, angularSpeed * dt));
    }
}

}  // namespace engine
