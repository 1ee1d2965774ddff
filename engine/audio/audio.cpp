/*
 * Loads sound clips, starts and stops voices in a mixer, and hands out the mixed samples through
 * Render. The mixer is shared with the output device's thread, so calls that start, stop or mix
 * voices take lock_. Clips are cached by file and stay until the Audio is destroyed, so voices can
 * refer to them. Without a device, starts are still counted and traced, but no voice is made.
 */
#include "engine/audio/audio.h"

#include <algorithm>
#include <filesystem>

#include "engine/core/error.h"
#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/data/asset_database.h"

namespace engine {

Audio::Audio(World& world)
    : WorldService(world), random_(world.config().randomSeed * 2654435761u + 12345u) {
    // The xorshift steps in Vary turn 0 into 0, so a zero state would never leave it.
    if (random_ == 0) random_ = 1;
}

Audio::~Audio() {
    // The device's thread reads the clips: it goes first.
    device_.reset();
}

// The map holds pointers, so the returned reference stays good when more clips are added. Reading
// and decoding happen before the lock is taken, so a slow file does not hold up mixing. The lookup
// takes no lock, so loading belongs to one thread.
const SoundClip& Audio::LoadClip(const std::string& file) {
    auto it = clips_.find(file);
    if (it != clips_.end()) return *it->second;
    // Same rule as level data files: nothing outside the data folder.
    AssetDatabase::FileOf(file);
    std::unique_ptr<SoundClip> clip;
    if (std::shared_ptr<void> ahead = world().assets().TakeDecoded(file))
        clip = std::make_unique<SoundClip>(std::move(*std::static_pointer_cast<SoundClip>(ahead)));
    else
        clip = std::make_unique<SoundClip>(
            LoadSoundFile(world().assets().dataRoot() + "/" + file, file));
    // Checked before the clip is cached, so a later call tries the file again.
    if (clip->frameCount() == 0) throw DataError("sound file '" + file + "': holds no samples");
    const SoundClip& ref = *clip;
    std::lock_guard guard(lock_);
    clips_.emplace(file, std::move(clip));
    return ref;
}

void Audio::CheckClipFile(const std::string& file) const {
    AssetDatabase::FileOf(file);
    // With an error code the check returns false instead of throwing, so an unreadable path also
    // ends in the DataError below.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(world().assets().dataRoot() + "/" + file, ec))
        throw DataError("sound file '" + file + "': cannot be read");
}

void Audio::TraceStart(std::string_view name, const VoiceParams& params) {
    ++started_;
    Trace& trace = world().trace();
    if (!trace.enabled()) return;
    trace.Emit("sound", {{"name", name},
                         {"bus", params.bus == SoundBus::Music ? "music" : "effects"},
                         {"volume", params.volume},
                         {"pitch", params.pitch},
                         {"pan", params.pan}});
}

// While muted, effects are dropped before they are counted, and unmuting does not bring them back.
// Sounds on the other bus still start, under a master volume of 0.
VoiceId Audio::Play(const SoundClip& clip, const VoiceParams& params, std::string_view name) {
    if (muted_ && params.bus == SoundBus::Effects) return {};
    TraceStart(name, params);
    if (!device_) return {};
    std::lock_guard guard(lock_);
    return mixer_.Play(clip, params);
}

void Audio::Stop(VoiceId voice, float fadeOut) {
    std::lock_guard guard(lock_);
    mixer_.Stop(voice, fadeOut);
}

bool Audio::IsPlaying(VoiceId voice) const {
    std::lock_guard guard(lock_);
    return mixer_.IsPlaying(voice);
}

void Audio::PlayMusic(const SoundClip& clip, const VoiceParams& params, std::string_view name,
                      float fade) {
    // LoadClip gives the same object for the same file, so comparing addresses is enough. Music
    // already playing goes on without a restart, and the new params are ignored.
    if (music_ == &clip) return;
    StopMusic(fade);
    // Set after StopMusic, which clears it. It is set even without a device, so repeated requests
    // are traced once.
    music_ = &clip;
    VoiceParams music = params;
    music.bus = SoundBus::Music;
    music.loop = true;
    music.fadeIn = std::max(music.fadeIn, fade);
    TraceStart(name, music);
    if (!device_) return;
    std::lock_guard guard(lock_);
    musicVoice_ = mixer_.Play(clip, music);
}

void Audio::StopMusic(float fadeOut) {
    music_ = nullptr;
    std::lock_guard guard(lock_);
    mixer_.Stop(musicVoice_, fadeOut);
    musicVoice_ = {};
}

void Audio::SetMuted(bool muted) {
    if (muted != muted_) world().trace().Emit("audio", {{"muted", muted}});
    muted_ = muted;
    std::lock_guard guard(lock_);
    mixer_.SetMasterVolume(muted ? 0.0f : 1.0f, kMuteFade);
}

void Audio::SetPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    world().trace().Emit("audio", {{"paused", paused}});
    {
        std::lock_guard guard(lock_);
        mixer_.SetPaused(paused);
    }
    // Done after the lock is released: a device that waits for its thread here could otherwise
    // wait on a Render that is itself waiting for lock_.
    if (device_) device_->SetPaused(paused);
}

// The top 24 bits over 2^24 give a fraction from 0 to just under 1, which a float holds exactly.
// From 0.9 to 1.1, a value of 8388608 gives a half, so about 1.0. An empty or reversed range
// returns `lo` and leaves the sequence where it was.
float Audio::Vary(float lo, float hi) {
    if (!(hi > lo)) return lo;
    random_ ^= random_ << 13;
    random_ ^= random_ >> 17;
    random_ ^= random_ << 5;
    return lo + (hi - lo) * float(random_ >> 8) / float(1u << 24);
}

// A null device just ends the output. For a new one, the mixer gets its sample rate and pause
// state before the device is put in place.
void Audio::SetDevice(std::unique_ptr<AudioDevice> device) {
    // An old device may still be pulling: let it go before anything changes under it.
    device_.reset();
    if (device) {
        std::lock_guard guard(lock_);
        mixer_.SetSampleRate(device->sampleRate());
        mixer_.SetPaused(paused_);
    }
    device_ = std::move(device);
    if (device_) {
        device_->SetPaused(paused_);
        Log::Info("audio: playing through " + std::string(device_->name()) + " at " +
                  std::to_string(mixer_.sampleRate()) + " Hz");
    }
}

void Audio::Render(float* stereo, int frames) {
    std::lock_guard guard(lock_);
    mixer_.Mix(stereo, frames);
}

}  // namespace engine
