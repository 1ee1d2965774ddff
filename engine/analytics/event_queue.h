#pragma once

// An append-only queue of records kept as JSON lines in one file. Each record is appended as one
// whole line with a single write and made durable (fsync) before Append returns, so a crash can
// at worst leave the last line torn; earlier lines are never touched again until they have been
// sent. Opening the file reads what earlier runs left: a torn last line is logged and cut off, a
// damaged line in the middle is logged and kept as it is (it can never be sent).
//
// A sender takes records after the acknowledged sequence number (Pending) and, once the
// collector has accepted them, moves that number on (Acknowledge). The number and the count of
// records dropped for the size cap are kept in "<file>.state"; sent records are cut off the
// front of the file when they are worth the rewrite. The file never grows past the cap: the
// oldest records go first, and the count of them travels with the next batch.
//
// The main thread appends while a sender thread reads and acknowledges: every member locks.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace engine {

class EventQueue {
public:
    using Json = nlohmann::ordered_json;
    static constexpr size_t kDefaultCapBytes = 1024 * 1024;

    // Opens or creates `path` (its folder is made). An empty path keeps the queue in memory.
    explicit EventQueue(std::string path, size_t capBytes = kDefaultCapBytes);
    ~EventQueue();
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    // Appends `record` (an object with an unsigned "seq") as one line, first dropping the oldest
    // records when the cap would be passed. Returns false, after logging, when the file cannot
    // be written; the file is then left as it was before the call.
    bool Append(const Json& record);

    const std::string& path() const { return path_; }
    size_t capBytes() const { return capBytes_; }
    // Whole, readable records in the queue (earlier runs included, sent ones until cut off).
    size_t size() const;
    // Bytes of the lines kept.
    size_t bytes() const;
    // The last whole record, or null when there is none.
    Json last() const;
    // The highest sequence number used so far: the last record's or the acknowledged one.
    uint64_t lastSeq() const;

    // Up to `maxCount` records after the acknowledged sequence number, oldest first, as lines.
    std::vector<std::string> Pending(size_t maxCount) const;
    bool HasPending() const;
    uint64_t acknowledged() const;
    // Records dropped for the cap (or unreadable) that no accepted batch has reported yet.
    uint64_t unreportedDrops() const;
    // The collector accepted every record up to `seq`, and `reportedDrops` dropped ones.
    // Returns false, after logging, when the state file cannot be written (the records are then
    // sent again later, never lost).
    bool Acknowledge(uint64_t seq, uint64_t reportedDrops);

    // Every whole, readable record of a queue file, in order (tests and tools).
    static std::vector<Json> ReadFile(const std::string& path);

private:
    struct Line {
        uint64_t seq = 0;
        bool damaged = false;  // unreadable: never sent, dropped when the front is cut off
        std::string text;      // without the newline
    };

    bool Sent(const Line& line) const;
    bool Trimmable(const Line& line) const;
    void Recover();
    void LoadState();
    bool SaveState();
    bool DropOldestToFit(size_t incoming);
    void ForgetSentLines();
    bool Rewrite();

    std::string path_;
    size_t capBytes_;
    int fd_ = -1;
    mutable std::mutex mutex_;
    std::deque<Line> lines_;
    size_t bytes_ = 0;
    Json last_;
    uint64_t acknowledged_ = 0;
    uint64_t unreportedDrops_ = 0;
    uint64_t sentBytes_ = 0;  // bytes of lines at the front that are acknowledged
};

}  // namespace engine
