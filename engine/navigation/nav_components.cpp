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

namespace {
void CheckPositive(float v, const char* field) {
    if (!(v > 0.0f) || !std::isfinite(v))
        throw DataError(std::string(field) + " must be above 0, got " + std::to_string(v));
}
}  // namespace

void NavMeshAgent::OnLoaded() {
    auto atLeastZero = [](float v, const char* field) {
        if (!(v >= 0.0f) || !std::isfinite(v))
            throw DataError(std::string(field) + " must be a finite number of at least 0, got " +
                            std::to_string(v));
    };
    atLeastZero(speed, "speed");
    atLeastZero(angularSpeed, "angularSpeed");
    atLeastZero(acceleration, "acceleration");
    atLeastZero(stoppingDistance, "stoppingDistance");
    if (!(radius > 0.0f)) throw DataError("radius must be above 0");
    if (!(height > 0.0f)) throw DataError("height must be above 0");
}

void NavMeshAgent::OnEnable() {
    world().Service<NavigationWorld>().Register(*this);
}

void NavMeshAgent::OnDisable() {
    if (auto* nav = world().FindService<NavigationWorld>()) nav->Unregister(*this);
    nav_ = nullptr;
    velocity_ = Vector3::zero();
}

void NavMeshAgent::Reflect(TypeBuilder<NavMeshAgent>& t) {
    t.Field("speed", &NavMeshAgent::speed)
        .Field("angularSpeed", &NavMeshAgent::angularSpeed)
        .Field("acceleration", &NavMeshAgent::acceleration)
        .Field("stoppingDistance", &NavMeshAgent::stoppingDistance)
        .Field("radius", &NavMeshAgent::radius)
        .Field("height", &NavMeshAgent::height)
        .Operation("ResetPath", &NavMeshAgent::ResetPath)
        .Operation("SetIsStopped", &NavMeshAgent::SetIsStopped);
}

NavMeshBuildSettings NavMeshSurface::Settings() const {
    return {agentRadius, agentHeight, maxClimb, maxSlope, cellSize, cellHeight};
}

void NavMeshSurface::BuildNavMesh() {
    NavigationWorld& nav = world().Service<NavigationWorld>();
    nav.SetSettings(Settings());
    nav.Build();
}

void NavMeshSurface::OnLoaded() {
    CheckPositive(agentRadius, "agentRadius");
    CheckPositive(agentHeight, "agentHeight");
    CheckPositive(cellSize, "cellSize");
    CheckPositive(cellHeight, "cellHeight");
    if (!(maxClimb >= 0.0f)) throw DataError("maxClimb must be at least 0");
    if (!(maxSlope >= 0.0f && maxSlope < 90.0f))
        throw DataError("maxSlope must lie from 0 up to 90 degrees, got " +
                        std::to_string(maxSlope));
}

void NavMeshSurface::OnEnable() {
    world().Service<NavigationWorld>().SetSettings(Settings());
}

void NavMeshSurface::OnDisable() {
    if (auto* nav = world().FindService<NavigationWorld>()) nav->MarkDirty();
}

void NavMeshSurface::Reflect(TypeBuilder<NavMeshSurface>& t) {
    t.Field("agentRadius", &NavMeshSurface::agentRadius)
        .Field("agentHeight", &NavMeshSurface::agentHeight)
        .Field("maxClimb", &NavMeshSurface::maxClimb)
        .Field("maxSlope", &NavMeshSurface::maxSlope)
        .Field("cellSize", &NavMeshSurface::cellSize)
        .Field("cellHeight", &NavMeshSurface::cellHeight)
        .Operation("BuildNavMesh", &NavMeshSurface::BuildNavMesh);
}

void NavMeshModifier::Reflect(TypeBuilder<NavMeshModifier>& t) {
    t.Field("ignoreFromBuild", &NavMeshModifier::ignoreFromBuild);
}

}  // namespace engine
