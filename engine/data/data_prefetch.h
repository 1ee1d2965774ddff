#pragma once

// Reads a known list of data files (JSON parsed, sounds decoded) on a few threads
// of its own ahead of the one thread that uses them: a whole data check reads every file once,
// and reading is much of its time. The user takes each file's result once; a file not yet
// started when asked for is read by the asker itself, so it never waits for the threads' order.

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/data/reflection.h"

namespace engine {

// One file read: what the kind of file gives.
struct PrefetchedFile {
    Json json;                      // a JSON file
    std::shared_ptr<void> decoded;  // what a decoder registered for the extension made
};

class DataPrefetch {
public:
    // `read` reads one file (it may throw); it is called from the prefetch's threads and the
    // taker's, so it must touch nothing shared. With `threads` 0 nothing is read ahead.
    DataPrefetch(std::vector<std::string> files,
                 std::function<PrefetchedFile(const std::string&)> read, int threads);
    ~DataPrefetch();  // stops the threads; results not taken are dropped
    DataPrefetch(const DataPrefetch&) = delete;
    DataPrefetch& operator=(const DataPrefetch&) = delete;

    // The file's result, or what reading it threw, rethrown: once per listed file. Nothing
    // for a file not listed or taken already.
    std::optional<PrefetchedFile> Take(const std::string& file);

    // Reads the next file not yet started on the caller's thread, as one of the threads would:
    // the way to read ahead in slices where there are no threads. False when none is left.
    bool ReadNext();

    // Threads worth starting on this machine (0 where there are none).
    static int UsefulThreads();

private:
    enum class State { Waiting, Reading, Done };
    struct Entry {
        State state = State::Waiting;
        PrefetchedFile read;
        std::exception_ptr failure;
    };
    void Work();
    // The next file no one has started, marked as being read; end() when none is left. Under
    // the lock.
    std::unordered_map<std::string, Entry>::iterator ClaimNext();
    Entry Read(const std::string& file) const;

    std::function<PrefetchedFile(const std::string&)> read_;
    std::vector<std::string> order_;
    size_t next_ = 0;
    std::unordered_map<std::string, Entry> entries_;
    bool stop_ = false;
    std::mutex mutex_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;  // last: started once the rest is in place
};

}  // namespace engine
