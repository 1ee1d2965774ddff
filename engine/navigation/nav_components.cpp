// The navigation components' level data and their place in the service, apart from how paths
// are found, so every build of the navigation service shares them.

#include <cmath>
#include <string>

#include "engine/core/error.h"
#include "engine/core/world.h"
#include "engine/data/reflection.h"
#include "engine/navigation/nav_mesh_agent.h"
#include "engine/navigation/navigation_world.h"

namespace engine {

void NavMeshAgent::OnEnable() {
    world().Service<NavigationWorld>().Register(*this);
}

// The service may already be gone, so it is looked up and tested. Clearing nav_ makes later Warp
// and HaltInCrowd calls return before they reach the crowd.
void NavMeshAgent::OnDisable() {
    if (auto* nav = world().FindService<NavigationWorld>()) nav->Unregister(*this);
    nav_ = nullptr;
    velocity_ = Vector3::zero();
}

void NavMeshAgent::Reflect(TypeBuilder<NavMeshAgent>& t) {
    t.Field("speed", &NavMeshAgent::speed)
        .AtLeast(0)
        .Field("angularSpeed", &NavMeshAgent::angularSpeed)
        .AtLeast(0)
        .Field("acceleration", &NavMeshAgent::acceleration)
        .AtLeast(0)
        .Field("stoppingDistance", &NavMeshAgent::stoppingDistance)
        .AtLeast(0)
        .Field("radius", &NavMeshAgent::radius)
        .Above(0)
        .Field("height", &NavMeshAgent::height)
        .Above(0)
        .Operation("ResetPath", &NavMeshAgent::ResetPath)
        .Operation("SetIsStopped", &NavMeshAgent::SetIsStopped);
}

NavMeshBuildSettings NavMeshSurface::Settings() const {
    return {agentRadius, agentHeight, maxClimb, maxSlope, cellSize, cellHeight};
}

// Hands over the settings first, so the build uses the fields as they are now and not as they were
// when the surface was enabled.
void NavMeshSurface::BuildNavMesh() {
    NavigationWorld& nav = world().Service<NavigationWorld>();
    nav.SetSettings(Settings());
    nav.Build();
}

// Passes on the settings but does not itself ask for a build.
void NavMeshSurface::OnEnable() {
    world().Service<NavigationWorld>().SetSettings(Settings());
}

void NavMeshSurface::OnDisable() {
    if (auto* nav = world().FindService<NavigationWorld>()) nav->MarkDirty();
}

// The limits guard the build arithmetic: MakeNavBuildParams divides by cellSize and cellHeight, so
// neither may be zero. A slope of 90 degrees is refused, while 0 is allowed and leaves only level
// ground.
void NavMeshSurface::Reflect(TypeBuilder<NavMeshSurface>& t) {
    t.Field("agentRadius", &NavMeshSurface::agentRadius)
        .Above(0)
        .Field("agentHeight", &NavMeshSurface::agentHeight)
        .Above(0)
        .Field("maxClimb", &NavMeshSurface::maxClimb)
        .AtLeast(0)
        .Field("maxSlope", &NavMeshSurface::maxSlope)  // degrees
        .AtLeast(0)
        .Below(90)
        .Field("cellSize", &NavMeshSurface::cellSize)
        .Above(0)
        .Field("cellHeight", &NavMeshSurface::cellHeight)
        .Above(0)
        .Operation("BuildNavMesh", &NavMeshSurface::BuildNavMesh);
}

void NavMeshModifier::Reflect(TypeBuilder<NavMeshModifier>& t) {
    t.Field("ignoreFromBuild", &NavMeshModifier::ignoreFromBuild);
}

}  // namespace engine
