// The navigation library as linked into the native build: the mesh built step by step from the
// level's triangles, a path query over it and the crowd (the browser build drives the same steps
// through app/web/navigation.js).

#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/Recast.h>

#include <algorithm>
#include <cstring>

#include "engine/navigation/nav_backend.h"

namespace engine {

namespace {

// ToLibrary copies updateFlags across bit for bit, so the engine's constants must equal Detour's.
// If a library version moves a bit, the build stops here instead of agents quietly steering with
// the wrong options.
static_assert(kSteerAnticipateTurns == DT_CROWD_ANTICIPATE_TURNS &&
              kSteerOptimizeVisibility == DT_CROWD_OPTIMIZE_VIS &&
              kSteerOptimizeTopology == DT_CROWD_OPTIMIZE_TOPO &&
              kSteerAvoidObstacles == DT_CROWD_OBSTACLE_AVOIDANCE &&
              kSteerSeparation == DT_CROWD_SEPARATION);

// Everything the mesh builder allocates during one build, freed together.
struct BuildScratch {
    rcHeightfield* solid = nullptr;
    rcCompactHeightfield* compact = nullptr;
    rcContourSet* contours = nullptr;
    rcPolyMesh* mesh = nullptr;
    rcPolyMeshDetail* detail = nullptr;
    // Runs on each return from Build, early failures included. The Recast free functions accept
    // null, so stages that were not reached need no test.
    ~BuildScratch() {
        rcFreeHeightField(solid);
        rcFreeCompactHeightfield(compact);
        rcFreeContourSet(contours);
        rcFreePolyMesh(mesh);
        rcFreePolyMeshDetail(detail);
    }
};

dtCrowdAgentParams ToLibrary(const CrowdAgentParams& a) {
    dtCrowdAgentParams p{};
    p.radius = a.radius;
    p.height = a.height;
    p.maxAcceleration = a.maxAcceleration;
    p.maxSpeed = a.maxSpeed;
    p.collisionQueryRange = a.collisionQueryRange;
    p.pathOptimizationRange = a.pathOptimizationRange;
    p.separationWeight = a.separationWeight;
    p.updateFlags = a.updateFlags;
    p.obstacleAvoidanceType = a.obstacleAvoidanceType;
    p.queryFilterType = a.queryFilterType;
    p.userData = nullptr;
    return p;
}

Vector3 FromArray(const float* v) {
    return {v[0], v[1], v[2]};
}

// Owns three library objects through raw pointers: Build makes the mesh and the query, CreateCrowd
// makes the crowd over that mesh. The slot methods use crowd_ without a test, so they need a
// CreateCrowd that returned true since the last Build or Release. Nearest and RequestMove go
// through FindNearest, which does test it.
class NativeNavBackend final : public NavBackend {
public:
    ~NativeNavBackend() override { Release(); }

    int Build(const std::vector<float>& verts, const std::vector<int>& tris,
              const NavBuildParams& b, const NavMeshBuildSettings& s, std::string& why) override;
    void Release() override;
    bool CreateCrowd(int capacity, float maxRadius) override;
    int AddAgent(Vector3 position, const CrowdAgentParams& params) override;
    void RemoveAgent(int slot) override { crowd_->removeAgent(slot); }
    void SetAgentParams(int slot, const CrowdAgentParams& params) override;
    void Update(float dt, int) override {
        // A step of zero length is skipped, so a paused frame leaves agents, corners and pending
        // requests as they were. The crowd walks its own active agents, so the slot count is not
        // needed.
        if (dt > 0) crowd_->update(dt, nullptr);
    }
    CrowdAgentState Agent(int slot) const override;
    void Halt(int slot) override;
    bool Nearest(Vector3 point, Vector3 extents, Vector3& out) override;
    MoveRequest RequestMove(int slot, Vector3 destination, Vector3 extents, bool move,
                            Vector3& nearest) override;

private:
    bool FindNearest(Vector3 point, Vector3 extents, dtPolyRef& ref, float* nearest) const;

