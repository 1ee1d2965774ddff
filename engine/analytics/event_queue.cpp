#include "engine/analytics/event_queue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/error.h"
#include "engine/core/log.h"
#include "engine/data/json_text.h"

namespace engine {

namespace {

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool ParseRecord(std::string_view line, EventQueue::Json& out) {
    std::optional<EventQueue::Json> parsed = TryParseJson<EventQueue::Json>(line);
    if (!parsed || !parsed->is_object()) return false;
    out = std::move(*parsed);
    return true;
}

bool IsBlank(std::string_view s) {
    return s.find_first_not_of(" \t\r") == std::string_view::npos;
}

bool WriteWhole(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

EventQueue::EventQueue(std::string path) : path_(std::move(path)) {
    if (path_.empty()) return;
    std::error_code ec;
    auto folder = std::filesystem::path(path_).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (ec) throw Error("event queue '" + path_ + "': cannot create its folder: " + ec.message());
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) throw Error("event queue '" + path_ + "': cannot open: " + std::strerror(errno));
    Recover();
}

EventQueue::~EventQueue() {
    if (fd_ >= 0) ::close(fd_);
}

void EventQueue::Recover() {
    std::string text = ReadWholeFile(path_);
    size_t begin = 0;
    size_t lineNo = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) break;
        ++lineNo;
        std::string_view line(text.data() + begin, end - begin);
        begin = end + 1;
        if (IsBlank(line)) continue;
        Json record;
        if (ParseRecord(line, record)) {
            ++size_;
            last_ = std::move(record);
        } else {
            // Lines are never rewritten: a damaged one is left for whoever reads the file.
            Log::Warning("event queue '" + path_ + "': line " + std::to_string(lineNo) +
                         " is damaged; kept as it is and skipped");
        }
    }
    if (begin >= text.size()) return;

    // A tail without its newline: the last write did not finish.
    std::string_view tail(text.data() + begin, text.size() - begin);
    Json record;
    if (ParseRecord(tail, record)) {
        // Only the newline is missing; finish the line rather than lose the record.
        if (WriteWhole(fd_, "\n") && ::fsync(fd_) == 0) {
            ++size_;
            last_ = std::move(record);
            return;
        }
    }
    if (::ftruncate(fd_, static_cast<off_t>(begin)) != 0 || ::fsync(fd_) != 0)
        throw Error("event queue '" + path_ +
                    "': cannot cut off a torn last line: " + std::strerror(errno));
    Log::Warning("event queue '" + path_ + "': dropped a torn last line (" +
                 std::to_string(tail.size()) + " bytes) left by an interrupted write");
}

bool EventQueue::Append(const Json& record) {
    if (!record.is_object()) throw InvalidOperationError("event queue: a record must be an object");
    if (fd_ < 0) {
        ++size_;
        last_ = record;
        return true;
    }
    std::string line = record.dump(-1, ' ', false, Json::error_handler_t::replace);
    line += '\n';
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        Log::Error("event queue '" + path_ + "': cannot append: " + std::strerror(errno));
        return false;
    }
    if (!WriteWhole(fd_, line) || ::fsync(fd_) != 0) {
        int e = errno;
        // Take back a partial line so the next append does not run into it.
        if (::ftruncate(fd_, st.st_size) != 0) {
            // The torn tail stays; the next start-up cuts it off.
        }
        Log::Error("event queue '" + path_ + "': cannot append: " + std::strerror(e));
        return false;
    }
    ++size_;
    last_ = record;
    return true;
}

std::vector<EventQueue::Json> EventQueue::ReadFile(const std::string& path) {
    std::vector<Json> out;
    std::string text = ReadWholeFile(path);
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) break;
        Json record;
        if (ParseRecord(std::string_view(text.data() + begin, end - begin), record))
            out.push_back(std::move(record));
        begin = end + 1;
    }
    return out;
}

}  // namespace engine
