// Cost of advancing many float tweens per frame, against the same tweens run through tweeny.
// The engine's tween frame must not allocate: the benchmark fails if it does.

#include <benchmark/benchmark.h>

#include <tweeny.h>
#include <cstdint>  // tweeny needs the fixed-width integers declared before it

#include <vector>

#include "bench/alloc_counter.h"
#include "engine/core/world.h"
#include "engine/tweening/tween_manager.h"

namespace {

constexpr int kTweens = 10000;
constexpr float kFrame = 1.0f / 60.0f;

engine::WorldConfig QuietConfig() {
    engine::WorldConfig c;
    c.logToStderr = false;
    c.randomSeed = 1;
    return c;
}

void ReportAllocations(benchmark::State& state, uint64_t before) {
    const uint64_t made = bench::AllocationCount() - before;
    state.counters["allocs/frame"] =
        benchmark::Counter(static_cast<double>(made) / static_cast<double>(state.iterations()));
    if (made != 0) state.SkipWithError("the steady-state tween frame allocated");
}

// 10,000 one-second OutQuad tweens of floats, looping forever, advanced by whole engine frames.
void BM_Engine10kFloatTweens(benchmark::State& state) {
    engine::World world(QuietConfig());
    auto& tweens = world.Service<engine::tween::TweenManager>();
    std::vector<float> values(kTweens, 0.0f);
    for (int i = 0; i < kTweens; ++i) {
        float* v = &values[i];
        tweens.To([v] { return *v; }, [v](float x) { *v = x; }, 1.0f, 1.0f)
            .SetEase(engine::tween::EaseCurve::OutQuad)
            .SetLoops(-1)
            .SetDelay(static_cast<float>(i % 60) * kFrame);  // spread the loop restarts
    }
    world.RunFrames(90);  // every tween started; pools and lists at their steady size
    const uint64_t before = bench::AllocationCount();
    for (auto _ : state) {
        world.Step(kFrame);
        benchmark::DoNotOptimize(values.data());
    }
    ReportAllocations(state, before);
    state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_Engine10kFloatTweens)->Unit(benchmark::kMicrosecond);

// The same floats through tweeny, restarted at their end (tweeny steps in whole milliseconds).
void BM_Tweeny10kFloatTweens(benchmark::State& state) {
    std::vector<float> values(kTweens, 0.0f);
    std::vector<tweeny::tween<float>> tweens;
    tweens.reserve(kTweens);
    for (int i = 0; i < kTweens; ++i) {
        tweens.push_back(
            tweeny::from(0.0f).to(1.0f).during(1000).via(tweeny::easing::quadraticOut));
        tweens.back().seek(static_cast<float>(i % 60) / 60.0f);
    }
    int frame = 0;
    const uint64_t before = bench::AllocationCount();
    for (auto _ : state) {
        // 17, 17, 16 ms averages the engine's 1/60 s frame.
        const int32_t ms = (frame++ % 3 == 2) ? 16 : 17;
        for (int i = 0; i < kTweens; ++i) {
            auto& t = tweens[i];
            if (t.progress() >= 1.0f) t.seek(0);
            values[i] = t.step(ms);
        }
        benchmark::DoNotOptimize(values.data());
    }
    state.counters["allocs/frame"] =
        benchmark::Counter(static_cast<double>(bench::AllocationCount() - before) /
                           static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_Tweeny10kFloatTweens)->Unit(benchmark::kMicrosecond);

// Making and finishing tweens reuses pooled storage: after warm-up a short-lived tween whose
// accessors fit in place costs no allocation either.
void BM_EngineCreateAndFinish1k(benchmark::State& state) {
    engine::World world(QuietConfig());
    auto& tweens = world.Service<engine::tween::TweenManager>();
    std::vector<float> values(1000, 0.0f);
    auto round = [&] {
        for (float& f : values) {
            float* v = &f;
            tweens.To([v] { return *v; }, [v](float x) { *v = x; }, 1.0f, 0.5f);
        }
        world.Step(1.0f);  // all finish and go back to the pool
    };
    round();
    round();
    const uint64_t before = bench::AllocationCount();
    for (auto _ : state) round();
    ReportAllocations(state, before);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_EngineCreateAndFinish1k)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
