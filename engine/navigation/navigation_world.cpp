#include "engine/navigation/navigation_world.h"

#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/Recast.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/core/error.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/data/reflection.h"
#include "engine/navigation/nav_geometry.h"
#include "engine/navigation/nav_mesh_agent.h"
#include "engine/physics/physics_world.h"

namespace engine {

namespace {

constexpr int kDefaultCapacity = 128;
constexpr float kMaxFrameTime = 0.1f;

// Everything Recast allocates during one build, freed together.
struct RecastScratch {
    rcHeightfield* solid = nullptr;
    rcCompactHeightfield* compact = nullptr;
    rcContourSet* contours = nullptr;
    rcPolyMesh* mesh = nullptr;
    rcPolyMeshDetail* detail = nullptr;
    ~RecastScratch() {
        rcFreeHeightField(solid);
        rcFreeCompactHeightfield(compact);
        rcFreeContourSet(contours);
        rcFreePolyMesh(mesh);
        rcFreePolyMeshDetail(detail);
    }
};

void FillParams(const NavMeshAgent& a, dtCrowdAgentParams& p) {
    p = dtCrowdAgentParams{};
    p.radius = a.radius;
    p.height = a.height;
    p.maxAcceleration = a.acceleration;
    p.maxSpeed = a.speed;
    p.collisionQueryRange = a.radius * 12.0f;
    p.pathOptimizationRange = a.radius * 30.0f;
    p.separationWeight = 2.0f;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                    DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    p.obstacleAvoidanceType = 0;
    p.queryFilterType = 0;
    p.userData = nullptr;
}

Vector3 FromArray(const float* v) {
    return {v[0], v[1], v[2]};
}

}  // namespace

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
    dtFreeCrowd(crowd_);
    crowd_ = nullptr;
    dtFreeNavMeshQuery(query_);
    query_ = nullptr;
    dtFreeNavMesh(navMesh_);
    navMesh_ = nullptr;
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
    return crowd_ != nullptr;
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

    rcConfig cfg;
    std::memset(&cfg, 0, sizeof(cfg));
    const NavBuildParams b = MakeNavBuildParams(s);
    cfg.cs = b.cellSize;
    cfg.ch = b.cellHeight;
    cfg.walkableSlopeAngle = b.walkableSlope;
    cfg.walkableHeight = b.walkableHeight;
    cfg.walkableClimb = b.walkableClimb;
    cfg.walkableRadius = b.walkableRadius;
    cfg.maxEdgeLen = b.maxEdgeLength;
    cfg.maxSimplificationError = b.maxSimplificationError;
    cfg.minRegionArea = b.minRegionArea;
    cfg.mergeRegionArea = b.mergeRegionArea;
    cfg.maxVertsPerPoly = b.maxVertsPerPoly;
    cfg.detailSampleDist = b.detailSampleDistance;
    cfg.detailSampleMaxError = b.detailSampleMaxError;
    rcCalcBounds(verts_.data(), nverts, cfg.bmin, cfg.bmax);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    if (static_cast<int64_t>(cfg.width) * cfg.height > kNavMaxCells)
        return fail("the level is too large for cell size " + std::to_string(cfg.cs));

