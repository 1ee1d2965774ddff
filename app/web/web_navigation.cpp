// The navigation service for the browser build, where the navigation mesh library has no
// WebAssembly build: the same components and level data, with agents walking straight at
// their destination (at the same speed, acceleration, turning rate and stopping distance)
// instead of along a path around obstacles. Levels whose patrol routes are straight lines play
// as on the desktop.

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/error.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/data/reflection.h"
#include "engine/navigation/nav_mesh_agent.h"
#include "engine/navigation/navigation_world.h"
#include "engine/physics/physics_world.h"

namespace engine {

namespace {

constexpr float kArrival = 0.05f;
constexpr float kTeleportSqr = 1e-6f;
constexpr float kMaxFrameTime = 0.1f;

float Flat(Vector3 a, Vector3 b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

bool Finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

// ---- service ----

NavigationWorld::NavigationWorld(World& world) : WorldService(world) {
    world.Service<PhysicsWorld>();
    world.SubscribePhase(FramePhase::Physics, PhaseSlot::Navigation, *this);
}

NavigationWorld::~NavigationWorld() {
    for (NavMeshAgent* a : agents_) {
        a->crowdIndex_ = -1;
        a->nav_ = nullptr;
    }
}

void NavigationWorld::ReleaseMesh() {}

void NavigationWorld::SetSettings(const NavMeshBuildSettings& settings) {
    settings_ = settings;
    dirty_ = true;
}

const dtQueryFilter* NavigationWorld::filter() const {
    return nullptr;
}

void NavigationWorld::OnPhase(FramePhase phase) {
    if (phase == FramePhase::Physics) Update(world().time().deltaTime);
}

bool NavigationWorld::EnsureBuilt() {
    if (dirty_) Build();
    return true;
}

bool NavigationWorld::Build() {
    dirty_ = false;
    ++buildCount_;
    return true;
}

bool NavigationWorld::SamplePosition(Vector3 point, float maxDistance, Vector3& out) {
    out = point;
    return maxDistance >= 0;
}

bool NavigationWorld::Place(NavMeshAgent& agent) {
    agent.crowdIndex_ = 0;
    agent.AfterPlaced();
    return true;
}

void NavigationWorld::Register(NavMeshAgent& agent) {
    if (std::find(agents_.begin(), agents_.end(), &agent) != agents_.end()) return;
    agents_.push_back(&agent);
    agent.nav_ = this;
    Place(agent);
}

void NavigationWorld::Unregister(NavMeshAgent& agent) {
    auto it = std::find(agents_.begin(), agents_.end(), &agent);
    if (it == agents_.end()) return;
    agent.crowdIndex_ = -1;
    agents_.erase(it);
}

void NavigationWorld::Update(float dt) {
    if (agents_.empty()) return;
    EnsureBuilt();
    dt = Mathf::Clamp(dt, 0.0f, kMaxFrameTime);
    for (size_t i = 0; i < agents_.size(); ++i) {
        agents_[i]->BeforeCrowdUpdate();
        agents_[i]->AfterCrowdUpdate(dt);
    }
}

// ---- agent ----

bool NavMeshAgent::SetDestination(Vector3 target) {
    if (!Finite(target))
        throw InvalidOperationError(Describe() + ": destination is not a finite point");
    destination_ = target;
    target_ = target;
    const Vector3 here = transform().position();
    remaining_ = Flat(here, target);
    if (remaining_ <= std::max(stoppingDistance, kArrival) &&
        std::fabs(here.y - target.y) <= height) {
        hasTarget_ = false;
        requestPending_ = false;
        HaltInCrowd();
        return true;
    }
    hasTarget_ = true;
    requestPending_ = false;
    return true;
}

float NavMeshAgent::remainingDistance() const {
    return remaining_;
}

void NavMeshAgent::SetIsStopped(bool value) {
    stopped_ = value;
    if (value) HaltInCrowd();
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
    lastWritten_ = position;
    return nav_ != nullptr;
}

void NavMeshAgent::HaltInCrowd() {
    velocity_ = Vector3::zero();
}

void NavMeshAgent::AfterPlaced() {
    lastWritten_ = transform().position();
}

void NavMeshAgent::BeforeCrowdUpdate() {
    // Moved by game code since the last frame: walk on from there.
    if ((transform().position() - lastWritten_).sqrMagnitude() > kTeleportSqr)
        lastWritten_ = transform().position();
}

void NavMeshAgent::AfterCrowdUpdate(float dt) {
    Transform& t = transform();
    Vector3 pos = t.position();
    const bool walking = hasTarget_ && !stopped_;
    Vector3 wanted = Vector3::zero();
    if (walking) {
        const Vector3 to{target_.x - pos.x, 0.0f, target_.z - pos.z};
        const float distance = to.magnitude();
        remaining_ = distance;
        if (distance <= std::max(stoppingDistance, kArrival)) {
            hasTarget_ = false;
            HaltInCrowd();
        } else {
            // Slow down in time to stop at the destination.
            const float braking =
                acceleration > 0 ? std::sqrt(2.0f * acceleration * distance) : speed;
            wanted = to / distance * std::min(speed, braking);
        }
    }
    // Change velocity by at most acceleration * dt.
    const Vector3 change = wanted - velocity_;
    const float most = acceleration * dt;
    const float size = change.magnitude();
    velocity_ = size <= most || size <= 1e-6f ? wanted : velocity_ + change / size * most;
    if (!hasTarget_ || stopped_) velocity_ = Vector3::zero();
    pos = pos + velocity_ * dt;
    if (hasTarget_ && Flat(pos, target_) < kArrival) pos = {target_.x, pos.y, target_.z};
    t.SetPosition(pos);
    lastWritten_ = pos;

    const Vector3 flat{velocity_.x, 0.0f, velocity_.z};
    if (flat.sqrMagnitude() > 1e-4f && dt > 0) {
        const Quaternion goal = Quaternion::LookRotation(flat.normalized(), Vector3::up());
        t.SetRotation(Quaternion::RotateTowards(t.rotation(), goal, angularSpeed * dt));
    }
}

}  // namespace engine
