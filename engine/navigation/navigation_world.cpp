/*
 * Keeps a navigation mesh and its crowd in step with the level and the registered agents. The
 * physics phase runs Update, which rebuilds a dirty mesh, places agents that have no crowd slot,
 * advances the crowd and lets the placed agents read the result. An agent's crowdIndex_ is its
 * slot in the current crowd, or -1 for none, so code that drops or replaces the crowd must reset
 * it in every agent. A capacity_ of 0 stands for having no crowd, even where a mesh is built.
 */
#include "engine/navigation/navigation_world.h"

#include <algorithm>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/navigation/nav_backend.h"
#include "engine/navigation/nav_geometry.h"
#include "engine/navigation/nav_mesh_agent.h"
#include "engine/physics/physics_world.h"

namespace engine {

namespace {

constexpr int kDefaultCapacity = 128;
constexpr float kMaxFrameTime = 0.1f;

// Both ranges grow with the agent's radius: at 0.5 it looks 6 units around for collisions and
// optimizes its path over 15.
CrowdAgentParams CrowdParams(const NavMeshAgent& a) {
    CrowdAgentParams p;
    p.radius = a.radius;
    p.height = a.height;
    p.maxAcceleration = a.acceleration;
    p.maxSpeed = a.speed;
    p.collisionQueryRange = a.radius * 12.0f;
    p.pathOptimizationRange = a.radius * 30.0f;
    p.separationWeight = 2.0f;
    p.updateFlags = kSteerAnticipateTurns | kSteerOptimizeVisibility | kSteerOptimizeTopology |
                    kSteerAvoidObstacles | kSteerSeparation;
    return p;
}

}  // namespace

NavigationWorld::NavigationWorld(World& world) : WorldService(world), backend_(MakeNavBackend()) {
    world.Service<PhysicsWorld>();  // agents walk on its colliders
    world.SubscribePhase(FramePhase::Physics, PhaseSlot::Navigation, *this);
}

NavigationWorld::~NavigationWorld() {
    // Agents still registered must not keep a pointer to a service that is gone.
    for (NavMeshAgent* a : agents_) {
        a->crowdIndex_ = -1;
        a->nav_ = nullptr;
    }
    ReleaseMesh();
}

void NavigationWorld::ReleaseMesh() {
    for (NavMeshAgent* a : agents_) a->crowdIndex_ = -1;
    if (built_) backend_->Release();
    capacity_ = 0;
    polygons_ = 0;
    built_ = false;
}

void NavigationWorld::SetSettings(const NavMeshBuildSettings& settings) {
    settings_ = settings;
    dirty_ = true;
}

void NavigationWorld::OnPhase(FramePhase phase) {
    if (phase == FramePhase::Physics) Update(world().time().deltaTime);
}

bool NavigationWorld::EnsureBuilt() {
    if (dirty_) Build();
    return hasCrowd();
}

bool NavigationWorld::Build() {
    // Cleared before the work, so a failed build is not repeated each frame but waits until
    // something marks the mesh dirty again.
    dirty_ = false;
    ReleaseMesh();
    ++buildCount_;
    CollectNavGeometry(world(), verts_, tris_);
    if (tris_.empty()) return ReportNavBuildFailed(world(), "the level has no solid colliders");
    if (NavGridCells(verts_, settings_.cellSize) > kNavMaxCells)
        return ReportNavBuildFailed(
            world(), "the level is too large for cell size " + std::to_string(settings_.cellSize));
    std::string why;
    const int polygons =
        backend_->Build(verts_, tris_, MakeNavBuildParams(settings_), settings_, why);
    if (polygons <= 0) return ReportNavBuildFailed(world(), why);
    polygons_ = polygons;
    built_ = true;
    ReportNavBuilt(world(), polygons_);
    CreateCrowd(std::max(kDefaultCapacity, static_cast<int>(agents_.size())));
    return true;
}

void NavigationWorld::CreateCrowd(int capacity) {
    for (NavMeshAgent* a : agents_) a->crowdIndex_ = -1;
    capacity_ = 0;
    float maxRadius = settings_.agentRadius;
    // The crowd is created for one largest radius, so the widest registered agent counts as well
    // as the build settings.
    for (NavMeshAgent* a : agents_) maxRadius = std::max(maxRadius, a->radius);
    if (!backend_->CreateCrowd(capacity, maxRadius)) {
        Log::Error("navigation crowd failed to start");
        return;
    }
    capacity_ = capacity;
    // The index is tested again on each turn because Place may itself recreate the crowd and so
    // place the agents still to come.
    for (NavMeshAgent* a : agents_)
        if (a->crowdIndex_ < 0) Place(*a);
}

bool NavigationWorld::Place(NavMeshAgent& agent) {
    if (!hasCrowd()) return false;
    int placed = 0;
    for (NavMeshAgent* a : agents_) placed += a->crowdIndex_ >= 0;
    // A full crowd is replaced by one of twice the size: with 128 slots taken, the next agent
    // leads to a crowd of 256. All slots change then, so no slot number may be kept across this
    // call.
    if (placed >= capacity_) {
        CreateCrowd(capacity_ * 2);  // places every agent, this one included
        return agent.crowdIndex_ >= 0;
    }
    const int idx = backend_->AddAgent(agent.transform().position(), CrowdParams(agent));
    if (idx < 0 || idx >= capacity_) return false;  // off the mesh; tried again next frame
    agent.crowdIndex_ = idx;
    agent.AfterPlaced();
    return true;
}

void NavigationWorld::Register(NavMeshAgent& agent) {
    if (std::find(agents_.begin(), agents_.end(), &agent) != agents_.end()) return;
    agents_.push_back(&agent);
    agent.nav_ = this;
    agent.crowdIndex_ = -1;
    // With a rebuild due, placing now would be wasted, as the build places every registered agent
    // in its new crowd.
    if (hasCrowd() && !dirty_) Place(agent);
}

void NavigationWorld::Unregister(NavMeshAgent& agent) {
    auto it = std::find(agents_.begin(), agents_.end(), &agent);
    if (it == agents_.end()) return;
    if (hasCrowd() && agent.crowdIndex_ >= 0) backend_->RemoveAgent(agent.crowdIndex_);
    agent.crowdIndex_ = -1;
    agents_.erase(it);
}

void NavigationWorld::Update(float dt) {
    // Without agents a dirty mesh stays unbuilt, so levels that need no navigation skip the cost.
    if (agents_.empty()) return;
    if (!EnsureBuilt()) return;
    for (size_t i = 0; i < agents_.size(); ++i) {
        NavMeshAgent& a = *agents_[i];
        if (a.crowdIndex_ < 0)
            Place(a);
        else
            a.BeforeCrowdUpdate();
    }
    // After a half-second hitch the crowd advances by only 0.1 seconds, rather than in one long
    // leap.
    dt = Mathf::Clamp(dt, 0.0f, kMaxFrameTime);
    int slots = 0;
    // The backend needs the highest slot in use plus one, not the number of agents: slots 0 and 5
    // give 6, and an unplaced agent adds 0.
    for (const NavMeshAgent* a : agents_) slots = std::max(slots, a->crowdIndex_ + 1);
    backend_->Update(dt, slots);
    for (NavMeshAgent* a : agents_)
        if (a->crowdIndex_ >= 0) a->AfterCrowdUpdate(dt);
}

bool NavigationWorld::SamplePosition(Vector3 point, float maxDistance, Vector3& out) {
    if (!EnsureBuilt()) return false;
    if (!backend_->Nearest(point, {maxDistance, maxDistance, maxDistance}, out)) return false;
    // The backend searches a box, whose corners lie beyond maxDistance. With a limit of 2, a point
    // 1.5 away on two axes is in the box but about 2.12 away, so it is refused; out may have
    // changed even so.
    return Vector3::Distance(out, point) <= maxDistance;
}

void NavigationWorld::RemoveFromCrowd(int slot) {
    if (hasCrowd()) backend_->RemoveAgent(slot);
}

CrowdAgentState NavigationWorld::CrowdAgent(int slot) const {
    return backend_->Agent(slot);
}

void NavigationWorld::HaltInCrowd(int slot) {
    if (hasCrowd()) backend_->Halt(slot);
}

MoveRequest NavigationWorld::RequestMove(int slot, Vector3 destination, Vector3 extents, bool move,
                                         Vector3& nearest) {
    if (!hasCrowd()) return MoveRequest::OffMesh;
    return backend_->RequestMove(slot, destination, extents, move, nearest);
}

void NavigationWorld::UpdateParams(int slot, const NavMeshAgent& agent) {
    if (hasCrowd()) backend_->SetAgentParams(slot, CrowdParams(agent));
}

}  // namespace engine
