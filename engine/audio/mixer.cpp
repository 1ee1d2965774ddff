/*
 * Resamples clips and sums them into clamped stereo. Mix cuts a request into blocks; MixBlock has
 * MixVoice add each busy voice to its bus buffer, then applies the bus and master ramps. A slot is
 * free exactly when its clip is null. Play hands out ids that Find checks against the slot's
 * generation, so an id goes stale once its slot is reused.
 */
#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr float kSampleScale = 1.0f / 32768.0f;

float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

// Moves from the current value, so a new target in mid-fade causes no jump. A positive time lasts
// at least one frame, which keeps the division below from zero; 0.05 s at 48000 Hz gives 2400
// steps.
void Ramp::Set(float to, float seconds, int sampleRate) {
    target = to;
    remaining = seconds > 0 ? std::max(1, int(std::lround(double(seconds) * sampleRate))) : 0;
    if (remaining == 0)
        value = to;
    else
        step = (to - value) / float(remaining);
}

Mixer::Mixer(int sampleRate) : sampleRate_(std::max(1, sampleRate)) {}

void Mixer::SetSampleRate(int sampleRate) {
    // Taken before sampleRate_ is overwritten. A step is clip frames per output frame, so going
    // from 48000 to 24000 Hz doubles it.
    const double ratio = double(sampleRate_) / std::max(1, sampleRate);
    sampleRate_ = std::max(1, sampleRate);
    for (Voice& v : voices_)
        if (v.clip) v.step *= ratio;
}

Mixer::Voice* Mixer::Find(VoiceId id) const {
    // The low byte holds slot + 1 and the rest the generation: slot 2, generation 5 is 5 * 256 + 3
    // = 1283. A low byte of 0 wraps to a huge index and fails the range check.
    const uint32_t index = (id.value & 0xFF) - 1;
    if (!id || index >= voices_.size()) return nullptr;
    const Voice& v = voices_[index];
    if (!v.clip || v.generation != id.value >> 8) return nullptr;
    return const_cast<Voice*>(&v);
}

Mixer::Voice* Mixer::FreeVoice() {
    Voice* oldest = nullptr;
    for (Voice& v : voices_) {
        if (!v.clip) return &v;
        if (v.bus == SoundBus::Effects && (!oldest || v.started < oldest->started)) oldest = &v;
    }
    // Null when music holds all the slots; Play then returns an empty id.
    return oldest;
}

VoiceId Mixer::Play(const SoundClip& clip, const VoiceParams& params) {
    if (clip.frameCount() == 0 || clip.sampleRate <= 0) return {};
    Voice* v = FreeVoice();
    if (!v) return {};
    // Read before the slot is reset, so ids of its former voice stop matching. 24 bits fit above
    // the slot byte; 0 is skipped on wrap.
    const uint32_t generation = (v->generation + 1) & 0xFFFFFF;
    *v = Voice{};
    v->generation = generation == 0 ? 1 : generation;
    v->clip = &clip;
    v->pitch = std::clamp(params.pitch, 0.05f, 8.0f);
    v->step = double(v->pitch) * clip.sampleRate / sampleRate_;
    v->volume = std::max(0.0f, params.volume);
    const float pan = std::clamp(params.pan, -1.0f, 1.0f);
    // Pan only lowers the far side: 0.5 gives left 0.5, right 1.
    v->left = std::min(1.0f, 1.0f - pan);
    v->right = std::min(1.0f, 1.0f + pan);
    v->loop = params.loop;
    v->bus = params.bus;
    v->started = ++starts_;
    v->fade.value = params.fadeIn > 0 ? 0.0f : 1.0f;
    v->fade.Set(1, params.fadeIn, sampleRate_);
    return VoiceId{v->generation << 8 | uint32_t(v - voices_.data() + 1)};
}

void Mixer::Stop(VoiceId id, float fadeOut) {
    Voice* v = Find(id);
    if (!v) return;
    if (fadeOut <= 0) {
        v->clip = nullptr;
        return;
    }
    // The voice keeps its slot, and IsPlaying stays true, until MixVoice sees the fade finished.
    v->stopping = true;
    v->fade.Set(0, fadeOut, sampleRate_);
}

