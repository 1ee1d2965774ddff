#pragma once

// The navigation service: a navigation mesh over the level's walkable geometry and a crowd that
// walks the navigation agents over it.
//
// The mesh is built from the solid colliders of live objects (their upward faces are ground,
// the rest are obstacles), leaving out triggers, character movers, free bodies, agents' own
// bodies and anything under a NavMeshModifier that opts out. It is built on demand: a
// NavMeshSurface appearing or going (a level built or removed), a change of build settings, or an
// explicit MarkDirty makes the next frame that has agents rebuild it; Build() builds at once.
//
// Every frame's physics phase (after the physics step) the crowd advances the agents and writes
// their positions and facing back to their objects.
//
// The service is the same in every build; the navigation library is reached through the build's
// NavBackend (nav_backend.h).

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/world.h"

namespace engine {

template <class T>
class TypeBuilder;
class NavMeshAgent;
class NavBackend;

// What an agent reads of the crowd after an update.
struct CrowdAgentState {
    static constexpr int kMaxCorners = 4;
    enum class Target { Other, Failed, Valid };
    Vector3 position;
    Vector3 velocity;
    Target target = Target::Other;
    int corners = 0;  // the next corners of its path
    Vector3 corner[kMaxCorners];
    bool lastCornerIsEnd = false;  // the last corner is the end of the path
};

enum class MoveRequest { OffMesh, Sent, Refused };

struct NavMeshBuildSettings {
    float agentRadius = 0.4f;
    float agentHeight = 2.0f;
    float maxClimb = 0.4f;   // highest step an agent walks up
    float maxSlope = 45.0f;  // steepest walkable ground, degrees
    float cellSize = 0.25f;  // horizontal resolution of the mesh
    float cellHeight = 0.1f;
};

class NavigationWorld : public WorldService {
public:
    explicit NavigationWorld(World& world);
    ~NavigationWorld() override;

    void OnPhase(FramePhase phase) override;
    // Advances the crowd by dt seconds (clamped to a tenth of a second) and syncs the agents.
    void Update(float dt);

    // Builds the mesh now from the live level. Returns false (and logs why) when no walkable
    // mesh came out; agents then stand still until a later build succeeds.
    bool Build();
    void MarkDirty() { dirty_ = true; }
    bool isBuilt() const { return built_; }
    bool isDirty() const { return dirty_; }
    int buildCount() const { return buildCount_; }
    int polygonCount() const { return polygons_; }

    const NavMeshBuildSettings& settings() const { return settings_; }
    void SetSettings(const NavMeshBuildSettings& settings);

    // The nearest point of the mesh within `maxDistance` of `point`, building first if needed.
    bool SamplePosition(Vector3 point, float maxDistance, Vector3& out);

    // Called by agents as they are switched on and off.
    void Register(NavMeshAgent& agent);
    void Unregister(NavMeshAgent& agent);

    // Crowd access for agents, by crowd slot.
    // Adds the agent to the crowd at its object's position; false when it is off the mesh.
    bool Place(NavMeshAgent& agent);
    void RemoveFromCrowd(int slot);
    // The agent's state after the last crowd update (or its placement).
    CrowdAgentState CrowdAgent(int slot) const;
    // Stops the agent where it is: no target, no velocity.
    void HaltInCrowd(int slot);
    // Finds the mesh point nearest `destination` within `extents` (into `nearest`) and, when
    // `move`, sends the agent there.
    MoveRequest RequestMove(int slot, Vector3 destination, Vector3 extents, bool move,
                            Vector3& nearest);
    void UpdateParams(int slot, const NavMeshAgent& agent);

private:
    bool EnsureBuilt();
    void CreateCrowd(int capacity);
    void ReleaseMesh();

    bool hasCrowd() const { return capacity_ > 0; }

    NavMeshBuildSettings settings_;
    std::unique_ptr<NavBackend> backend_;
    int capacity_ = 0;  // of the crowd; 0 while there is none
    bool built_ = false;
    bool dirty_ = true;
    int buildCount_ = 0;
    int polygons_ = 0;
    std::vector<NavMeshAgent*> agents_;
    // Scratch for builds.
    std::vector<float> verts_;
    std::vector<int> tris_;
};

// Placed on a level's root: its settings drive the build, and its arrival or removal makes the
// mesh rebuild for the level now present. BuildNavMesh rebuilds at once.
class NavMeshSurface : public Component {
public:
    float agentRadius = 0.4f;
    float agentHeight = 2.0f;
    float maxClimb = 0.4f;
    float maxSlope = 45.0f;
    float cellSize = 0.25f;
    float cellHeight = 0.1f;

    void BuildNavMesh();
    void OnEnable() override;
    void OnDisable() override;
    static void Reflect(TypeBuilder<NavMeshSurface>& t);

private:
    NavMeshBuildSettings Settings() const;
};

// Leaves the colliders of its object and everything below it out of the navigation mesh.
class NavMeshModifier : public Component {
public:
    bool ignoreFromBuild = true;
    static void Reflect(TypeBuilder<NavMeshModifier>& t);
};

}  // namespace engine
