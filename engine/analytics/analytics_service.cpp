/*
 * Turns each reported event into a numbered, time-stamped record, appends it to the service's
 * queue, wakes the sender and then emits the event to the trace. The constructor chooses the
 * queue's storage and takes up the numbering where the queue left off. Service and sender share
 * one queue object, so records appended after StartSending need no second hand-over.
 */
#include "engine/analytics/analytics_service.h"

#include <chrono>

#include "engine/analytics/analytics_sender.h"
#include "engine/core/error.h"
#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/platform/data_folder.h"

namespace engine {

namespace {
// An empty path makes EventQueue keep its records in memory.
std::string QueuePath(World& world, const std::string& service) {
    if (world.config().persistentRoot.empty()) return {};
    return world.files().Path(AnalyticsService::QueueFileName(service));
}
}  // namespace

std::string AnalyticsService::QueueFileName(std::string_view service) {
    return "analytics/" + std::string(service) + ".jsonl";
}

AnalyticsService::AnalyticsService(World& world, std::string serviceName)
    : WorldService(world), serviceName_(std::move(serviceName)) {
    size_t cap = world.Service<AnalyticsSender>().queueCapBytes();
    try {
        queue_ = std::make_shared<EventQueue>(QueuePath(world, serviceName_), cap);
    } catch (const Error& e) {
        Log::Error(std::string(e.what()) + "; " + serviceName_ +
                   " analytics events are kept in memory only");
        queue_ = std::make_shared<EventQueue>("", cap);
    }
    // If the queue ended at 40, the next event gets 41; a new, empty queue starts at 1.
    nextSeq_ = queue_->lastSeq() + 1;
}

void AnalyticsService::StartSending(std::string key) {
    world().Service<AnalyticsSender>().Add(serviceName_, queue_, std::move(key));
}

bool AnalyticsService::Report(std::string_view event, Json fields) {
    // The number is used up even when the append below fails, so the sequence can have gaps.
    uint64_t seq = nextSeq_++;
    Json record = Json::object();
    record["seq"] = seq;
    record["service"] = serviceName_;
    record["event"] = event;
    record["unixTimeMs"] = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    Json traced = Json::object();
    traced["service"] = serviceName_;
    traced["event"] = event;
    traced["seq"] = seq;
    for (auto& [key, value] : fields.items()) {
        // Copy first, move second: the move empties the value, so the record must have its copy by
        // then.
        record[key] = value;
        traced[key] = std::move(value);
    }
    bool queued = queue_->Append(record);
    if (!queued)
        traced["queued"] = false;
    else if (AnalyticsSender* sender = world().FindService<AnalyticsSender>())
        sender->Wake();
    world().trace().Emit("analytics", std::move(traced));
    return queued;
}

void AnalyticsService::TraceOnly(std::string_view event, Json fields) {
    Json traced = Json::object();
    traced["service"] = serviceName_;
    traced["event"] = event;
    for (auto& [key, value] : fields.items()) traced[key] = std::move(value);
    world().trace().Emit("analytics", std::move(traced));
}

}  // namespace engine
