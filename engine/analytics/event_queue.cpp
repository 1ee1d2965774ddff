/*
 * Keeps records in memory and, when given a path, also as one JSON object per line in a file, with
 * a ".state" file beside it for the highest acknowledged number and the drops not yet reported.
 * Start-up loads the state, recovers the lines and trims them. From then on Append adds at the
 * back, Pending copies out unsent lines, and Acknowledge moves the mark forward and cuts sent
 * lines off when that pays. The methods that work on a live queue lock mutex_; the private helpers
 * take no lock, so their caller must hold it, except during construction.
 */
#include "engine/analytics/event_queue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/core/error.h"
#include "engine/core/json_text.h"
#include "engine/core/log.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/whole_file.h"

namespace engine {

namespace {

namespace fs = std::filesystem;

// Cutting sent lines off the front rewrites the file: only worth it past this many bytes.
constexpr size_t kRewriteAfterSentBytes = 64 * 1024;

std::string ReadFileOrNothing(const std::string& path) {
    return ReadWholeFile(path).value_or(std::string());
}

bool ParseRecord(std::string_view line, EventQueue::Json& out) {
    std::optional<EventQueue::Json> parsed = TryParseJson<EventQueue::Json>(line);
    if (!parsed || !parsed->is_object()) return false;
    out = std::move(*parsed);
    return true;
}

// Returns 0 when there is no positive whole number. Sequence numbers start at 1, so 0 marks a
// record that cannot be acknowledged or sent.
uint64_t SeqOf(const EventQueue::Json& record) {
    auto it = record.find("seq");
    if (it == record.end() || !it->is_number_integer()) return 0;
    return it->is_number_unsigned() || it->get<int64_t>() > 0 ? it->get<uint64_t>() : 0;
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

// O_APPEND puts each write at the current end of the file, which also holds after a truncation.
// O_NOFOLLOW refuses a symbolic link in place of the file.
int OpenForAppend(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
}

}  // namespace

EventQueue::EventQueue(std::string path, size_t capBytes)
    : path_(std::move(path)), capBytes_(capBytes) {
    if (path_.empty()) return;
    std::error_code ec;
    auto folder = fs::path(path_).parent_path();
    if (!folder.empty()) fs::create_directories(folder, ec);
    if (ec) throw Error("event queue '" + path_ + "': cannot create its folder: " + ec.message());
    fd_ = OpenForAppend(path_);
    if (fd_ < 0) throw Error("event queue '" + path_ + "': cannot open: " + std::strerror(errno));
    // The order matters: which lines count as sent depends on both the acknowledged number and the
    // recovered lines, so trimming comes last.
    LoadState();
    Recover();
    ForgetSentLines();
    if (sentBytes_ > 0 || bytes_ > capBytes_) {
        DropOldestToFit(0);
        Rewrite();
    }
}

EventQueue::~EventQueue() {
    if (fd_ >= 0) ::close(fd_);
}

void EventQueue::LoadState() {
    std::string text = ReadFileOrNothing(path_ + ".state");
    if (text.empty()) return;
    Json state;
    if (!ParseRecord(text, state)) {
        // Without the state every record counts as unsent: sent again, never lost.
        Log::Warning("event queue '" + path_ + "': its state file is damaged; every queued " +
                     "record will be sent again");
        return;
    }
    acknowledged_ = state.value("acknowledged", uint64_t{0});
    unreportedDrops_ = state.value("unreportedDrops", uint64_t{0});
}

// Does not touch the record file. A queue in memory has nothing to save and reports success.
bool EventQueue::SaveState() {
    if (path_.empty()) return true;
    Json state = {{"acknowledged", acknowledged_}, {"unreportedDrops", unreportedDrops_}};
    fs::path p(path_);
    try {
        DataFolder(p.parent_path().string())
            .WriteTextAtomic(p.filename().string() + ".state", state.dump() + "\n");
        return true;
    } catch (const Error& e) {
        Log::Error("event queue '" + path_ + "': cannot keep its state: " + e.what());
        return false;
    }
}

void EventQueue::Recover() {
    std::string text = ReadFileOrNothing(path_);
    size_t begin = 0;
    size_t lineNo = 0;
    // The view points into the text read from the file, so the line is copied. The extra byte is
    // its newline, which keeps bytes_ comparable with the file size.
    auto keep = [this](std::string_view line, Json record) {
        lines_.push_back({SeqOf(record), false, std::string(line)});
        bytes_ += line.size() + 1;
        last_ = std::move(record);
    };
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) break;
        ++lineNo;
        std::string_view line(text.data() + begin, end - begin);
        begin = end + 1;
        // Blank lines are not kept, so the next rewrite removes them; they still count in the line
        // numbers that get logged.
        if (IsBlank(line)) continue;
        Json record;
        if (ParseRecord(line, record)) {
            keep(line, std::move(record));
        } else {
            // A damaged line is left for whoever reads the file; it is never sent.
            lines_.push_back({0, true, std::string(line)});
            bytes_ += line.size() + 1;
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
            keep(tail, std::move(record));
            return;
        }
    }
    // begin is the offset just after the last newline, so this removes the tail and leaves each
    // complete line. It also takes back a newline that was written above but could not be synced.
    if (::ftruncate(fd_, static_cast<off_t>(begin)) != 0 || ::fsync(fd_) != 0)
        throw Error("event queue '" + path_ +
                    "': cannot cut off a torn last line: " + std::strerror(errno));
    Log::Warning("event queue '" + path_ + "': dropped a torn last line (" +
                 std::to_string(tail.size()) + " bytes) left by an interrupted write");
}

