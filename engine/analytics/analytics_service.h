#pragma once

// What the three analytics services share. Every reported event is traced (kind "analytics",
// with the service and event names) and appended to the service's queue file
// "analytics/<service>.jsonl" in the persistent data folder; once the service knows its key and
// a collector is set, the AnalyticsSender sends the queue in the background. The queue carries
// on across restarts; its records are numbered in one sequence.
// Without a persistent folder, or when its file cannot be opened (logged), the queue is kept in
// memory: analytics never stop the game.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/analytics/event_queue.h"
#include "engine/core/world.h"

namespace engine {

class AnalyticsService : public WorldService {
public:
    using Json = nlohmann::ordered_json;

    const std::string& serviceName() const { return serviceName_; }
    const EventQueue& queue() const { return *queue_; }
    std::shared_ptr<EventQueue> sharedQueue() const { return queue_; }
    // "analytics/<service>.jsonl", relative to the persistent data folder.
    static std::string QueueFileName(std::string_view service);

protected:
    AnalyticsService(World& world, std::string serviceName);

    // Traces the event and appends it to the queue. Returns false when the queue could not be
    // written (already logged); the event is traced either way.
    bool Report(std::string_view event, Json fields);
    // Traces without queueing: service state changes that are not events to send.
    void TraceOnly(std::string_view event, Json fields);
    // The service knows its key: hand the queue to the sender (nothing happens without a
    // collector URL or with an empty key).
    void StartSending(std::string key);

private:
    std::string serviceName_;
    std::shared_ptr<EventQueue> queue_;
    uint64_t nextSeq_ = 1;
};

}  // namespace engine
