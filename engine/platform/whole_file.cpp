/*
 * Reads a file in binary chunks into one string, so line endings and NUL bytes arrive unchanged;
 * an empty file gives an empty string, not nullopt.
 */
#include "engine/platform/whole_file.h"

#include <array>
#include <fstream>

namespace engine {

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes;
    std::array<char, 16 * 1024> chunk;
    // The last, short read fails yet still delivers bytes, hence the gcount test: 20000 bytes
    // arrive as 16384, then 3616.
    while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0)
        bytes.append(chunk.data(), static_cast<size_t>(in.gcount()));
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace engine
