/*
 * Feeds clips with known samples to the mixer and compares its output, frame by frame, with levels
 * worked out by hand. Each test builds its own Mixer, starts voices with Play, sets bus or master
 * levels and then pulls interleaved stereo through Mix. Time passes only in Mix, so the number of
 * frames pulled decides how far voices and fades have come. Play hands back an id that later
 * serves to stop a voice or ask whether it still sounds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/audio/mixer.h"

namespace {

using engine::Mixer;
using engine::SoundBus;
using engine::SoundClip;
using engine::VoiceParams;

// The mixer runs at 1000 frames a second here, so a fade of 0.01 s is ten frames.
constexpr int kRate = 1000;

// One value throughout makes the output depend on levels alone, not on the position in the clip.
SoundClip Constant(int16_t value, int frames, int channels = 1, int rate = kRate) {
    SoundClip c;
    c.channels = channels;
    c.sampleRate = rate;
    c.samples.assign(size_t(frames) * channels, value);
    return c;
}

// Sets no channel count and relies on the default being mono, so that each value is one frame.
SoundClip Ramp(std::vector<int16_t> values, int rate = kRate) {
    SoundClip c;
    c.sampleRate = rate;
    c.samples = std::move(values);
    return c;
}

std::vector<float> Mix(Mixer& m, int frames) {
    std::vector<float> out(2 * size_t(frames));
    m.Mix(out.data(), frames);
    return out;
}

// Left samples sit at the even indexes of the interleaved output.
std::vector<float> Left(const std::vector<float>& stereo) {
    std::vector<float> l;
    for (size_t i = 0; i < stereo.size(); i += 2) l.push_back(stereo[i]);
    return l;
}

// A sample of 16384 is exactly half of full scale, 0.5 as a float.
constexpr float kHalf = 16384.0f / 32768.0f;

// One row: the voice's settings, the level of both buses, and the level expected on each side.
struct LevelCase {
    const char* what;
    VoiceParams params;
    float effectsBus, musicBus;
    float left, right;
};

// Panning lowers the far side and leaves the near one whole. With pan 0.5 the left falls to 0.5 *
// (1 - 0.5) = 0.25 while the right stays at 0.5. The last row silences the effects bus to show
// that a music voice heeds its own bus only.
TEST(Mixer, VolumePanAndBusesSetTheLevelOfEachSide) {
    const LevelCase cases[] = {
        {"centre, full", {}, 1, 1, kHalf, kHalf},
        {"half volume", {.volume = 0.5f}, 1, 1, kHalf / 2, kHalf / 2},
        {"hard left", {.pan = -1}, 1, 1, kHalf, 0},
        {"half right", {.pan = 0.5f}, 1, 1, kHalf / 2, kHalf},
        {"effects bus at a quarter", {}, 0.25f, 1, kHalf / 4, kHalf / 4},
        {"music bus leaves effects alone", {}, 1, 0, kHalf, kHalf},
        {"music voice on a half music bus",
         {.bus = SoundBus::Music},
         0,
         0.5f,
         kHalf / 2,
         kHalf / 2},
    };
    const SoundClip clip = Constant(16384, 100);
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.what);
        Mixer m(kRate);
        m.SetBusVolume(SoundBus::Effects, c.effectsBus);
        m.SetBusVolume(SoundBus::Music, c.musicBus);
        ASSERT_TRUE(m.Play(clip, c.params));
        const auto out = Mix(m, 10);
        // Indexes 10 and 11 are the left and right samples of frame 5.
        EXPECT_FLOAT_EQ(out[10], c.left);
        EXPECT_FLOAT_EQ(out[11], c.right);
    }
}

TEST(Mixer, StereoClipsKeepTheirSides) {
    SoundClip clip;
    clip.channels = 2;
    clip.sampleRate = kRate;
    // 8192 is 0.25 of full scale. Opposite signs would reveal sides that were swapped or mixed
    // together.
    clip.samples = {8192, -8192, 8192, -8192, 8192, -8192};
    Mixer m(kRate);
    m.Play(clip, {.pan = 0.5f});
    const auto out = Mix(m, 2);
    EXPECT_FLOAT_EQ(out[0], 0.125f);  // left halved by the pan
    EXPECT_FLOAT_EQ(out[1], -0.25f);
}

TEST(Mixer, OneShotsEndAndFreeTheirVoiceWhileLoopsWrapAround) {
    const SoundClip clip = Ramp({100, 200, 300, 400});
    Mixer m(kRate);
    const auto once = m.Play(clip, {});
    // Hard right keeps the loop out of the left side, where the one-shot can then be seen alone.
    const auto looped = m.Play(clip, {.pan = 1, .loop = true});
    m.SetBusVolume(SoundBus::Effects, 1);
    const auto out = Mix(m, 10);
    std::vector<float> left, right;
    for (int i = 0; i < 10; ++i) {
        // Scaling back to sample units and rounding removes float noise, so whole numbers can be
        // compared.
        left.push_back(std::lround(out[2 * i] * 32768));
        right.push_back(std::lround(out[2 * i + 1] * 32768));
    }
    // Left: the one-shot only (the loop is panned hard right); right: both.
    EXPECT_EQ(left, (std::vector<float>{100, 200, 300, 400, 0, 0, 0, 0, 0, 0}));
    // While both voices run the right side holds doubled values, such as 100 + 100 = 200. From
    // frame 4 on only the loop is left, starting over at 100.
    EXPECT_EQ(right, (std::vector<float>{200, 400, 600, 800, 100, 200, 300, 400, 100, 200}));
    EXPECT_FALSE(m.IsPlaying(once));
    EXPECT_TRUE(m.IsPlaying(looped));
    EXPECT_EQ(m.activeVoices(), 1);
}

TEST(Mixer, PitchResamplesBetweenSamples) {
    // Half the speed: every second output frame falls half-way between two samples.
    const SoundClip clip = Ramp({0, 1000, 2000, 3000});
    Mixer m(kRate);
    m.Play(clip, {.pitch = 0.5f});
    auto l = Left(Mix(m, 8));
    for (float& v : l) v = std::lround(v * 32768);
    // Frame 1 reads position 0.5, half-way between 0 and 1000, which gives 500. Frame 7 reads
    // position 3.5, where no next sample exists, so the last one is held at 3000.
    EXPECT_EQ(l, (std::vector<float>{0, 500, 1000, 1500, 2000, 2500, 3000, 3000}));

    // A clip at half the output rate plays at half speed too; pitch 2 brings it back.
    const SoundClip slow = Ramp({0, 1000, 2000, 3000}, kRate / 2);
    Mixer n(kRate);
    // The step per output frame is pitch times clip rate over output rate: 2 * 500 / 1000 = 1, so
    // every sample comes out unchanged.
    const auto v = n.Play(slow, {.pitch = 2});
    auto k = Left(Mix(n, 4));
    for (float& x : k) x = std::lround(x * 32768);
    EXPECT_EQ(k, (std::vector<float>{0, 1000, 2000, 3000}));
    // The voice is freed by the same Mix that uses up its last sample, without waiting for another
    // call.
    EXPECT_FALSE(n.IsPlaying(v));
}

TEST(Mixer, FadesRampVoicesBusesAndMasterLinearly) {
    const SoundClip clip = Constant(16384, 1000);
    {
        SCOPED_TRACE("a voice fades in over ten frames");
        Mixer m(kRate);
        m.Play(clip, {.fadeIn = 0.01f});
        const auto l = Left(Mix(m, 12));
        // Frame i has i tenths of the level: frame 0 is silent, frame 5 is at 0.25 and frame 10
        // reaches 0.5.
        for (int i = 0; i <= 10; ++i) EXPECT_NEAR(l[i], kHalf * i / 10, 1e-5) << i;
        EXPECT_FLOAT_EQ(l[11], kHalf);
    }
    {
        SCOPED_TRACE("a voice stopped with a fade dies away and frees its slot");
        Mixer m(kRate);
        const auto v = m.Play(clip, {});
        Mix(m, 5);
        // 0.004 s are four frames, so the level is whole at frame 0, half at frame 2 and gone at
        // frame 4.
        m.Stop(v, 0.004f);
        const auto l = Left(Mix(m, 6));
        EXPECT_NEAR(l[0], kHalf, 1e-6);
        EXPECT_NEAR(l[2], kHalf / 2, 1e-6);
        EXPECT_EQ(l[4], 0);
        EXPECT_EQ(l[5], 0);
        EXPECT_FALSE(m.IsPlaying(v));
    }
    {
        SCOPED_TRACE("the music bus fades down while effects stay");
        Mixer m(kRate);
        const SoundClip quieter = Constant(8192, 1000);
        m.Play(clip, {.bus = SoundBus::Music});
        // Panned hard left, the effect leaves the right side to the music, so one mix can show
        // both buses apart.
        m.Play(quieter, {.pan = -1});
        m.SetBusVolume(SoundBus::Music, 0, 0.01f);
        const auto out = Mix(m, 20);
        EXPECT_NEAR(out[2 * 5 + 1], kHalf / 2, 1e-5);  // right: music only, half-way down
        EXPECT_EQ(out[2 * 15 + 1], 0);
        EXPECT_NEAR(out[2 * 15], 0.25f, 1e-6);  // left: the effect alone, untouched
    }
    {
        SCOPED_TRACE("muting through the master level");
        Mixer m(kRate);
        m.Play(clip, {});
        // Two frames of fade: 0.5, then 0.25, then exact silence.
        m.SetMasterVolume(0, 0.002f);
        const auto l = Left(Mix(m, 4));
        EXPECT_FLOAT_EQ(l[0], kHalf);
        EXPECT_FLOAT_EQ(l[1], kHalf / 2);
        EXPECT_EQ(l[2], 0);
    }
}

TEST(Mixer, LoudSumsSaturateInsteadOfWrapping) {
    Mixer m(kRate);
    const SoundClip high = Constant(30000, 100);
    const SoundClip low = Constant(-30000, 100);
    // Six voices on a side add up to 180000, far beyond 16 bits. Wrapping would give a wrong value
    // or even the wrong sign.
    for (int i = 0; i < 6; ++i) m.Play(high, {.pan = 1});
    for (int i = 0; i < 6; ++i) m.Play(low, {.pan = -1});
    std::vector<int16_t> out(2 * 50);
    m.Mix(out.data(), 50);
    for (int i = 0; i < 50; ++i) {
        // The limits are symmetric, so the lowest output is -32767 and not -32768.
        EXPECT_EQ(out[2 * i], -32767);
        EXPECT_EQ(out[2 * i + 1], 32767);
    }
}

TEST(Mixer, AFullPoolGivesTheOldestEffectsVoiceToTheNewSoundButNeverTheMusic) {
    Mixer m(kRate);
    const SoundClip clip = Constant(100, 1000);
    // The music starts first and is thus the oldest voice of all, which shows that age alone does
    // not choose the one to go.
    const auto music = m.Play(clip, {.loop = true, .bus = SoundBus::Music});
    const auto first = m.Play(clip, {});
    const auto second = m.Play(clip, {});
    // Counting from 3 allows for the three voices above and fills the pool exactly.
    for (int i = 3; i < Mixer::kMaxVoices; ++i) ASSERT_TRUE(m.Play(clip, {}));
    const auto newest = m.Play(clip, {});
    ASSERT_TRUE(newest);
    EXPECT_FALSE(m.IsPlaying(first));
    EXPECT_TRUE(m.IsPlaying(second));
    EXPECT_TRUE(m.IsPlaying(music));
    EXPECT_TRUE(m.IsPlaying(newest));
    EXPECT_EQ(m.activeVoices(), Mixer::kMaxVoices);
    // A stale id stops nothing.
    m.Stop(first);
    // The place of the first voice has gone to another sound. An id that named just the slot would
    // have stopped that one.
    EXPECT_EQ(m.activeVoices(), Mixer::kMaxVoices);
}

TEST(Mixer, PausedWritesSilenceAndHoldsEveryVoiceWhereItIs) {
    const SoundClip clip = Ramp({1000, 2000, 3000, 4000});
    Mixer m(kRate);
    m.Play(clip, {});
    // Uses up 1000 and 2000, so playback must go on at 3000 after the pause.
    Mix(m, 2);
    m.SetPaused(true);
    // Ten paused frames are more than the clip has left; had the voice moved on, nothing would
    // remain to hear.
    for (float v : Mix(m, 10)) EXPECT_EQ(v, 0);
    m.SetPaused(false);
    auto l = Left(Mix(m, 3));
    for (float& v : l) v = std::lround(v * 32768);
    EXPECT_EQ(l, (std::vector<float>{3000, 4000, 0}));
}

TEST(Mixer, EmptyClipsStartNothing) {
    Mixer m(kRate);
    // A default clip has no samples. The id returned tests false, and no voice is taken.
    EXPECT_FALSE(m.Play(SoundClip{}, {}));
    EXPECT_EQ(m.activeVoices(), 0);
}

}  // namespace
