// Costs of the engine core: object churn, per-frame behaviours and waiting routines.

#include <benchmark/benchmark.h>

#include "bench/alloc_counter.h"
#include "engine/core/world.h"

namespace {

// A fixed seed gives every run the same random sequence, and with logging off no console write
// lands inside a timed loop.
engine::WorldConfig QuietConfig() {
    engine::WorldConfig c;
    c.logToStderr = false;
    c.randomSeed = 1;
    return c;
}

class Spinner : public engine::Behaviour {
public:
    // Scaled by deltaTime, the turn is 90 a second at any frame length: a frame of 0.02 s adds
    // 1.8.
    void Update() override { angle += 90.0f * world().time().deltaTime; }
    float angle = 0;
};

class Waiter : public engine::Behaviour {
public:
    void Start() override { StartCoroutine(Loop()); }
    // The loop has no end, so a Waiter starts one routine in Start and keeps it; later frames
    // suspend and resume that one.
    engine::Routine Loop() {
        for (;;) {
            co_await engine::WaitForSeconds{0.5f};
            ++wakes;
        }
    }
    int wakes = 0;
};

// Starts a short routine every frame, as patrol pauses and timers do.
class Restarter : public engine::Behaviour {
public:
    // Pause ends after a single NextFrame wait, so once running, each object has about one routine
    // starting and one ending a frame.
    void Update() override { StartCoroutine(Pause()); }
    engine::Routine Pause() {
        co_await engine::NextFrame{};
        ++pauses;
    }
    int pauses = 0;
};

// Reports heap allocations per frame over the timed loop.
void ReportAllocations(benchmark::State& state, uint64_t before) {
    // Call this after the timed loop, when iterations() is complete. A total of 30 allocations
    // over 600 iterations reads 0.05.
    state.counters["allocs/frame"] =
        benchmark::Counter(static_cast<double>(bench::AllocationCount() - before) /
                           static_cast<double>(state.iterations()));
}

void BM_CreateDestroy10k(benchmark::State& state) {
    engine::World world(QuietConfig());
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            auto& go = world.CreateObject("Obj");
            go.AddComponent<Spinner>();
            world.Destroy(go);
        }
        // Stepping inside the loop charges each batch of 10,000 with the frame that follows its
        // Destroy calls.
        world.Step();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_CreateDestroy10k)->Unit(benchmark::kMillisecond);

void BM_Frame10kBehaviours(benchmark::State& state) {
    engine::World world(QuietConfig());
    for (int i = 0; i < 10000; ++i) world.CreateObject("Spinner").AddComponent<Spinner>();
    world.RunFrames(3);
    // Read after the setup and three warm-up frames, so creating the 10,000 objects stays out of
    // the figure.
    uint64_t before = bench::AllocationCount();
    for (auto _ : state) world.Step();
    ReportAllocations(state, before);
}
BENCHMARK(BM_Frame10kBehaviours)->Unit(benchmark::kMicrosecond);

void BM_Frame10kWaitingRoutines(benchmark::State& state) {
    engine::World world(QuietConfig());
    for (int i = 0; i < 10000; ++i) world.CreateObject("Waiter").AddComponent<Waiter>();
    // Run past the first wakes so the queues have reached their working size.
    world.RunFrames(120);
    uint64_t before = bench::AllocationCount();
    for (auto _ : state) world.Step();
    ReportAllocations(state, before);
}
BENCHMARK(BM_Frame10kWaitingRoutines)->Unit(benchmark::kMicrosecond);

void BM_Frame1kRoutinesStartedAndEnded(benchmark::State& state) {
    engine::World world(QuietConfig());
    for (int i = 0; i < 1000; ++i) world.CreateObject("Restarter").AddComponent<Restarter>();
    world.RunFrames(10);
    uint64_t before = bench::AllocationCount();
    for (auto _ : state) world.Step();
    ReportAllocations(state, before);
}
BENCHMARK(BM_Frame1kRoutinesStartedAndEnded)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