    dtNavMesh* navMesh_ = nullptr;
    dtNavMeshQuery* query_ = nullptr;
    dtCrowd* crowd_ = nullptr;
};

// Voxelises the triangles, turns the open space into regions, contours and polygons with Recast,
// then packs the result into one Detour tile. Each stage reads the one before it, so the order is
// fixed. The old mesh and crowd go first and stay gone if the build fails; after a success there
// is still no crowd until CreateCrowd.
int NativeNavBackend::Build(const std::vector<float>& verts, const std::vector<int>& tris,
                            const NavBuildParams& b, const NavMeshBuildSettings& s,
                            std::string& why) {
    Release();
    const int nverts = static_cast<int>(verts.size() / 3);
    const int ntris = static_cast<int>(tris.size() / 3);
    // Zero is the failure value. It cannot be confused with a success, since a mesh with no
    // polygons is turned into a failure further down.
    auto fail = [&](const char* reason) {
        why = reason;
        return 0;
    };
    rcConfig cfg;
    // Fields not set below, such as the tile and border sizes, must be zero: this is a single
    // untiled mesh, which agrees with the border of 0 given to the region step.
    std::memset(&cfg, 0, sizeof(cfg));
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
    rcCalcBounds(verts.data(), nverts, cfg.bmin, cfg.bmax);
    // Needs the bounds from the call above. A level 20 units wide with cells of 0.25 gives a grid
    // 80 cells wide.
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

    // Logging and timers are off, so a failed stage is reported only through `why`.
    rcContext ctx(false);
    BuildScratch r;
    r.solid = rcAllocHeightfield();
    if (!r.solid || !rcCreateHeightfield(&ctx, *r.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax,
                                         cfg.cs, cfg.ch))
        return fail("out of memory for the height field");
    // Zero is Recast's null area. The marking step changes only triangles that face up and are no
    // steeper than the slope limit, which is why the winding of the input matters. The others are
    // still rasterised and block space, but cannot be walked on.
    std::vector<unsigned char> areas(static_cast<size_t>(ntris), 0);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts.data(), nverts, tris.data(), ntris,
                            areas.data());
    if (!rcRasterizeTriangles(&ctx, verts.data(), nverts, tris.data(), areas.data(), ntris,
                              *r.solid, cfg.walkableClimb))
        return fail("rasterising failed");
    // The order of the filters matters. This one makes low steps within climbing reach walkable,
    // and if it ran after the ledge filter it could bring back spans that filter had just ruled
    // out.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *r.solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *r.solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *r.solid);
    r.compact = rcAllocCompactHeightfield();
    if (!r.compact || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb,
                                                 *r.solid, *r.compact))
        return fail("compacting failed");
    // Pulls the walkable area back from walls and edges by the agent's radius in cells. Paths
    // treat the agent as a point, so without this its body would overlap walls when it follows the
    // mesh's border.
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
    // Samples heights from the compact field inside each polygon, so that points on the mesh
    // follow the ground more closely than the flat polygons would.
    r.detail = rcAllocPolyMeshDetail();
    if (!r.detail || !rcBuildPolyMeshDetail(&ctx, *r.mesh, *r.compact, cfg.detailSampleDist,
                                            cfg.detailSampleMaxError, *r.detail))
        return fail("building the detail mesh failed");
    // Tested before packing, which would also refuse an empty mesh but give a less useful reason.
    if (r.mesh->npolys == 0) return fail("no ground is wide and clear enough for an agent");
    // Polygons without flags are never entered by the crowd's filter.
    for (int i = 0; i < r.mesh->npolys; ++i)
        r.mesh->flags[i] = r.mesh->areas[i] == RC_WALKABLE_AREA ? kNavWalkFlag : 0;

