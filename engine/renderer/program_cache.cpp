/*
 * Links GL programs through an on-disk cache of driver binaries. Link hashes the sources, derives
 * a path from the program's name and asks Load for a stored binary; when that gives 0 it compiles
 * through LinkProgram and hands the result to Store. The encode and decode functions define the
 * file layout and must change together. The constructor decides once whether caching is possible,
 * and an empty folder_ from then on means plain compiling. Calls that reach GL need the context
 * current.
 */
#include "engine/renderer/program_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/renderer/gl_shaders.h"

namespace engine::gfx {
namespace {

constexpr char kMagic[8] = {'G', 'H', 'P', 'R', 'O', 'G', '0', '1'};
constexpr size_t kMaxFileBytes = 64u << 20;  // far above any program; a bigger file is not ours

template <typename T>
void Put(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Reads one value at `at` and moves past it; false when the file ends first.
template <typename T>
bool Take(std::string_view in, size_t& at, T& value) {
    // Requires at <= in.size(), or the unsigned subtraction would wrap. Each successful read keeps
    // that true for the next.
    if (in.size() - at < sizeof value) return false;
    std::memcpy(&value, in.data() + at, sizeof value);
    at += sizeof value;
    return true;
}

std::string GlString(GLenum what) {
    const GLubyte* s = glGetString(what);
    return s ? reinterpret_cast<const char*>(s) : "";
}

bool OffersBinaries() {
#ifdef __EMSCRIPTEN__
    return false;  // WebGL has no program binaries
#else
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    // A context that does not know this query raises an error and leaves formats at 0; either one
    // turns caching off.
    return glGetError() == GL_NO_ERROR && formats > 0;
#endif
}

[[maybe_unused]] std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes;
    char chunk[65536];
    // The last short chunk sets the stream's fail state but still has bytes to keep, hence the
    // gcount test: 70000 bytes arrive as 65536, then 4464.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.append(chunk, static_cast<size_t>(in.gcount()));
        if (bytes.size() > kMaxFileBytes) return std::nullopt;
    }
    return bytes;
}

// Writes to a fresh private file beside `path` and renames it into place.
[[maybe_unused]] bool WriteAtomically(const std::string& path, const std::string& bytes) {
    static std::atomic<unsigned> counter{0};
    // The process id separates running games and the counter separates calls within one, so O_EXCL
    // does not normally meet an existing name.
    const std::string temp =
        path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // The order matters: the descriptor is closed in every case, and the rename happens only after
    // a complete write, so a failure leaves the previous file at `path` untouched.
    const bool ok =
        close(fd) == 0 && done == bytes.size() && rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

}  // namespace

std::string DefaultProgramCacheFolder() {
    namespace fs = std::filesystem;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // A relative value is to be ignored: it would depend on where the game was started.
    if (xdg && *xdg && fs::path(xdg).is_absolute())
        return (fs::path(xdg) / "ghostgame" / "programs").string();
    const char* home = std::getenv("HOME");
    if (home && *home && fs::path(home).is_absolute())
        return (fs::path(home) / ".cache" / "ghostgame" / "programs").string();
    return {};
}

uint64_t HashBytes(std::string_view bytes, uint64_t hash) {
    for (const char c : bytes) {
        // The cast stops bytes of 0x80 and above from sign-extending into the upper bits of the
        // hash where char is signed.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Numbers go in as raw host-order bytes without padding. For a 30-byte driver string the payload
// starts at 8 + 4 + 30 + 8 + 4 + 8 + 8 = 70.
std::string EncodeProgramFile(std::string_view driver, uint64_t sourceHash,
                              const ProgramBinary& binary) {
    const std::string_view payload(reinterpret_cast<const char*>(binary.bytes.data()),
                                   binary.bytes.size());
    std::string out(kMagic, sizeof kMagic);
    Put(out, static_cast<uint32_t>(driver.size()));
    out.append(driver);
    Put(out, sourceHash);
    Put(out, binary.format);
    Put(out, static_cast<uint64_t>(payload.size()));
    Put(out, HashBytes(payload));
    out.append(payload);
    return out;
}

std::optional<ProgramBinary> DecodeProgramFile(std::string_view file, std::string_view driver,
                                               uint64_t sourceHash) {
    if (file.size() < sizeof kMagic || std::memcmp(file.data(), kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    size_t at = sizeof kMagic;
    uint32_t driverBytes = 0;
    if (!Take(file, at, driverBytes) || file.size() - at < driverBytes) return std::nullopt;
    if (file.substr(at, driverBytes) != driver) return std::nullopt;
    at += driverBytes;
    uint64_t hash = 0, size = 0, checksum = 0;
    ProgramBinary binary;
    if (!Take(file, at, hash) || hash != sourceHash) return std::nullopt;
    if (!Take(file, at, binary.format) || !Take(file, at, size) || !Take(file, at, checksum))
        return std::nullopt;
    // The payload must fill the rest of the file exactly, so both a truncated file and one with
    // trailing bytes are refused.
    if (size == 0 || file.size() - at != size) return std::nullopt;
    const std::string_view payload = file.substr(at);
    if (HashBytes(payload) != checksum) return std::nullopt;
    binary.bytes.assign(payload.begin(), payload.end());
    return binary;
}

// folder_ is set only after every check has passed, because enabled() reads it; an early return
// leaves the cache off and Link still working.
ProgramCache::ProgramCache(std::string folder) {
    if (folder.empty() || !OffersBinaries()) return;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder, ec)) return;
    folder_ = std::move(folder);
    driver_ = GlString(GL_VENDOR) + "\n" + GlString(GL_RENDERER) + "\n" + GlString(GL_VERSION);
}

// Anything but a-z and 0-9 becomes '-', so "sky box" and "sky-box" share sky-box.bin. Differing
// sources keep one from loading as the other, but each store replaces the file, so names should
// stay distinct after this mapping.
std::string ProgramCache::PathFor(std::string_view name) const {
    std::string file;
    for (const char c : name) file += (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? c : '-';
    return (std::filesystem::path(folder_) / (file + ".bin")).string();
}

// The stage markers make text moved from one stage to the other change the hash. No argument may
// be null, since each is read as a C string.
uint64_t ProgramCache::SourceHash(const char* vertex, const char* fragment, const char* defines,
                                  const char* vertexLibrary) {
    uint64_t hash = HashBytes(defines);
    for (const char* part : {"\n--vertex\n", vertexLibrary, vertex, "\n--fragment\n", fragment})
        hash = HashBytes(part, hash);
    return hash;
}

GLuint ProgramCache::Link(const char* vertex, const char* fragment, const char* name,
                          const char* defines, const char* vertexLibrary) {
    if (!enabled()) return LinkProgram(vertex, fragment, name, defines, vertexLibrary);
    const uint64_t hash = SourceHash(vertex, fragment, defines, vertexLibrary);
    const std::string path = PathFor(name);
    if (const GLuint program = Load(path, hash)) return program;
    const GLuint program = LinkProgram(vertex, fragment, name, defines, vertexLibrary, true);
    Store(program, path, hash);
    return program;
}

GLuint ProgramCache::Load(const std::string& path, uint64_t sourceHash) {
#ifdef __EMSCRIPTEN__
    (void)path, (void)sourceHash;
    return 0;
#else
    const std::optional<std::string> file = ReadFile(path);
    // A missing file is the normal first run and does not count as rejected.
    if (!file) return 0;  // none yet
    const std::optional<ProgramBinary> binary = DecodeProgramFile(*file, driver_, sourceHash);
    GLint linked = 0;
    GLuint program = 0;
    if (binary) {
        program = glCreateProgram();
        glProgramBinary(program, binary->format, binary->bytes.data(),
                        static_cast<GLsizei>(binary->bytes.size()));
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
    }
    // A refused binary can leave GL errors queued; they are drained here so that the glGetError
    // check in Store does not mistake them for its own.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Reached both when decoding failed, with program still 0, and when the driver refused the
    // binary. Returning 0 makes Link compile and rewrite the file.
    if (!linked) {
        if (program) glDeleteProgram(program);
        ++stats_.rejected;
        return 0;
    }
    ++stats_.loaded;
    return program;
#endif
}

void ProgramCache::Store(GLuint program, const std::string& path, uint64_t sourceHash) {
#ifdef __EMSCRIPTEN__
    (void)program, (void)path, (void)sourceHash;
#else
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    // A driver may have no binary to give for this program; it then stays usable and is simply not
    // kept.
    if (length <= 0) return;
    ProgramBinary binary;
    binary.bytes.resize(static_cast<size_t>(length));
    GLenum format = 0;
    GLsizei written = 0;
    glGetProgramBinary(program, length, &written, &format, binary.bytes.data());
    if (glGetError() != GL_NO_ERROR || written <= 0) return;
    binary.bytes.resize(static_cast<size_t>(written));
    binary.format = format;
    // A failed write only leaves the count unchanged; the program is already linked, and the next
    // start compiles it again or finds the older file.
    if (WriteAtomically(path, EncodeProgramFile(driver_, sourceHash, binary))) ++stats_.written;
#endif
}

}  // namespace engine::gfx
