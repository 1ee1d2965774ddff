// Cost of a falling ragdoll: one frame of a 1.8 m figure (its solver steps, the look for
// colliders around it and the joints written back), among a floor and a few props. The fall
// starts again from standing every second, so every measured frame is one of a body in motion.

#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "bench/alloc_counter.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/ragdoll.h"

namespace {

// Each row becomes one game object of the figure, and BM_RagdollFrame keeps its offset beside the
// transform so that restart can put the standing pose back before every fall.
struct JointSpec {
    const char* name;
    // Null hangs the joint straight from the person. Otherwise it must name a row higher in the
    // table, because the lookup sees just the joints already built; an unmatched name also falls
    // back to the person.
    const char* parent;
    // Offset from the parent joint, so heights add up along the chain: Foot.L stands at 0.95 -
    // 0.05 - 0.42 - 0.42 = 0.06.
    engine::Vector3 local;
};

// The shared skeleton, standing at the origin facing +Z.
const JointSpec kSkeleton[] = {
    {"Hips", nullptr, {0, 0.95f, 0}},
    {"Spine", "Hips", {0, 0.12f, 0}},
    {"Chest", "Spine", {0, 0.2f, 0}},
    {"Neck", "Chest", {0, 0.2f, 0}},
    {"Head", "Neck", {0, 0.1f, 0}},
    {"UpperArm.L", "Chest", {0.18f, 0.15f, 0}},
    {"LowerArm.L", "UpperArm.L", {0, -0.28f, 0}},
    {"Hand.L", "LowerArm.L", {0, -0.26f, 0}},
    {"UpperArm.R", "Chest", {-0.18f, 0.15f, 0}},
    {"LowerArm.R", "UpperArm.R", {0, -0.28f, 0}},
    {"Hand.R", "LowerArm.R", {0, -0.26f, 0}},
    {"UpperLeg.L", "Hips", {0.1f, -0.05f, 0}},
    {"LowerLeg.L", "UpperLeg.L", {0, -0.42f, 0}},
    {"Foot.L", "LowerLeg.L", {0, -0.42f, 0}},
    {"UpperLeg.R", "Hips", {-0.1f, -0.05f, 0}},
    {"LowerLeg.R", "UpperLeg.R", {0, -0.42f, 0}},
    {"Foot.R", "LowerLeg.R", {0, -0.42f, 0}},
};

void BM_RagdollFrame(benchmark::State& state) {
    engine::WorldConfig config;
    config.logToStderr = false;
    engine::World world(config);
    auto& floor = world.CreateObject("floor");
    floor.transform().SetPosition({0, -0.5f, 0});
    floor.AddComponent<engine::BoxCollider>().SetSize({40, 1, 40});
    for (int i = 0; i < 6; ++i) {
        auto& prop = world.CreateObject("prop");
        // Centres run from x = -3 to 3, leaving 0.6 between boxes, in a row on the +Z side, where
        // startVelocity sends the body.
        prop.transform().SetPosition({-3.0f + 1.2f * static_cast<float>(i), 0.3f, 1.5f});
        prop.AddComponent<engine::BoxCollider>().SetSize({0.6f, 0.6f, 0.6f});
    }
    auto& person = world.CreateObject("person");
    std::vector<std::pair<engine::Transform*, engine::Vector3>> joints;
    for (const JointSpec& j : kSkeleton) {
        engine::Transform* parent = &person.transform();
        if (j.parent)
            for (const auto& [t, local] : joints)
                if (t->gameObject().name() == j.parent) parent = t;
        auto& go = world.CreateObject(j.name, parent);
        go.transform().SetLocalPosition(j.local);
        joints.emplace_back(&go.transform(), j.local);
    }
    auto& hip = world.CreateObject("hip", &person.transform());
    // Kept inactive while the ragdoll is added and given its velocity; the first step's restart
    // switches it on.
    hip.SetActive(false);
    auto& ragdoll = hip.AddComponent<engine::Ragdoll>();
    ragdoll.startVelocity = {0.4f, 0, 1.5f};

    int frame = 0;
    auto restart = [&] {
        // The ragdoll writes the joints while it runs, so it is off while they return to their
        // standing pose.
        hip.SetActive(false);
        for (const auto& [t, local] : joints) {
            t->SetLocalPosition(local);
            t->SetLocalRotation(engine::Quaternion::identity());
        }
        hip.SetActive(true);
    };
    auto step = [&] {
        if (frame++ % 60 == 0) restart();
        world.RunFrames(1);
    };
    // Covers frames 0 to 119, two whole falls, so measuring begins at frame 120 with a restart.
    // Restarts stay inside the timed loop, and their allocations count towards the average.
    for (int i = 0; i < 120; ++i) step();
    const uint64_t before = bench::AllocationCount();
    for (auto _ : state) step();
    state.counters["allocs/frame"] =
        benchmark::Counter(static_cast<double>(bench::AllocationCount() - before) /
                           static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RagdollFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
