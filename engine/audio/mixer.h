#pragma once

// A small software mixer: a fixed pool of voices, each a clip played at its own volume, pitch
// and pan, once or looping, on one of two buses (music and effects). Voices, buses and the
// master level fade linearly. Output is interleaved stereo; the sum is clamped to full scale so
// loud moments saturate instead of wrapping. Mixing never allocates: the pool and the scratch
// buffers are part of the mixer.
//
// Not thread-safe: the audio service serialises the game thread and the device's thread.

#include <array>
#include <cstdint>

#include "engine/audio/sound_clip.h"

namespace engine {

enum class SoundBus : uint8_t { Effects = 0, Music = 1 };
constexpr int kSoundBusCount = 2;

struct VoiceParams {
    float volume = 1;
    float pitch = 1;  // playback speed; 2 is an octave up
    float pan = 0;    // -1 left, 0 centre (both sides at full level), 1 right
    bool loop = false;
    SoundBus bus = SoundBus::Effects;
    float fadeIn = 0;  // seconds from silence to the voice's volume
};

// Names one voice; reads as stopped once the voice ends or is reused.
struct VoiceId {
    uint32_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(const VoiceId&) const = default;
};

// A level moving linearly towards a target, one step a sample frame.
struct Ramp {
    float value = 1;
    float target = 1;
    float step = 0;
    int remaining = 0;

    void Set(float to, float seconds, int sampleRate);
    // The level for this frame; then one step on.
    float Next() {
        const float now = value;
        if (remaining > 0) value = --remaining == 0 ? target : value + step;
        return now;
    }
};

class Mixer {
public:
    static constexpr int kMaxVoices = 48;
    static constexpr int kBlockFrames = 256;

    explicit Mixer(int sampleRate = 48000);

    int sampleRate() const { return sampleRate_; }
    // Changes the output rate; playing voices keep their pitch.
    void SetSampleRate(int sampleRate);

    // Starts `clip`; the clip must outlive the voice. When every voice is busy the oldest effect
    // makes room (music is never taken); an empty or silent clip returns an empty id.
    VoiceId Play(const SoundClip& clip, const VoiceParams& params);
    // Fades the voice out over `fadeOut` seconds (0: at once) and frees it.
    void Stop(VoiceId id, float fadeOut = 0);
    void StopAll();
    bool IsPlaying(VoiceId id) const { return Find(id) != nullptr; }
    int activeVoices() const;

    void SetBusVolume(SoundBus bus, float volume, float fadeSeconds = 0);
    float busVolume(SoundBus bus) const { return buses_[int(bus)].target; }
    void SetMasterVolume(float volume, float fadeSeconds = 0);
    float masterVolume() const { return master_.target; }

    // A paused mixer writes silence and holds every voice where it is.
    void SetPaused(bool paused) { paused_ = paused; }
    bool paused() const { return paused_; }

    // Writes `frames` interleaved stereo frames (2 * frames values) in [-1, 1].
    void Mix(float* stereo, int frames);
    // The same as 16-bit samples.
    void Mix(int16_t* stereo, int frames);

private:
    struct Voice {
        const SoundClip* clip = nullptr;  // nullptr: free
        double position = 0;              // in clip frames
        double step = 1;
        float pitch = 1;
        float volume = 1;
        float left = 1, right = 1;
        bool loop = false;
        bool stopping = false;
        SoundBus bus = SoundBus::Effects;
        Ramp fade;
        uint32_t generation = 0;
        uint64_t started = 0;
    };

    Voice* Find(VoiceId id) const;
    Voice* FreeVoice();
    void MixBlock(float* stereo, int frames);
    // Adds one voice into its bus buffer; false once it has ended.
    bool MixVoice(Voice& v, float* bus, int frames);

    int sampleRate_;
    bool paused_ = false;
    uint64_t starts_ = 0;
    std::array<Voice, kMaxVoices> voices_{};
    std::array<Ramp, kSoundBusCount> buses_{};
    Ramp master_;
    std::array<std::array<float, 2 * kBlockFrames>, kSoundBusCount> busBuffers_{};
    std::array<float, 2 * kBlockFrames> scratch_{};
};

}  // namespace engine
