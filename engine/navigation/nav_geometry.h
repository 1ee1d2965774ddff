#pragma once

// The level geometry a navigation mesh is built from, shared by every build of the navigation
// service: the solid colliders of live objects as boxes (round shapes as the boxes around them),
// leaving out triggers, character movers, free bodies, agents' own bodies and anything under a
// NavMeshModifier that opts out; the fixed build parameters derived from the settings; and how a
// build reports its outcome.

#include <string>
#include <vector>

#include "engine/core/math.h"

namespace engine {

class World;
struct NavMeshBuildSettings;

// Collects the level's triangles into `verts` (x, y, z each) and `tris` (three indices each),
// replacing what they held, wound so that the mesh builder sees outward normals.
void CollectNavGeometry(World& world, std::vector<float>& verts, std::vector<int>& tris);

// The mesh builder's parameters, in its own units (cells) where it counts in cells.
struct NavBuildParams {
    float cellSize = 0;
    float cellHeight = 0;
    float walkableSlope = 0;  // degrees
    int walkableHeight = 0;
    int walkableClimb = 0;
    int walkableRadius = 0;
    int maxEdgeLength = 0;
    float maxSimplificationError = 0;
    int minRegionArea = 0;
    int mergeRegionArea = 0;
    int maxVertsPerPoly = 0;
    float detailSampleDistance = 0;
    float detailSampleMaxError = 0;
};
NavBuildParams MakeNavBuildParams(const NavMeshBuildSettings& settings);

// The mesh builder's grid cells over the triangles' bounds at `cellSize` (across times along).
long long NavGridCells(const std::vector<float>& verts, float cellSize);

// A build's outcome in the trace ("navmesh"); a failure is also logged as a warning with `why`.
// The failure returns false, for the build to return.
bool ReportNavBuildFailed(World& world, const std::string& why);
void ReportNavBuilt(World& world, int polygons);

// The flag every walkable polygon carries (polygons without flags are never entered).
inline constexpr unsigned short kNavWalkFlag = 1;
// The most cells one mesh build may rasterise.
inline constexpr long long kNavMaxCells = 1LL << 24;

}  // namespace engine
