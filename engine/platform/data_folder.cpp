#include "engine/platform/data_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/core/error.h"

namespace engine {

namespace fs = std::filesystem;

void CheckRelativeName(const std::string& name, const char* what) {
    if (name.empty()) throw DataError(std::string(what) + ": empty name");
    if (name.find('\0') != std::string::npos)
        throw DataError(std::string(what) + " '" + name + "': contains a NUL character");
    fs::path p(name);
    if (p.is_absolute() || name.front() == '/' || name.front() == '\\')
        throw DataError(std::string(what) + " '" + name + "': absolute paths are not allowed");
    for (const auto& part : p)
        if (part == "..")
            throw DataError(std::string(what) + " '" + name +
                            "': '..' would leave the data folder");
}

DataFolder::DataFolder(std::string root) : root_(std::move(root)) {
    if (!root_.empty()) {
        std::error_code ec;
        fs::create_directories(root_, ec);
        if (ec) throw Error("data folder '" + root_ + "': cannot create: " + ec.message());
    }
}

std::string DataFolder::Path(const std::string& name) const {
    CheckRelativeName(name, "file name");
    return root_.empty() ? name : (fs::path(root_) / name).string();
}

bool DataFolder::Exists(const std::string& name) const {
    std::error_code ec;
    return fs::is_regular_file(Path(name), ec);
}

namespace {
[[noreturn]] void FailOn(const std::string& what, const std::string& path, int error) {
    throw Error(what + " '" + path + "': " + std::strerror(error));
}

// Writes all of `text` to `fd` and makes it durable; closes `fd` either way.
void WriteAndClose(int fd, const std::string& path, const std::string& text, bool sync) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            FailOn("cannot write", path, e);
        }
        done += static_cast<size_t>(n);
    }
    // A full disk may only show here: delayed allocation reports it at the flush.
    if (sync && ::fsync(fd) != 0) {
        int e = errno;
        ::close(fd);
        FailOn("cannot flush", path, e);
    }
    if (::close(fd) != 0) FailOn("cannot close", path, errno);
}

// A new file of our own at `path`: whatever was left there (a temporary file of a run that
// died, a planted link) is removed first, and the file is created exclusively without following
// links, readable by this user only.
int CreatePrivate(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        // A folder in the way stays; the exclusive create below then fails.
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) FailOn("cannot write", path, errno);
    return fd;
}
}  // namespace

void DataFolder::WriteText(const std::string& name, const std::string& text) const {
    const std::string path = Path(name);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) FailOn("cannot write", path, errno);
    WriteAndClose(fd, path, text, false);
}

void DataFolder::WriteTextAtomic(const std::string& name, const std::string& text) const {
    std::string target = Path(name);
    std::string temp = target + ".tmp";
    int fd = CreatePrivate(temp);
    try {
        WriteAndClose(fd, temp, text, true);
    } catch (const Error&) {
        ::unlink(temp.c_str());
        throw;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        int e = errno;
        ::unlink(temp.c_str());
        FailOn("cannot replace", target, e);
    }
    // Make the rename itself durable.
    std::string dir = fs::path(target).parent_path().string();
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

std::string DataFolder::ReadText(const std::string& name) const {
    const std::string path = Path(name);
    // Without blocking: opening a FIFO for reading would wait for a writer for good.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) throw NotFoundError("file '" + path + "' does not exist");
        FailOn("cannot read", path, errno);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Error("cannot read '" + path + "': not a regular file");
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int e = errno;
            ::close(fd);
            FailOn("cannot read", path, e);
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        text.erase(0, 3);
    return text;
}

void DataFolder::Delete(const std::string& name) const {
    std::error_code ec;
    fs::remove(Path(name), ec);
}

void DataFolder::Rename(const std::string& from, const std::string& to) const {
    std::string a = Path(from), b = Path(to);
    if (::rename(a.c_str(), b.c_str()) != 0)
        throw Error("cannot rename '" + a + "' to '" + b + "': " + std::strerror(errno));
}

}  // namespace engine
