/*
 * Moves each listed file from Waiting through Reading to Done under one mutex, while the reading
 * itself runs unlocked so that several files can be read at once. The worker threads and ReadNext
 * claim files in list order; Take may claim a waiting file out of turn. A finished result, or the
 * exception its read threw, stays in its entry until Take moves it out.
 */
#include "engine/data/data_prefetch.h"

#include <algorithm>

namespace engine {

DataPrefetch::DataPrefetch(std::vector<std::string> files,
                           std::function<PrefetchedFile(const std::string&)> read, int threads)
    : read_(std::move(read)), order_(std::move(files)) {
    // Creates a Waiting entry; a file listed twice shares one. No entry is added once the threads
    // run, so an iterator held across an unlocked read stays valid.
    for (const std::string& file : order_) entries_[file];
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

DataPrefetch::~DataPrefetch() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    // A thread in the middle of a read finishes that file before it sees stop_, so this can wait
    // for one read per thread.
    for (std::thread& t : threads_) t.join();
}

int DataPrefetch::UsefulThreads() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return 0;
#else
    // One core stays for the taker, one for whatever else starts meanwhile (the window or the
    // save folder's claim). Past six the taker's own building is the whole of the wait.
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    // With 8 cores this gives 6 threads, with 4 it gives 2. hardware_concurrency may return 0 when
    // the count is unknown, and the clamp turns the resulting -2 into 0.
    return std::clamp(cores - 2, 0, 6);
#endif
}

DataPrefetch::Entry DataPrefetch::Read(const std::string& file) const {
    Entry e;
    try {
        e.read = read_(file);
    } catch (...) {
        // Kept for Take to rethrow on the taker's thread; an exception leaving a thread's function
        // would end the program.
        e.failure = std::current_exception();
    }
    e.state = State::Done;
    return e;
}

std::unordered_map<std::string, DataPrefetch::Entry>::iterator DataPrefetch::ClaimNext() {
    // Taken or being read by the taker meanwhile: skipped.
    auto it = entries_.end();
    while (next_ < order_.size() && it == entries_.end()) {
        it = entries_.find(order_[next_++]);
        if (it != entries_.end() && it->second.state != State::Waiting) it = entries_.end();
    }
    if (it != entries_.end()) it->second.state = State::Reading;
    return it;
}

void DataPrefetch::Work() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        auto it = ClaimNext();
        if (it == entries_.end()) return;
        const std::string& file = it->first;
        lock.unlock();
        Entry read = Read(file);
        lock.lock();
        it->second = std::move(read);  // not erased while being read
        done_.notify_all();
    }
}

bool DataPrefetch::ReadNext() {
    std::unique_lock lock(mutex_);
    auto it = ClaimNext();
    if (it == entries_.end()) return false;
    const std::string& file = it->first;
    lock.unlock();
    Entry read = Read(file);
    lock.lock();
    it->second = std::move(read);
    done_.notify_all();
    return true;
}

std::optional<PrefetchedFile> DataPrefetch::Take(const std::string& file) {
    std::unique_lock lock(mutex_);
    auto it = entries_.find(file);
    if (it == entries_.end()) return std::nullopt;
    if (it->second.state == State::Waiting) {
        it->second.state = State::Reading;
        lock.unlock();
        Entry read = Read(file);
        lock.lock();
        it = entries_.find(file);
        it->second = std::move(read);
    }
    // Waits only when another thread is reading the file; after a read made here the state is Done
    // already.
    done_.wait(lock, [&] { return it->second.state == State::Done; });
    Entry taken = std::move(it->second);
    entries_.erase(it);
    lock.unlock();
    if (taken.failure) std::rethrow_exception(taken.failure);
    return std::move(taken.read);
}

}  // namespace engine
