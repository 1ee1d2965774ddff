/*
 * Writes a RIFF header, a format chunk and a data chunk byte by byte, low byte first whatever the
 * host's order. MakeWav copies its arguments into the header unchecked, so tests can also ask for
 * files a decoder must refuse.
 */
#pragma once

// Builds small WAV files in memory for the audio tests.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace test {

inline void PutU32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void PutU16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// A PCM WAV holding `samples` (16-bit) or their top bytes (8-bit).
inline std::vector<uint8_t> MakeWav(const std::vector<int16_t>& samples, int channels = 1,
                                    int rate = 22050, int bits = 16, uint16_t format = 1) {
    std::vector<uint8_t> data;
    for (int16_t s : samples) {
        // 8-bit WAV samples are unsigned: -32768 is stored as 0, 0 as 128 and 32512 as 255.
        if (bits == 16)
            PutU16(data, uint16_t(s));
        else
            data.push_back(uint8_t((s >> 8) + 128));
    }
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
    // Counts everything after this field: four 16-bit samples give 36 + 8 = 44.
    PutU32(b, uint32_t(4 + 8 + 16 + 8 + data.size()));
    for (char c : std::string("WAVEfmt ")) b.push_back(uint8_t(c));
    PutU32(b, 16);
    PutU16(b, format);
    PutU16(b, uint16_t(channels));
    PutU32(b, uint32_t(rate));
    PutU32(b, uint32_t(rate * channels * bits / 8));
    PutU16(b, uint16_t(channels * bits / 8));
    PutU16(b, uint16_t(bits));
    for (char c : std::string("data")) b.push_back(uint8_t(c));
    PutU32(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

}  // namespace test
