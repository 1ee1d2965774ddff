#include "engine/platform/data_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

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
void WriteAll(const std::string& path, const std::string& text, bool sync) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw Error("cannot write '" + path + "': " + std::strerror(errno));
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            throw Error("cannot write '" + path + "': " + std::strerror(e));
        }
        done += static_cast<size_t>(n);
    }
    if (sync && ::fsync(fd) != 0) {
        int e = errno;
        ::close(fd);
        throw Error("cannot flush '" + path + "': " + std::strerror(e));
    }
    if (::close(fd) != 0) throw Error("cannot close '" + path + "': " + std::strerror(errno));
}
}  // namespace

void DataFolder::WriteText(const std::string& name, const std::string& text) const {
    WriteAll(Path(name), text, false);
}

void DataFolder::WriteTextAtomic(const std::string& name, const std::string& text) const {
    std::string target = Path(name);
    std::string temp = target + ".tmp";
    WriteAll(temp, text, true);
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        int e = errno;
        ::unlink(temp.c_str());
        throw Error("cannot replace '" + target + "': " + std::strerror(e));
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
    std::string path = Path(name);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (!Exists(name)) throw NotFoundError("file '" + path + "' does not exist");
        throw Error("cannot read '" + path + "'");
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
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