    dtNavMeshCreateParams params;
    // The fields left at zero mean no off-mesh links and a single tile at grid position 0, 0.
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
    // Detour wants these three in world units, so they come from the settings and not from cfg,
    // which holds the same sizes in cells.
    params.walkableHeight = s.agentHeight;
    params.walkableRadius = s.agentRadius;
    params.walkableClimb = s.maxClimb;
    rcVcopy(params.bmin, r.mesh->bmin);
    rcVcopy(params.bmax, r.mesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    // The bounding volume tree speeds up box searches such as the one in FindNearest.
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    // The packed block is a copy, so the Recast meshes can be freed when Build returns.
    if (!dtCreateNavMeshData(&params, &data, &size)) return fail("packing the mesh failed");
    navMesh_ = dtAllocNavMesh();
    // With DT_TILE_FREE_DATA the mesh owns the block once init succeeds and frees it with the
    // tile. Until then it belongs to this function, which is why the failure branch frees it.
    if (!navMesh_ || dtStatusFailed(navMesh_->init(data, size, DT_TILE_FREE_DATA))) {
        dtFree(data);
        Release();
        return fail("loading the mesh failed");
    }
    query_ = dtAllocNavMeshQuery();
    // The number caps the nodes one search may open. This query serves FindNearest; the crowd
    // plans its paths with queries of its own.
    if (!query_ || dtStatusFailed(query_->init(navMesh_, 2048))) {
        Release();
        return fail("the path query failed to start");
    }
    return r.mesh->npolys;
}

// The crowd and the query point into the mesh, so the mesh goes last. The pointers are cleared so
// that a second call, such as the destructor's, frees nothing twice.
void NativeNavBackend::Release() {
    dtFreeCrowd(crowd_);
    crowd_ = nullptr;
    dtFreeNavMeshQuery(query_);
    query_ = nullptr;
    dtFreeNavMesh(navMesh_);
    navMesh_ = nullptr;
}

// Needs a mesh from Build. Slot numbers from the old crowd mean nothing afterwards, even when this
// fails.
bool NativeNavBackend::CreateCrowd(int capacity, float maxRadius) {
    dtFreeCrowd(crowd_);
    crowd_ = dtAllocCrowd();
    if (!crowd_ || !crowd_->init(capacity, maxRadius, navMesh_)) {
        dtFreeCrowd(crowd_);
        crowd_ = nullptr;
        return false;
    }
    return true;
}

int NativeNavBackend::AddAgent(Vector3 position, const CrowdAgentParams& params) {
    const dtCrowdAgentParams p = ToLibrary(params);
    const float pos[3] = {position.x, position.y, position.z};
    const int idx = crowd_->addAgent(pos, &p);
    if (idx < 0) return -1;
    // Detour gives out a slot even when it finds no polygon near the position, and marks that
    // agent invalid. The slot is handed back at once, or failed placements would fill the crowd.
    if (crowd_->getAgent(idx)->state == DT_CROWDAGENT_STATE_INVALID) {
        crowd_->removeAgent(idx);
        return -1;
    }
    return idx;
}

void NativeNavBackend::SetAgentParams(int slot, const CrowdAgentParams& params) {
    const dtCrowdAgentParams p = ToLibrary(params);
    crowd_->updateAgentParameters(slot, &p);
}

CrowdAgentState NativeNavBackend::Agent(int slot) const {
    const dtCrowdAgent* ag = crowd_->getAgent(slot);
    CrowdAgentState out;
    out.position = FromArray(ag->npos);
    out.velocity = FromArray(ag->vel);
    using Target = CrowdAgentState::Target;
    // Other covers the rest: no target, or a request still being planned.
    out.target = ag->targetState == DT_CROWDAGENT_TARGET_VALID    ? Target::Valid
                 : ag->targetState == DT_CROWDAGENT_TARGET_FAILED ? Target::Failed
                                                                  : Target::Other;
    out.corners = std::min(ag->ncorners, CrowdAgentState::kMaxCorners);
    for (int i = 0; i < out.corners; ++i) out.corner[i] = FromArray(&ag->cornerVerts[i * 3]);
    // Looks at the last corner kept, not the last one the library has. If the cap cut the list
    // short, that corner lacks the end flag, and the caller can tell that more path follows.
    out.lastCornerIsEnd =
        out.corners > 0 && (ag->cornerFlags[out.corners - 1] & DT_STRAIGHTPATH_END);
    return out;
}

void NativeNavBackend::Halt(int slot) {
    crowd_->resetMoveTarget(slot);
    dtCrowdAgent* ag = crowd_->getEditableAgent(slot);
    // Dropping the target alone would let the agent glide on while it brakes at its limited
    // acceleration. Clearing the actual, desired and adjusted velocities stops it at once.
    for (float* v : {ag->vel, ag->dvel, ag->nvel}) v[0] = v[1] = v[2] = 0.0f;
}

// Uses the crowd's filter 0, so it needs a crowd as well as a mesh. The search also succeeds when
// the box holds no polygon and then leaves ref at 0, hence the last test. `nearest` has a meaning
// only when this returns true.
bool NativeNavBackend::FindNearest(Vector3 point, Vector3 extents, dtPolyRef& ref,
                                   float* nearest) const {
    const float centre[3] = {point.x, point.y, point.z};
    const float half[3] = {extents.x, extents.y, extents.z};
    ref = 0;
    return crowd_ && query_ &&
           !dtStatusFailed(
               query_->findNearestPoly(centre, half, crowd_->getFilter(0), &ref, nearest)) &&
           ref;
}

bool NativeNavBackend::Nearest(Vector3 point, Vector3 extents, Vector3& out) {
    dtPolyRef ref = 0;
    float nearest[3];
    if (!FindNearest(point, extents, ref, nearest)) return false;
    out = FromArray(nearest);
    return true;
}

MoveRequest NativeNavBackend::RequestMove(int slot, Vector3 destination, Vector3 extents, bool move,
                                          Vector3& nearest) {
    dtPolyRef ref = 0;
    float point[3];
    if (!FindNearest(destination, extents, ref, point)) return MoveRequest::OffMesh;
    nearest = FromArray(point);
    // A stopped agent still learns its snapped target, and Sent here means only that the point is
    // on the mesh.
    if (!move) return MoveRequest::Sent;
    // This only queues the request. The path is worked out during later Update calls, and Agent
    // shows the outcome as its target state.
    return crowd_->requestMoveTarget(slot, ref, point) ? MoveRequest::Sent : MoveRequest::Refused;
}

}  // namespace

std::unique_ptr<NavBackend> MakeNavBackend() {
    return std::make_unique<NativeNavBackend>();
}

}  // namespace engine
