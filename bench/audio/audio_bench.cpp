// The mixer's cost for one second of audio (its time is the time of one iteration; 10 ms is 1%
// of a core) with 32 voices playing: two looping music tracks
// and 30 effects at varied pitches and pans, mixed in the blocks a device asks for. Reports the
// heap allocations made while mixing, which must be none.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/alloc_counter.h"
#include "engine/audio/mixer.h"

namespace {

constexpr int kRate = 48000;
constexpr int kDeviceBlock = 512;

engine::SoundClip Tone(double freq, double seconds, int rate, int channels) {
    engine::SoundClip c;
    c.sampleRate = rate;
    c.channels = channels;
    const int frames = int(seconds * rate);
    c.samples.resize(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
            c.samples[size_t(i) * channels + ch] =
                int16_t(12000 * std::sin(6.283185307 * freq * (i + ch) / rate));
    return c;
}

void BM_Mixer32VoicesOneSecond(benchmark::State& state) {
    const engine::SoundClip music = Tone(220, 8, 22050, 1);
    const engine::SoundClip stereo = Tone(330, 8, 44100, 2);
    const engine::SoundClip effect = Tone(880, 30, 22050, 1);  // outlasts the run: 32 stay on
    engine::Mixer mixer(kRate);
    mixer.Play(music, {.volume = 0.5f, .loop = true, .bus = engine::SoundBus::Music});
    mixer.Play(stereo, {.volume = 0.5f, .loop = true, .bus = engine::SoundBus::Music});
    for (int i = 0; i < 30; ++i)
        mixer.Play(effect, {.volume = 0.3f,
                            .pitch = 0.8f + 0.4f * float(i) / 30,
                            .pan = -1 + 2.0f * float(i) / 30,
                            .loop = true});
    mixer.SetBusVolume(engine::SoundBus::Music, 0.8f, 0.5f);  // a fade runs throughout
    std::vector<float> out(2 * kDeviceBlock);
    uint64_t allocations = 0;
    int64_t seconds = 0;
    for (auto _ : state) {
        const uint64_t before = bench::ThreadAllocationCount();
        for (int done = 0; done < kRate; done += kDeviceBlock)
            mixer.Mix(out.data(), std::min(kDeviceBlock, kRate - done));
        allocations += bench::ThreadAllocationCount() - before;
        benchmark::DoNotOptimize(out.data());
        ++seconds;
    }
    state.counters["voices"] = mixer.activeVoices();
    state.counters["allocs/second"] = double(allocations) / double(std::max<int64_t>(1, seconds));
}
BENCHMARK(BM_Mixer32VoicesOneSecond)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