// A line without a usable number does not count as sent, however high the acknowledged number is.
bool EventQueue::Sent(const Line& line) const {
    return !line.damaged && line.seq >= 1 && line.seq <= acknowledged_;
}

bool EventQueue::Trimmable(const Line& line) const {
    // A line that can never be sent goes with the sent ones in front of it; while nothing has
    // been sent the file is left as earlier runs wrote it.
    bool unsendable = line.damaged || line.seq == 0;
    return Sent(line) || (unsendable && acknowledged_ > 0);
}

// Only measures the run of removable lines at the front and removes nothing; DropOldestToFit does
// that. The first line that must stay ends the run, even if sent lines follow it.
void EventQueue::ForgetSentLines() {
    sentBytes_ = 0;
    for (const Line& line : lines_) {
        if (!Trimmable(line)) break;
        sentBytes_ += line.text.size() + 1;
    }
}

bool EventQueue::DropOldestToFit(size_t incoming) {
    // Sent lines go first; then the oldest unsent ones, down to three quarters of the cap so
    // that a full queue is not rewritten on every append.
    size_t target = incoming == 0 ? capBytes_ : capBytes_ - capBytes_ / 4;
    bool changed = false;
    while (!lines_.empty()) {
        const Line& front = lines_.front();
        bool sent = Sent(front);
        if (!Trimmable(front) && bytes_ + incoming <= target) break;
        // Lines that are damaged or have no number count as drops too, since the collector has not
        // had them.
        if (!sent) ++unreportedDrops_;
        bytes_ -= front.text.size() + 1;
        lines_.pop_front();
        changed = true;
    }
    sentBytes_ = 0;
    // With no record left, lastSeq() falls back on the acknowledged number.
    if (lines_.empty()) last_ = nullptr;
    return changed;
}

bool EventQueue::Rewrite() {
    if (path_.empty()) return true;
    std::string text;
    text.reserve(bytes_);
    for (const Line& line : lines_) {
        text += line.text;
        text += '\n';
    }
    fs::path p(path_);
    try {
        // The state goes first: if the process ends between the two writes, the old file still
        // holds the sent lines, but the saved number marks them as sent.
        SaveState();
        DataFolder(p.parent_path().string()).WriteTextAtomic(p.filename().string(), text);
    } catch (const Error& e) {
        Log::Error("event queue '" + path_ + "': cannot cut off sent records: " + e.what());
        return false;
    }
    // The rename left the old file behind the descriptor: append to the new one.
    int fd = OpenForAppend(path_);
    if (fd < 0) {
        Log::Error("event queue '" + path_ + "': cannot reopen: " + std::strerror(errno));
        return false;
    }
    ::close(fd_);
    // The old descriptor is replaced only once the new one is open, so fd_ does not hold a closed
    // descriptor in between.
    fd_ = fd;
    return true;
}

