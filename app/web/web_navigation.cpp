// The navigation service for the browser build. The navigation library's WebAssembly build is a
// module of its own that cannot be linked into ours, so this file drives it through the page
// (app/web/navigation.js) with the same steps, build parameters and agent settings as the
// window build (engine/navigation/navigation_world.cpp); the agents are the same
// (nav_mesh_agent.cpp). The level geometry is handed over once per mesh build, the crowd
// advances once a frame and writes every agent's state into memory allocated here when the crowd
// is made.

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/error.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/data/reflection.h"
#include "engine/navigation/nav_geometry.h"
#include "engine/navigation/nav_mesh_agent.h"
#include "engine/navigation/navigation_world.h"
#include "engine/physics/physics_world.h"

// clang-format off
EM_JS(int, ghost_nav_build, (const void* key, const float* verts, int nverts, const int* tris,
                             int ntris, const float* params, char* why, int whySize), {
    var r = Module.ghostNav ? Module.ghostNav.build(key, verts, nverts, tris, ntris, params)
                            : 'the navigation library is not loaded';
    if (typeof r === 'number') return r;
    stringToUTF8(r, why, whySize);
    return -1;
});
EM_JS(void, ghost_nav_release, (const void* key), {
    if (Module.ghostNav) Module.ghostNav.release(key);
});
EM_JS(bool, ghost_nav_crowd, (const void* key, int capacity, float maxRadius), {
    return Module.ghostNav ? Module.ghostNav.crowd(key, capacity, maxRadius) : false;
});
EM_JS(int, ghost_nav_add, (const void* key, float x, float y, float z, const float* params,
                           float* state), {
    return Module.ghostNav.add(key, x, y, z, params, state);
});
EM_JS(void, ghost_nav_remove, (const void* key, int idx), {
    Module.ghostNav.remove(key, idx);
});
EM_JS(void, ghost_nav_params, (const void* key, int idx, const float* params), {
    Module.ghostNav.params(key, idx, params);
});
EM_JS(int, ghost_nav_request, (const void* key, int idx, float x, float y, float z, float ex,
                               float ey, float ez, bool move, float* out), {
    return Module.ghostNav.request(key, idx, x, y, z, ex, ey, ez, move, out);
});
EM_JS(void, ghost_nav_halt, (const void* key, int idx), {
    Module.ghostNav.halt(key, idx);
});
EM_JS(bool, ghost_nav_sample, (const void* key, float x, float y, float z, float d, float* out), {
    return Module.ghostNav.sample(key, x, y, z, d, out);
});
EM_JS(void, ghost_nav_update, (const void* key, float dt, float* state, int count), {
    Module.ghostNav.update(key, dt, state, count);
});
// clang-format on

