#pragma once

// The audio service: owns the decoded clips and the mixer, and feeds a device when a front end
// installs one (SDL2's audio in the window, the browser's audio on the web). Every sound
// started is recorded in the trace (kind "sound"), so headless runs, which have no device and
// mix nothing, still show what the player would hear; so are the changes of the muted and
// paused states (kind "audio").
//
// One music track plays at a time: starting another crossfades, starting the same one again
// leaves it playing. While muted, effects are not started; music goes on silently so it is
// there when sound comes back. Pausing (the game hidden) holds every voice where it is.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/audio/mixer.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"

namespace engine {

// A real output. The device pulls frames through Audio::Render, from any thread.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // Frames a second the device asks for.
    virtual int sampleRate() const = 0;
    // Stops or restarts the device's pulls (the game hidden). The mixer pauses either way.
    virtual void SetPaused(bool) {}
    // Short name for the log.
    virtual std::string_view name() const = 0;
};

class Audio : public WorldService {
public:
    static constexpr float kMuteFade = 0.05f;
    static constexpr float kMusicCrossfade = 0.8f;

    explicit Audio(World& world);
    ~Audio() override;

    // The clip of a file under the data root ("sounds/door.wav"), decoded on first use and
    // kept. Throws DataError naming the file.
    const SoundClip& LoadClip(const std::string& file);
    // Throws DataError unless `file` names a file inside the data folder (not decoded).
    void CheckClipFile(const std::string& file) const;

    // Starts a sound: traced with `name`, then mixed if there is a device. An effect while
    // muted is neither started nor traced.
    VoiceId Play(const SoundClip& clip, const VoiceParams& params, std::string_view name);
    void Stop(VoiceId voice, float fadeOut = 0);
    bool IsPlaying(VoiceId voice) const;

    // Music: the same clip again keeps playing; another crossfades over `fade` seconds.
    void PlayMusic(const SoundClip& clip, const VoiceParams& params, std::string_view name,
                   float fade = kMusicCrossfade);
    void StopMusic(float fadeOut = kMusicCrossfade);
    const SoundClip* music() const { return music_; }

    void SetMuted(bool muted);
    bool muted() const { return muted_; }
    void SetPaused(bool paused);
    bool paused() const { return paused_; }

    // A value in [lo, hi] from the service's own stream (seeded from the world's seed), so
    // varied pitches never shift the game's random numbers.
    float Vary(float lo, float hi);

    // Installs the output (nullptr: none). The mixer follows the device's rate.
    void SetDevice(std::unique_ptr<AudioDevice> device);
    AudioDevice* device() const { return device_.get(); }
    // Mixes `frames` stereo frames for the device. Thread-safe.
    void Render(float* stereo, int frames);

    // Where positional sounds are heard from (a SoundListener's transform), or nullptr.
    Transform* listener() const { return listener_.get(); }
    void SetListener(Transform* listener) { listener_ = listener; }

    uint64_t soundsStarted() const { return started_; }
    // The mixer, for tests and benchmarks; lock with `lock()` while a device runs.
    Mixer& mixer() { return mixer_; }
    std::mutex& lock() { return lock_; }

private:
    void TraceStart(std::string_view name, const VoiceParams& params);

    mutable std::mutex lock_;
    Mixer mixer_;
    std::unique_ptr<AudioDevice> device_;
    std::unordered_map<std::string, std::unique_ptr<SoundClip>> clips_;
    const SoundClip* music_ = nullptr;
    Handle<Transform> listener_;
    VoiceId musicVoice_;
    bool muted_ = false;
    bool paused_ = false;
    uint64_t started_ = 0;
    uint32_t random_;
};

}  // namespace engine
