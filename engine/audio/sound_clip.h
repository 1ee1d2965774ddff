#pragma once

// Decoded sound: 16-bit samples, one or two channels interleaved, at the file's own rate. The
// mixer reads clips in place, so a clip must outlive every voice playing it.

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct SoundClip {
    std::vector<int16_t> samples;  // interleaved
    int channels = 1;
    int sampleRate = 22050;

    int64_t frameCount() const { return channels > 0 ? int64_t(samples.size()) / channels : 0; }
    double seconds() const { return sampleRate > 0 ? double(frameCount()) / sampleRate : 0; }
};

// Reads a WAV (PCM, 8 or 16 bit, mono or stereo) or an Ogg Vorbis file from memory. `name`
// names the file in errors (DataError).
SoundClip DecodeWav(const std::vector<uint8_t>& bytes, const std::string& name);
SoundClip DecodeOggVorbis(const std::vector<uint8_t>& bytes, const std::string& name);

// Reads and decodes the file at `path`, choosing the decoder by its extension (.wav, .ogg).
// Errors name the file as `name` (default: the path).
SoundClip LoadSoundFile(const std::string& path, const std::string& name = "");

}  // namespace engine