namespace engine {

namespace {

constexpr int kDefaultCapacity = 128;
constexpr float kMaxFrameTime = 0.1f;

// An agent's record as navigation.js writes it, in floats.
constexpr int kStride = 32;
enum Slot { kPos = 0, kVel = 3, kState = 6, kTarget = 7, kCorners = 8, kCornerAt = 9, kEndAt = 21 };
constexpr float kTargetFailed = 1, kTargetValid = 2;

// The crowd's steering options: anticipate turns, avoid obstacles, keep apart, and shorten the
// path by sight and by topology (the library's flags 1, 2, 4, 8 and 16).
constexpr float kUpdateFlags = 1 | 2 | 4 | 8 | 16;

// An agent's crowd settings as navigation.js takes them, in the library's order: radius,
// height, acceleration, speed, collision query range, path optimisation range, separation
// weight, update flags, obstacle avoidance type, query filter type.
struct AgentParams {
    float v[10];
    explicit AgentParams(const NavMeshAgent& a)
        : v{a.radius,         a.height, a.acceleration, a.speed, a.radius * 12.0f,
            a.radius * 30.0f, 2.0f,     kUpdateFlags,   0,       0} {}
};

Vector3 At(const float* v) {
    return {v[0], v[1], v[2]};
}

}  // namespace

// ---- service ----

NavigationWorld::NavigationWorld(World& world) : WorldService(world) {
    world.Service<PhysicsWorld>();  // agents walk on its colliders
    world.SubscribePhase(FramePhase::Physics, PhaseSlot::Navigation, *this);
}

NavigationWorld::~NavigationWorld() {
    for (NavMeshAgent* a : agents_) {
        a->crowdIndex_ = -1;
        a->nav_ = nullptr;
    }
    ReleaseMesh();
}

void NavigationWorld::ReleaseMesh() {
    for (NavMeshAgent* a : agents_) a->crowdIndex_ = -1;
    if (built_) ghost_nav_release(this);
    built_ = false;
    capacity_ = 0;
    polygons_ = 0;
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
    return capacity_ > 0;
}

bool NavigationWorld::Build() {
    dirty_ = false;
    ReleaseMesh();
    ++buildCount_;
    const NavMeshBuildSettings& s = settings_;
    CollectNavGeometry(world(), verts_, tris_);
    const int nverts = static_cast<int>(verts_.size() / 3);
    const int ntris = static_cast<int>(tris_.size() / 3);
    auto fail = [&](const std::string& why) { return ReportNavBuildFailed(world(), why); };
    if (ntris == 0) return fail("the level has no solid colliders");
    const NavBuildParams b = MakeNavBuildParams(s);
    const float params[16] = {b.cellSize,
                              b.cellHeight,
                              b.walkableSlope,
                              float(b.walkableHeight),
                              float(b.walkableClimb),
                              float(b.walkableRadius),
                              float(b.maxEdgeLength),
                              b.maxSimplificationError,
                              float(b.minRegionArea),
                              float(b.mergeRegionArea),
                              float(b.maxVertsPerPoly),
                              b.detailSampleDistance,
                              b.detailSampleMaxError,
                              s.agentHeight,
                              s.agentRadius,
                              s.maxClimb};
    char why[160] = {};
    const int polygons =
        ghost_nav_build(this, verts_.data(), nverts, tris_.data(), ntris, params, why, sizeof why);
    if (polygons <= 0) return fail(why);
    built_ = true;
    polygons_ = polygons;
    ReportNavBuilt(world(), polygons_);
    CreateCrowd(std::max(kDefaultCapacity, static_cast<int>(agents_.size())));
    return true;
}

void NavigationWorld::CreateCrowd(int capacity) {
    for (NavMeshAgent* a : agents_) a->crowdIndex_ = -1;
    capacity_ = 0;
    float maxRadius = settings_.agentRadius;
    for (NavMeshAgent* a : agents_) maxRadius = std::max(maxRadius, a->radius);
    if (!ghost_nav_crowd(this, capacity, maxRadius)) {
        Log::Error("navigation crowd failed to start");
        return;
    }
    capacity_ = capacity;
    crowdState_.assign(static_cast<size_t>(capacity) * kStride, 0.0f);
    for (NavMeshAgent* a : agents_)
        if (a->crowdIndex_ < 0) Place(*a);
}

bool NavigationWorld::Place(NavMeshAgent& agent) {
    if (capacity_ <= 0) return false;
    int placed = 0;
    for (NavMeshAgent* a : agents_) placed += a->crowdIndex_ >= 0;
    if (placed >= capacity_) {
        CreateCrowd(capacity_ * 2);  // places every agent, this one included
        return agent.crowdIndex_ >= 0;
    }
    const AgentParams params(agent);
    const Vector3 p = agent.transform().position();
    // The agent's record is written at once: where on the mesh it was put.
    const int idx = ghost_nav_add(this, p.x, p.y, p.z, params.v, crowdState_.data());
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
    if (capacity_ > 0 && !dirty_) Place(agent);
}

void NavigationWorld::Unregister(NavMeshAgent& agent) {
    auto it = std::find(agents_.begin(), agents_.end(), &agent);
    if (it == agents_.end()) return;
    if (capacity_ > 0 && agent.crowdIndex_ >= 0) ghost_nav_remove(this, agent.crowdIndex_);
    agent.crowdIndex_ = -1;
    agents_.erase(it);
}

void NavigationWorld::Update(float dt) {
    if (agents_.empty()) return;
    if (!EnsureBuilt()) return;
    for (size_t i = 0; i < agents_.size(); ++i) {
        NavMeshAgent& a = *agents_[i];
        if (a.crowdIndex_ < 0)
            Place(a);
        else
            a.BeforeCrowdUpdate();
    }
    dt = Mathf::Clamp(dt, 0.0f, kMaxFrameTime);
    int used = 0;
    for (const NavMeshAgent* a : agents_) used = std::max(used, a->crowdIndex_ + 1);
    ghost_nav_update(this, dt, crowdState_.data(), used);
    for (NavMeshAgent* a : agents_)
        if (a->crowdIndex_ >= 0) a->AfterCrowdUpdate(dt);
}

bool NavigationWorld::SamplePosition(Vector3 point, float maxDistance, Vector3& out) {
    if (!EnsureBuilt()) return false;
    float nearest[3];
    if (!ghost_nav_sample(this, point.x, point.y, point.z, maxDistance, nearest)) return false;
    out = At(nearest);
    return Vector3::Distance(out, point) <= maxDistance;
}

// ---- crowd access for agents ----

void NavigationWorld::RemoveFromCrowd(int slot) {
    if (capacity_ > 0) ghost_nav_remove(this, slot);
}

CrowdAgentState NavigationWorld::CrowdAgent(int slot) const {
    const float* r = crowdState_.data() + static_cast<size_t>(slot) * kStride;
    CrowdAgentState out;
    out.position = At(r + kPos);
    out.velocity = At(r + kVel);
    using Target = CrowdAgentState::Target;
    out.target = r[kTarget] == kTargetValid    ? Target::Valid
                 : r[kTarget] == kTargetFailed ? Target::Failed
                                               : Target::Other;
    out.corners = std::clamp(static_cast<int>(r[kCorners]), 0, CrowdAgentState::kMaxCorners);
    for (int i = 0; i < out.corners; ++i) out.corner[i] = At(r + kCornerAt + i * 3);
    out.lastCornerIsEnd = out.corners > 0 && r[kEndAt + out.corners - 1] != 0;
    return out;
}

void NavigationWorld::HaltInCrowd(int slot) {
    ghost_nav_halt(this, slot);
}

MoveRequest NavigationWorld::RequestMove(int slot, Vector3 destination, Vector3 extents, bool move,
                                         Vector3& nearest) {
    float point[3];
    const int sent = ghost_nav_request(this, slot, destination.x, destination.y, destination.z,
                                       extents.x, extents.y, extents.z, move, point);
    if (sent == 0) return MoveRequest::OffMesh;
    nearest = At(point);
    return sent == 1 ? MoveRequest::Sent : MoveRequest::Refused;
}

void NavigationWorld::UpdateParams(int slot, const NavMeshAgent& agent) {
    const AgentParams params(agent);
    ghost_nav_params(this, slot, params.v);
}

}  // namespace engine
