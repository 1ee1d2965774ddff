#pragma once

// What the game sends to the studio's collector, and how it reads the answer.
//
// A batch is one POST of JSON (gzip-compressed when large):
//   {"format": 1, "batch": "<install>-<service>-<first seq>-<last seq>", "install": "<id>",
//    "service": "play", "sentAtMs": 1766592000000, "dropped": 0, "events": [ {record}, ... ]}
// The records are the queue's own lines: each has "seq", "service", "event", "unixTimeMs" and
// the event's fields. "dropped" counts records the queue's size cap threw away since the last
// accepted batch. The collector answers 2xx with {"accepted": "<batch>"}; any other answer, or
// one that names another batch, leaves the records queued to be sent again. The collector drops
// a record it has seen before, by install id and sequence number, so sending again is safe.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct CollectorBatch {
    std::string id;
    std::string body;  // JSON, not yet compressed
    uint64_t lastSeq = 0;
    uint64_t drops = 0;
    size_t count = 0;
};

// `lines` are queue records as JSON text, oldest first (not empty).
CollectorBatch MakeCollectorBatch(std::string_view service, std::string_view installId,
                                  const std::vector<std::string>& lines, uint64_t drops,
                                  int64_t sentAtMs);

// True when a 2xx answer's body names `batchId` as accepted.
bool AnswerAcceptsBatch(std::string_view body, std::string_view batchId);

// Seconds to wait before the next try after `failures` failures in a row (1, 2, ...): doubling
// from one second up to five minutes, with jitter (`jitter` in [0, 1) scales it to 50-100 %),
// and never shorter than the collector's Retry-After.
double RetryDelaySeconds(int failures, double jitter, std::optional<double> retryAfter);

// A Retry-After header value: whole seconds or an HTTP date (against `nowUnixSeconds`).
std::optional<double> ParseRetryAfter(std::string_view value, int64_t nowUnixSeconds);

// Keys travel in a header, so a collector must be reached over HTTPS; plain HTTP is allowed
// only to this machine (development and tests). Empty when fine, else the reason.
std::string CollectorUrlProblem(std::string_view url);

// gzip of `data` (RFC 1952); empty where the page compresses instead (the browser build).
std::string Gzip(std::string_view data);

}  // namespace engine