    rcContext ctx(false);
    RecastScratch r;
    r.solid = rcAllocHeightfield();
    if (!r.solid || !rcCreateHeightfield(&ctx, *r.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax,
                                         cfg.cs, cfg.ch))
        return fail("out of memory for the height field");
    std::vector<unsigned char> areas(static_cast<size_t>(ntris), 0);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts_.data(), nverts, tris_.data(),
                            ntris, areas.data());
    if (!rcRasterizeTriangles(&ctx, verts_.data(), nverts, tris_.data(), areas.data(), ntris,
                              *r.solid, cfg.walkableClimb))
        return fail("rasterising failed");
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *r.solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *r.solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *r.solid);
    r.compact = rcAllocCompactHeightfield();
    if (!r.compact || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb,
                                                 *r.solid, *r.compact))
        return fail("compacting failed");
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *r.compact)) return fail("eroding failed");
    // Monotone partitioning needs no distance field and is about three times cheaper than the
    // watershed; level floors are open boxes, where it makes as good a mesh.
    if (!rcBuildRegionsMonotone(&ctx, *r.compact, 0, cfg.minRegionArea, cfg.mergeRegionArea))
        return fail("building regions failed");
    r.contours = rcAllocContourSet();
    if (!r.contours ||
        !rcBuildContours(&ctx, *r.compact, cfg.maxSimplificationError, cfg.maxEdgeLen, *r.contours))
        return fail("building contours failed");
    r.mesh = rcAllocPolyMesh();
    if (!r.mesh || !rcBuildPolyMesh(&ctx, *r.contours, cfg.maxVertsPerPoly, *r.mesh))
        return fail("building polygons failed");
    r.detail = rcAllocPolyMeshDetail();
    if (!r.detail || !rcBuildPolyMeshDetail(&ctx, *r.mesh, *r.compact, cfg.detailSampleDist,
                                            cfg.detailSampleMaxError, *r.detail))
        return fail("building the detail mesh failed");
    if (r.mesh->npolys == 0) return fail("no ground is wide and clear enough for an agent");
    // Polygons without flags are never entered by the crowd's filter.
    for (int i = 0; i < r.mesh->npolys; ++i)
        r.mesh->flags[i] = r.mesh->areas[i] == RC_WALKABLE_AREA ? kNavWalkFlag : 0;

    dtNavMeshCreateParams params;
    std::memset(&params, 0, sizeof(params));
    params.verts = r.mesh->verts;
    params.vertCount = r.mesh->nverts;
    params.polys = r.mesh->polys;
    params.polyAreas = r.mesh->areas;
    params.polyFlags = r.mesh->flags;
    params.polyCount = r.mesh->npolys;
    params.nvp = r.mesh->nvp;
    params.detailMeshes = r.detail->meshes;
    params.detailVerts = r.detail->verts;
    params.detailVertsCount = r.detail->nverts;
    params.detailTris = r.detail->tris;
    params.detailTriCount = r.detail->ntris;
    params.walkableHeight = s.agentHeight;
    params.walkableRadius = s.agentRadius;
    params.walkableClimb = s.maxClimb;
    rcVcopy(params.bmin, r.mesh->bmin);
    rcVcopy(params.bmax, r.mesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&params, &data, &size)) return fail("packing the mesh failed");
    navMesh_ = dtAllocNavMesh();
    if (!navMesh_ || dtStatusFailed(navMesh_->init(data, size, DT_TILE_FREE_DATA))) {
        dtFree(data);
        ReleaseMesh();
        return fail("loading the mesh failed");
    }
    query_ = dtAllocNavMeshQuery();
    if (!query_ || dtStatusFailed(query_->init(navMesh_, 2048))) {
        ReleaseMesh();
        return fail("the path query failed to start");
    }
    polygons_ = r.mesh->npolys;
    built_ = true;
    ReportNavBuilt(world(), polygons_);
    CreateCrowd(std::max(kDefaultCapacity, static_cast<int>(agents_.size())));
    return true;
}

void NavigationWorld::CreateCrowd(int capacity) {
    for (NavMeshAgent* a : agents_) a->crowdIndex_ = -1;
    dtFreeCrowd(crowd_);
    crowd_ = dtAllocCrowd();
    float maxRadius = settings_.agentRadius;
    for (NavMeshAgent* a : agents_) maxRadius = std::max(maxRadius, a->radius);
    if (!crowd_ || !crowd_->init(capacity, maxRadius, navMesh_)) {
        dtFreeCrowd(crowd_);
        crowd_ = nullptr;
        Log::Error("navigation crowd failed to start");
        return;
    }
    capacity_ = capacity;
    for (NavMeshAgent* a : agents_)
        if (a->crowdIndex_ < 0) Place(*a);
}

bool NavigationWorld::Place(NavMeshAgent& agent) {
    if (!crowd_) return false;
    int placed = 0;
    for (NavMeshAgent* a : agents_) placed += a->crowdIndex_ >= 0;
    if (placed >= capacity_) {
        CreateCrowd(capacity_ * 2);  // places every agent, this one included
        return agent.crowdIndex_ >= 0;
    }
    dtCrowdAgentParams params;
    FillParams(agent, params);
    const Vector3 p = agent.transform().position();
    const float pos[3] = {p.x, p.y, p.z};
    const int idx = crowd_->addAgent(pos, &params);
    if (idx < 0) return false;
    if (crowd_->getAgent(idx)->state == DT_CROWDAGENT_STATE_INVALID) {
        crowd_->removeAgent(idx);  // off the mesh; tried again next frame
        return false;
    }
    agent.crowdIndex_ = idx;
    agent.AfterPlaced();
    return true;
}

