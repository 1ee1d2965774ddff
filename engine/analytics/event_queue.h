#pragma once

// An append-only queue of records kept as JSON lines in one file. Each record is appended as one
// whole line with a single write and made durable (fsync) before Append returns, so a crash can
// at worst leave the last line torn; earlier lines are never touched again. Opening the file
// reads what earlier runs left: a torn last line is logged and cut off, a damaged line in the
// middle is logged and kept as it is.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace engine {

class EventQueue {
public:
    using Json = nlohmann::ordered_json;

    // Opens or creates `path` (its folder is made). An empty path keeps the queue in memory.
    explicit EventQueue(std::string path);
    ~EventQueue();
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    // Appends `record` (an object) as one line. Returns false, after logging, when the file
    // cannot be written; the file is then left as it was before the call.
    bool Append(const Json& record);

    const std::string& path() const { return path_; }
    // Whole, readable records in the queue (earlier runs included).
    size_t size() const { return size_; }
    // The last whole record, or null when there is none.
    const Json& last() const { return last_; }

    // Every whole, readable record of a queue file, in order (tests and tools).
    static std::vector<Json> ReadFile(const std::string& path);

private:
    void Recover();

    std::string path_;
    int fd_ = -1;
    size_t size_ = 0;
    Json last_;
};

}  // namespace engine