void Mixer::StopAll() {
    for (Voice& v : voices_) v.clip = nullptr;
}

int Mixer::activeVoices() const {
    return int(
        std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.clip; }));
}

void Mixer::SetBusVolume(SoundBus bus, float volume, float fadeSeconds) {
    buses_[int(bus)].Set(Clamp01(volume), fadeSeconds, sampleRate_);
}

void Mixer::SetMasterVolume(float volume, float fadeSeconds) {
    master_.Set(Clamp01(volume), fadeSeconds, sampleRate_);
}

bool Mixer::MixVoice(Voice& v, float* bus, int frames) {
    const int16_t* s = v.clip->samples.data();
    const int64_t n = v.clip->frameCount();
    const bool stereo = v.clip->channels == 2;
    const float left = v.volume * v.left * kSampleScale;
    const float right = v.volume * v.right * kSampleScale;
    double pos = v.position;
    for (int i = 0; i < frames; ++i) {
        const int64_t i0 = int64_t(pos);
        int64_t i1 = i0 + 1;
        // The last frame blends into the first when looping; otherwise it blends with itself, so
        // nothing past the samples is read.
        if (i1 >= n) i1 = v.loop ? 0 : i0;
        const float frac = float(pos - double(i0));
        const float g = v.fade.Next();
        if (stereo) {
            const float l = s[2 * i0] + (s[2 * i1] - s[2 * i0]) * frac;
            const float r = s[2 * i0 + 1] + (s[2 * i1 + 1] - s[2 * i0 + 1]) * frac;
            bus[2 * i] += l * g * left;
            bus[2 * i + 1] += r * g * right;
        } else {
            const float x = (s[i0] + (s[i1] - s[i0]) * frac) * g;
            bus[2 * i] += x * left;
            bus[2 * i + 1] += x * right;
        }
        pos += v.step;
        if (pos >= double(n)) {
            if (!v.loop) return false;
            // One step can exceed a short clip, so a single subtraction might not be enough: 250
            // in a clip of 100 frames becomes 50.
            pos = std::fmod(pos, double(n));
        }
        if (v.stopping && v.fade.remaining == 0) return false;
    }
    v.position = pos;
    return true;
}

void Mixer::MixBlock(float* out, int frames) {
    for (auto& b : busBuffers_) std::fill_n(b.data(), 2 * frames, 0.0f);
    for (Voice& v : voices_)
        if (v.clip && !MixVoice(v, busBuffers_[int(v.bus)].data(), frames)) v.clip = nullptr;
    const float* effects = busBuffers_[int(SoundBus::Effects)].data();
    const float* music = busBuffers_[int(SoundBus::Music)].data();
    Ramp& effectsLevel = buses_[int(SoundBus::Effects)];
    Ramp& musicLevel = buses_[int(SoundBus::Music)];
    // The ramps step every frame even with no voice playing, so bus fades keep time through
    // silence.
    for (int i = 0; i < frames; ++i) {
        const float ge = effectsLevel.Next(), gm = musicLevel.Next(), m = master_.Next();
        for (int c = 0; c < 2; ++c) {
            const float x = (effects[2 * i + c] * ge + music[2 * i + c] * gm) * m;
            out[2 * i + c] = std::clamp(x, -1.0f, 1.0f);
        }
    }
}

void Mixer::Mix(float* stereo, int frames) {
    // Returning before MixBlock also freezes the fades.
    if (paused_) {
        std::fill_n(stereo, 2 * std::max(0, frames), 0.0f);
        return;
    }
    for (int done = 0; done < frames;) {
        const int n = std::min(kBlockFrames, frames - done);
        MixBlock(stereo + 2 * done, n);
        done += n;
    }
}

void Mixer::Mix(int16_t* stereo, int frames) {
    for (int done = 0; done < frames;) {
        const int n = std::min(kBlockFrames, frames - done);
        Mix(scratch_.data(), n);
        // MixBlock's clamp keeps the products within 32767 either way, so the cast cannot wrap.
        for (int i = 0; i < 2 * n; ++i)
            stereo[2 * done + i] = int16_t(std::lround(scratch_[i] * 32767.0f));
        done += n;
    }
}

}  // namespace engine
