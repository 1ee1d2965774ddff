/*
 * Turns sound files into interleaved 16-bit clips. LoadSoundFile reads the whole file and picks a
 * decoder by extension; the decoders work on bytes in memory and can be called directly. Input
 * they reject ends in Refuse, which throws a DataError with the sound's name, so a returned clip
 * has one or two channels.
 */
#include "engine/audio/sound_clip.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "engine/core/error.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace engine {

namespace {

// Assembles little-endian bytes one by one, so neither the host's byte order nor alignment
// matters.
uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t ReadU16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

[[noreturn]] void Refuse(const std::string& name, const std::string& why) {
    throw DataError("sound file '" + name + "': " + why);
}

}  // namespace

SoundClip DecodeWav(const std::vector<uint8_t>& bytes, const std::string& name) {
    const size_t size = bytes.size();
    const uint8_t* b = bytes.data();
    if (size < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
        Refuse(name, "not a WAV file (no RIFF/WAVE header)");
    int channels = 0, rate = 0, bits = 0;
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    for (size_t at = 12; at + 8 <= size;) {
        const uint32_t chunkSize = ReadU32(b + at + 4);
        const uint8_t* body = b + at + 8;
        // The loop condition guarantees at + 8 <= size, so this subtraction cannot wrap.
        if (chunkSize > size - at - 8) Refuse(name, "a chunk runs past the end of the file");
        if (std::memcmp(b + at, "fmt ", 4) == 0) {
            if (chunkSize < 16) Refuse(name, "format chunk too short");
            if (ReadU16(body) != 1) Refuse(name, "only PCM WAV is supported");
            channels = ReadU16(body + 2);
            rate = int(ReadU32(body + 4));
            bits = ReadU16(body + 14);
        } else if (std::memcmp(b + at, "data", 4) == 0) {
            data = body;
            dataSize = chunkSize;
        }
        // Chunks are padded to even length: a body of 5 bytes advances 8 + 5 + 1 = 14.
        at += 8 + chunkSize + (chunkSize & 1);
    }
    // Checked after the walk, so the two chunks may come in either order.
    if (!channels) Refuse(name, "no format chunk");
    if (!data) Refuse(name, "no data chunk");
    if (channels != 1 && channels != 2) Refuse(name, "only mono or stereo is supported");
    if (bits != 8 && bits != 16) Refuse(name, "only 8 or 16-bit samples are supported");
    if (rate < 4000 || rate > 192000) Refuse(name, "sample rate out of range");

    SoundClip clip;
    clip.channels = channels;
    clip.sampleRate = rate;
    const size_t count = bits == 16 ? dataSize / 2 : dataSize;
    // Drops a trailing partial frame: 7 stereo samples become 6.
    clip.samples.resize(count - count % channels);
    // 8-bit WAV is unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
    for (size_t i = 0; i < clip.samples.size(); ++i)
        clip.samples[i] =
            bits == 16 ? int16_t(ReadU16(data + 2 * i)) : int16_t((int(data[i]) - 128) << 8);
    return clip;
}

namespace {

// True when the file ends with a whole Ogg page flagged as the end of its stream: the decoder
// itself plays a cut file up to the cut without a word.
bool EndsWithLastPage(const std::vector<uint8_t>& b) {
    // The last page that ends exactly at the end of the file; "OggS" inside a page's data
    // would not.
    for (size_t at = b.size() >= 27 ? b.size() - 26 : 0; at-- > 0;) {
        if (std::memcmp(b.data() + at, "OggS", 4) != 0) continue;
        const size_t segments = b[at + 26];
        // The length table must fit in the file before it is read.
        if (at + 27 + segments > b.size()) continue;
        // A page is its 27-byte header, the length table and the listed lengths: two segments of
        // 255 and 10 make 27 + 2 + 265 = 294 bytes.
        size_t size = 27 + segments;
        for (size_t i = 0; i < segments; ++i) size += b[at + 27 + i];
        // Bit 0x04 of the page's flags marks the end of the stream.
        if (at + size == b.size()) return (b[at + 5] & 0x04) != 0;
    }
    return false;
}

}  // namespace

SoundClip DecodeOggVorbis(const std::vector<uint8_t>& bytes, const std::string& name) {
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "OggS", 4) != 0)
        Refuse(name, "not an Ogg file (no OggS header)");
    if (!EndsWithLastPage(bytes)) Refuse(name, "cut short (the stream's last page is missing)");
    int channels = 0, rate = 0;
    short* output = nullptr;
    const int frames =
        stb_vorbis_decode_memory(bytes.data(), int(bytes.size()), &channels, &rate, &output);
    if (frames < 0 || !output) Refuse(name, "not a readable Ogg Vorbis file");
    SoundClip clip;
    clip.channels = channels;
    clip.sampleRate = rate;
    if (channels == 1 || channels == 2)
        clip.samples.assign(output, output + size_t(frames) * channels);
    // stb_vorbis allocated the buffer and leaves freeing to the caller; it goes before the channel
    // check, since Refuse throws.
    std::free(output);
    if (channels != 1 && channels != 2) Refuse(name, "only mono or stereo is supported");
    return clip;
}

SoundClip LoadSoundFile(const std::string& path, const std::string& name) {
    const std::string& shown = name.empty() ? path : name;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) Refuse(shown, "cannot be read");
    // Opening at the end makes tellg give the file size; a failed -1 becomes 0.
    std::vector<uint8_t> bytes(size_t(std::max<std::streamoff>(0, in.tellg())));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())))
        Refuse(shown, "cannot be read");
    // Matches case exactly, so .WAV is refused, and looks at path even when name is given.
    const auto ends = [&](const char* ext) {
        const size_t n = std::strlen(ext);
        return path.size() >= n && path.compare(path.size() - n, n, ext) == 0;
    };
    if (ends(".wav")) return DecodeWav(bytes, shown);
    if (ends(".ogg")) return DecodeOggVorbis(bytes, shown);
    Refuse(shown, "unknown sound format (expected .wav or .ogg)");
}

}  // namespace engine