bool EventQueue::Append(const Json& record) {
    if (!record.is_object()) throw InvalidOperationError("event queue: a record must be an object");
    // An indent of -1 prints everything on one line, and line breaks inside strings are escaped,
    // which the line format depends on. Invalid UTF-8 is replaced instead of making dump throw.
    std::string line = record.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::lock_guard lock(mutex_);
    if (line.size() + 1 > capBytes_) {
        Log::Error("event queue '" + path_ + "': a record of " + std::to_string(line.size()) +
                   " bytes is larger than the queue's cap; dropped");
        // Kept in memory for now; the count reaches the state file with the next save.
        ++unreportedDrops_;
        return false;
    }
    if (bytes_ + line.size() + 1 > capBytes_ && DropOldestToFit(line.size() + 1)) {
        if (fd_ >= 0)
            Rewrite();
        else
            SaveState();
    }
    if (fd_ >= 0) {
        // The size before the write is the point to cut back to if the write or the sync fails.
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            Log::Error("event queue '" + path_ + "': cannot append: " + std::strerror(errno));
            return false;
        }
        std::string whole = line + '\n';
        if (!WriteWhole(fd_, whole) || ::fsync(fd_) != 0) {
            // Saved at once, because ftruncate may overwrite errno before it is logged.
            int e = errno;
            // Take back a partial line so the next append does not run into it.
            if (::ftruncate(fd_, st.st_size) != 0) {
                // The torn tail stays; the next start-up cuts it off.
            }
            Log::Error("event queue '" + path_ + "': cannot append: " + std::strerror(e));
            return false;
        }
    }
    // Memory is updated only after the file has the record, so a failed append leaves no line that
    // exists in memory alone. The size is added before the line is moved away.
    bytes_ += line.size() + 1;
    lines_.push_back({SeqOf(record), false, std::move(line)});
    last_ = record;
    return true;
}

// Counts sent records that have not been cut off yet, so it can be larger than what is left to
// send.
size_t EventQueue::size() const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const Line& line : lines_) n += line.damaged ? 0 : 1;
    return n;
}

size_t EventQueue::bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

EventQueue::Json EventQueue::last() const {
    std::lock_guard lock(mutex_);
    return last_;
}

uint64_t EventQueue::lastSeq() const {
    std::lock_guard lock(mutex_);
    // Once the sent records are gone, only the acknowledged number remembers how far the numbering
    // got. Taking the larger value keeps a restart from giving out numbers the collector has
    // already seen.
    return std::max(SeqOf(last_.is_object() ? last_ : Json::object()), acknowledged_);
}

// Returns copies in queue order and removes nothing: the records stay until Acknowledge covers
// them, and the lock is not held while they are sent.
std::vector<std::string> EventQueue::Pending(size_t maxCount) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const Line& line : lines_) {
        if (out.size() >= maxCount) break;
        if (!line.damaged && line.seq > acknowledged_) out.push_back(line.text);
    }
    return out;
}

bool EventQueue::HasPending() const {
    std::lock_guard lock(mutex_);
    for (const Line& line : lines_)
        if (!line.damaged && line.seq > acknowledged_) return true;
    return false;
}

uint64_t EventQueue::acknowledged() const {
    std::lock_guard lock(mutex_);
    return acknowledged_;
}

uint64_t EventQueue::unreportedDrops() const {
    std::lock_guard lock(mutex_);
    return unreportedDrops_;
}

// With 40 acknowledged and 5 drops outstanding, Acknowledge(60, 3) moves the mark to 60 and leaves
// 2 drops for a later batch. A lower number does not move the mark back, and the min keeps the
// unsigned count from wrapping below zero.
bool EventQueue::Acknowledge(uint64_t seq, uint64_t reportedDrops) {
    std::lock_guard lock(mutex_);
    if (seq > acknowledged_) acknowledged_ = seq;
    unreportedDrops_ -= std::min(reportedDrops, unreportedDrops_);
    if (!SaveState()) return false;
    ForgetSentLines();
    // Sent lines may stay in the file for a while, since the saved number already marks them. They
    // are cut at once in memory, and in a file when they reach 64 KiB or make up the whole queue.
    if (fd_ < 0 || sentBytes_ >= kRewriteAfterSentBytes || sentBytes_ == bytes_) {
        DropOldestToFit(0);
        if (fd_ >= 0) Rewrite();
    }
    return true;
}

// Works on the file alone, without a queue or its state: records already sent but not yet cut off
// are included, while damaged lines and a last line without its newline are left out silently.
std::vector<EventQueue::Json> EventQueue::ReadFile(const std::string& path) {
    std::vector<Json> out;
    std::string text = ReadFileOrNothing(path);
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
