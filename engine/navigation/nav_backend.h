#pragma once

// The navigation library as the navigation service uses it. Each build links one backend: the
// native library (native_navigation.cpp) or, in the browser, the library's WebAssembly build
// driven through the page (app/web/web_navigation.cpp). The service keeps everything else: the
// agents and their crowd slots, the settings, when to build, and how builds are reported.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/navigation/nav_geometry.h"
#include "engine/navigation/navigation_world.h"

namespace engine {

// The crowd's steering options, as the library's own flag bits.
inline constexpr unsigned char kSteerAnticipateTurns = 1;
inline constexpr unsigned char kSteerAvoidObstacles = 2;
inline constexpr unsigned char kSteerSeparation = 4;
inline constexpr unsigned char kSteerOptimizeVisibility = 8;
inline constexpr unsigned char kSteerOptimizeTopology = 16;

// An agent's crowd settings, in the library's terms.
struct CrowdAgentParams {
    float radius = 0;
    float height = 0;
    float maxAcceleration = 0;
    float maxSpeed = 0;
    float collisionQueryRange = 0;
    float pathOptimizationRange = 0;
    float separationWeight = 0;
    unsigned char updateFlags = 0;
    unsigned char obstacleAvoidanceType = 0;
    unsigned char queryFilterType = 0;
};

class NavBackend {
public:
    virtual ~NavBackend() = default;

    // Builds a mesh from the level's triangles (see CollectNavGeometry), replacing any mesh and
    // crowd. Returns its polygon count, or 0 with `why` set when no walkable mesh came out.
    virtual int Build(const std::vector<float>& verts, const std::vector<int>& tris,
                      const NavBuildParams& params, const NavMeshBuildSettings& settings,
                      std::string& why) = 0;
    // Frees the mesh, its query and the crowd.
    virtual void Release() = 0;

    // Makes a new crowd of `capacity` slots over the mesh, dropping the old crowd's agents.
    virtual bool CreateCrowd(int capacity, float maxRadius) = 0;
    // The slot of a new agent at `position`, or -1 when it is off the mesh or the crowd is full.
    // Its state is known at once.
    virtual int AddAgent(Vector3 position, const CrowdAgentParams& params) = 0;
    virtual void RemoveAgent(int slot) = 0;
    virtual void SetAgentParams(int slot, const CrowdAgentParams& params) = 0;
    // Advances the crowd by dt (already clamped, may be 0); slots from `slots` on are unused.
    virtual void Update(float dt, int slots) = 0;
    virtual CrowdAgentState Agent(int slot) const = 0;
    // No target and no velocity.
    virtual void Halt(int slot) = 0;

    // The mesh point nearest `point` within the box of half-size `extents`.
    virtual bool Nearest(Vector3 point, Vector3 extents, Vector3& out) = 0;
    // Finds the mesh point nearest `destination` (into `nearest`) and, when `move`, sends the
    // agent there.
    virtual MoveRequest RequestMove(int slot, Vector3 destination, Vector3 extents, bool move,
                                    Vector3& nearest) = 0;
};

// This build's backend.
std::unique_ptr<NavBackend> MakeNavBackend();

}  // namespace engine
