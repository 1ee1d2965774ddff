#pragma once

// Linked GL programs kept as the driver's own binaries in a folder of the user's cache, so a
// later start skips compiling and linking them. Only where the context offers binary formats.
// A cache file holds the driver's identity (vendor, renderer, version) and a hash of the
// program's sources beside the binary and its checksum: a damaged, stale or foreign file is
// never handed to the driver; it is compiled anew and the file rewritten. Files are written
// to a private temporary name and renamed into place, so a reader never sees half a file.

#include <epoxy/gl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::gfx {

// The folder for program binaries: $XDG_CACHE_HOME/ghostgame/programs (an absolute path), else
// ~/.cache/ghostgame/programs; empty when neither can be named.
std::string DefaultProgramCacheFolder();

struct ProgramBinary {
    uint32_t format = 0;
    std::vector<uint8_t> bytes;
};

// The cache file's bytes, and back: nullopt unless the file is whole, undamaged and made by
// the same driver from the same sources.
std::string EncodeProgramFile(std::string_view driver, uint64_t sourceHash,
                              const ProgramBinary& binary);
std::optional<ProgramBinary> DecodeProgramFile(std::string_view file, std::string_view driver,
                                               uint64_t sourceHash);

// FNV-1a over the bytes, continuing from `hash`.
uint64_t HashBytes(std::string_view bytes, uint64_t hash = 0xcbf29ce484222325ull);

struct ProgramCacheStats {
    int loaded = 0;    // programs taken from their files
    int rejected = 0;  // files not used: damaged, stale, foreign or refused by the driver
    int written = 0;   // files (re)written
};

class ProgramCache {
public:
    // Needs a current GL context. `folder` empty: every program is compiled, nothing is kept.
    explicit ProgramCache(std::string folder);

    // As LinkProgram (gl_shaders.h), taken from the cache when it can be.
    GLuint Link(const char* vertex, const char* fragment, const char* name,
                const char* defines = "", const char* vertexLibrary = "");

    bool enabled() const { return !folder_.empty(); }
    // The identity a file must carry: vendor, renderer and version, one a line.
    const std::string& driver() const { return driver_; }
    const ProgramCacheStats& stats() const { return stats_; }
    // The file that keeps the program `name`.
    std::string PathFor(std::string_view name) const;

    // What a file must carry of the sources it was linked from.
    static uint64_t SourceHash(const char* vertex, const char* fragment, const char* defines,
                               const char* vertexLibrary);

private:
    GLuint Load(const std::string& path, uint64_t sourceHash);
    void Store(GLuint program, const std::string& path, uint64_t sourceHash);

    std::string folder_;
    std::string driver_;
    ProgramCacheStats stats_;
};

}  // namespace engine::gfx