void NavigationWorld::Register(NavMeshAgent& agent) {
    if (std::find(agents_.begin(), agents_.end(), &agent) != agents_.end()) return;
    agents_.push_back(&agent);
    agent.nav_ = this;
    agent.crowdIndex_ = -1;
    if (crowd_ && !dirty_) Place(agent);
}

void NavigationWorld::Unregister(NavMeshAgent& agent) {
    auto it = std::find(agents_.begin(), agents_.end(), &agent);
    if (it == agents_.end()) return;
    if (crowd_ && agent.crowdIndex_ >= 0) crowd_->removeAgent(agent.crowdIndex_);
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
    if (dt > 0) crowd_->update(dt, nullptr);
    for (NavMeshAgent* a : agents_)
        if (a->crowdIndex_ >= 0) a->AfterCrowdUpdate(dt);
}

bool NavigationWorld::SamplePosition(Vector3 point, float maxDistance, Vector3& out) {
    if (!EnsureBuilt()) return false;
    const float centre[3] = {point.x, point.y, point.z};
    const float extents[3] = {maxDistance, maxDistance, maxDistance};
    dtPolyRef ref = 0;
    float nearest[3];
    if (dtStatusFailed(
            query_->findNearestPoly(centre, extents, crowd_->getFilter(0), &ref, nearest)) ||
        !ref)
        return false;
    out = {nearest[0], nearest[1], nearest[2]};
    return Vector3::Distance(out, point) <= maxDistance;
}

void NavigationWorld::RemoveFromCrowd(int slot) {
    if (crowd_) crowd_->removeAgent(slot);
}

CrowdAgentState NavigationWorld::CrowdAgent(int slot) const {
    const dtCrowdAgent* ag = crowd_->getAgent(slot);
    CrowdAgentState out;
    out.position = FromArray(ag->npos);
    out.velocity = FromArray(ag->vel);
    using Target = CrowdAgentState::Target;
    out.target = ag->targetState == DT_CROWDAGENT_TARGET_VALID    ? Target::Valid
                 : ag->targetState == DT_CROWDAGENT_TARGET_FAILED ? Target::Failed
                                                                  : Target::Other;
    out.corners = std::min(ag->ncorners, CrowdAgentState::kMaxCorners);
    for (int i = 0; i < out.corners; ++i) out.corner[i] = FromArray(&ag->cornerVerts[i * 3]);
    out.lastCornerIsEnd =
        out.corners > 0 && (ag->cornerFlags[out.corners - 1] & DT_STRAIGHTPATH_END);
    return out;
}

void NavigationWorld::HaltInCrowd(int slot) {
    if (!crowd_) return;
    crowd_->resetMoveTarget(slot);
    dtCrowdAgent* ag = crowd_->getEditableAgent(slot);
    for (float* v : {ag->vel, ag->dvel, ag->nvel}) v[0] = v[1] = v[2] = 0.0f;
}

MoveRequest NavigationWorld::RequestMove(int slot, Vector3 destination, Vector3 extents, bool move,
                                         Vector3& nearest) {
    const float pos[3] = {destination.x, destination.y, destination.z};
    const float half[3] = {extents.x, extents.y, extents.z};
    dtPolyRef ref = 0;
    float point[3];
    if (!crowd_ ||
        dtStatusFailed(query_->findNearestPoly(pos, half, crowd_->getFilter(0), &ref, point)) ||
        !ref)
        return MoveRequest::OffMesh;
    nearest = FromArray(point);
    if (!move) return MoveRequest::Sent;
    return crowd_->requestMoveTarget(slot, ref, point) ? MoveRequest::Sent : MoveRequest::Refused;
}

void NavigationWorld::UpdateParams(int slot, const NavMeshAgent& agent) {
    dtCrowdAgentParams params;
    FillParams(agent, params);
    crowd_->updateAgentParameters(slot, &params);
}

}  // namespace engine
