// Cost of the physics step as the number of colliders grows (at a fixed density, so each
// collider has about as many neighbours), and of the navigation update with a growing crowd.
// Both report heap allocations per step, which should be zero once warm.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench/alloc_counter.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/navigation/nav_mesh_agent.h"
#include "engine/navigation/navigation_world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"

namespace {

engine::WorldConfig QuietConfig() {
    engine::WorldConfig c;
    c.logToStderr = false;
    c.randomSeed = 1;
    return c;
}

void ReportAllocations(benchmark::State& state, uint64_t before) {
    state.counters["allocs/step"] =
        benchmark::Counter(static_cast<double>(bench::AllocationCount() - before) /
                           static_cast<double>(state.iterations()));
}

// N colliders over a square holding about one per 4 square units: a tenth are trigger volumes
// that wander each step (so contacts begin and end), the rest stand still like level props.
void BM_PhysicsStep(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    engine::World world(QuietConfig());
    const float side = std::sqrt(4.0f * static_cast<float>(n));
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> coord(0, side), unit(0, 1);
    std::vector<engine::Transform*> movers;
    for (int i = 0; i < n; ++i) {
        auto& go = world.CreateObject("c");
        go.transform().SetPosition({coord(rng), 0, coord(rng)});
        switch (i % 3) {
            case 0:
                go.AddComponent<engine::BoxCollider>().SetSize({1, 2, 1});
                break;
            case 1:
                go.AddComponent<engine::SphereCollider>().SetRadius(0.5f);
                break;
            default:
                go.AddComponent<engine::CapsuleCollider>().SetRadius(0.4f);
                break;
        }
        if (i % 10 == 0) {
            go.GetComponent<engine::Collider>()->SetIsTrigger(true);
            movers.push_back(&go.transform());
        }
    }
    // A floor under everything, as levels have.
    auto& floor = world.CreateObject("floor");
    floor.transform().SetPosition({side / 2, -0.5f, side / 2});
    floor.AddComponent<engine::BoxCollider>().SetSize({side, 1, side});

    auto& physics = world.Service<engine::PhysicsWorld>();
    float t = 0;
    auto step = [&] {
        t += 1.0f / 60.0f;
        for (size_t i = 0; i < movers.size(); ++i) {
            engine::Vector3 p = movers[i]->position();
            float a = t + static_cast<float>(i);
            movers[i]->SetPosition({p.x + std::cos(a) * 0.05f, p.y, p.z + std::sin(a) * 0.05f});
        }
        physics.Step();
    };
    // A second first: the world settles after a few steps, and the lists of contacts begun and
    // ended grow to their size in the steps after that.
    for (int i = 0; i < 60; ++i) step();
    const uint64_t before = bench::AllocationCount();
    for (auto _ : state) step();
    ReportAllocations(state, before);
    state.counters["contacts"] = static_cast<double>(physics.contactCount());
    state.SetComplexityN(n);
}
BENCHMARK(BM_PhysicsStep)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Complexity();

// Agents crossing a 60 x 60 floor with a grid of pillars, each sent to a new random point when
// it arrives.
void BM_NavigationUpdate(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    engine::World world(QuietConfig());
    auto& floor = world.CreateObject("floor");
    floor.transform().SetPosition({0, -0.5f, 0});
    floor.AddComponent<engine::BoxCollider>().SetSize({60, 1, 60});
    for (int x = -24; x <= 24; x += 8)
        for (int z = -24; z <= 24; z += 8) {
            auto& pillar = world.CreateObject("pillar");
            pillar.transform().SetPosition({static_cast<float>(x), 1, static_cast<float>(z)});
            pillar.AddComponent<engine::BoxCollider>().SetSize({2, 2, 2});
        }
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> coord(-28, 28);
    auto randomPoint = [&] {
        for (;;) {
            engine::Vector3 p{coord(rng), 0, coord(rng)};
            float fx = std::fabs(std::remainder(p.x, 8.0f)),
                  fz = std::fabs(std::remainder(p.z, 8.0f));
            if (fx > 2 || fz > 2) return p;  // not inside a pillar
        }
    };
    std::vector<engine::NavMeshAgent*> agents;
    for (int i = 0; i < n; ++i) {
        auto& go = world.CreateObject("agent");
        go.transform().SetPosition(randomPoint());
        auto& agent = go.AddComponent<engine::NavMeshAgent>();
        agent.radius = 0.4f;
        agents.push_back(&agent);
    }
    auto& nav = world.Service<engine::NavigationWorld>();
    nav.Build();
    for (auto* a : agents) a->SetDestination(randomPoint());
    auto step = [&] {
        for (auto* a : agents)
            if (!a->hasPath()) a->SetDestination(randomPoint());
        nav.Update(1.0f / 60.0f);
    };
    for (int i = 0; i < 30; ++i) step();
    const uint64_t before = bench::AllocationCount();
    for (auto _ : state) step();
    ReportAllocations(state, before);
    state.SetComplexityN(n);
}
BENCHMARK(BM_NavigationUpdate)
    ->Arg(10)
    ->Arg(100)
    ->Arg(300)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
