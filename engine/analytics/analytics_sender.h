#pragma once

// Sends the analytics queues to the studio's collector, in the background. Each service hands
// over its queue once it knows its key; a worker thread then posts batches of queued records
// (see collector_protocol.h) and moves a queue on only when the collector has accepted a batch.
// Failures are retried with exponential backoff and jitter, and honour Retry-After. The frame
// never waits for it: reporting an event appends to the queue and wakes the worker, and the
// worker's log lines are written by the main thread at the start of a frame.
//
// The collector URL comes from the data asset "analytics/Collector" or GHOST_COLLECTOR_URL
// (which wins). Without one, or with a key missing, nothing is sent and events stay queued,
// within the queue's cap.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/world.h"
#include "engine/data/asset.h"

namespace engine {

class AsyncHttpPoster;
class EventQueue;
class HttpPoster;
struct HttpResponse;
template <class T>
class TypeBuilder;

// Data asset "analytics/Collector".
class CollectorSettings : public Asset {
public:
    std::string url;
    int queueCapKilobytes = 1024;
    float timeoutSeconds = 15.0f;
    int batchSize = 100;

    static void Reflect(TypeBuilder<CollectorSettings>& t);
};

class AnalyticsSender : public WorldService {
public:
    static constexpr const char* kSettingsPath = "analytics/Collector";

    explicit AnalyticsSender(World& world);
    ~AnalyticsSender() override;

    const std::string& url() const { return url_; }
    size_t queueCapBytes() const;
    // The install's id, made on first use and kept in "analytics/install-id".
    const std::string& installId();

    // Sends `queue` from now on (when a collector is set and `key` is not empty).
    void Add(const std::string& service, std::shared_ptr<EventQueue> queue, std::string key);
    // A record was queued: send soon.
    void Wake();
    // Waits, up to `seconds` of wall time, until every queue handed over is sent. True when
    // nothing is left to send.
    bool Drain(double seconds);
    bool sending() const;

    void OnPhase(FramePhase phase) override;

private:
    struct Route;
    struct Attempt;
    void Run();
    std::optional<Attempt> Prepare(Route& route);
    bool Finish(Route& route, const Attempt& attempt, const HttpResponse& answer);
    bool SendOne(Route& route);
    void Pump();
    void Note(int level, std::string text);
    void Stop();

    std::string url_;
    CollectorSettings settings_;
    std::string installId_;
    std::unique_ptr<HttpPoster> poster_;
    // Without threads (the browser) the frame starts one fetch at a time and polls it.
    std::unique_ptr<AsyncHttpPoster> fetch_;
    std::unique_ptr<Attempt> inFlight_;
    Route* inFlightRoute_ = nullptr;
    std::vector<std::unique_ptr<Route>> routes_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool woken_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> haveNotes_{false};
    std::vector<std::pair<int, std::string>> notes_;
    std::thread worker_;
};

}  // namespace engine
