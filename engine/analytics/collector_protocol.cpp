/*
 * Builds the body of a batch from queued JSON lines, checks the collector's answer against the
 * batch id, and works out how long to wait after a failure. The batch id ties the first two
 * together: it is derived from the lines themselves, and only an answer that repeats it counts as
 * acceptance. A Retry-After header is first parsed into seconds and then passed to the delay
 * calculation, which applies the limits. The functions keep no state between calls.
 */
#include "engine/analytics/collector_protocol.h"

#ifndef __EMSCRIPTEN__
#include <zlib.h>
#endif

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>

#include "engine/core/json_text.h"

namespace engine {

namespace {

constexpr double kFirstDelaySeconds = 1.0;
constexpr double kLongestDelaySeconds = 300.0;
constexpr double kLongestRetryAfterSeconds = 3600.0;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Returns 0 for "no usable number": text that does not parse, a value that is not an object, or a
// seq that is missing, negative or not an integer.
uint64_t SeqOfLine(const std::string& line) {
    auto record = TryParseJson<nlohmann::json>(line);
    if (!record || !record->is_object()) return 0;
    auto it = record->find("seq");
    return it != record->end() && it->is_number_unsigned() ? it->get<uint64_t>() : 0;
}

std::optional<int64_t> ParseHttpDate(std::string_view text) {
    // IMF-fixdate, the form servers send: "Sun, 06 Nov 1994 08:49:37 GMT".
    std::string s(text);
    std::tm tm{};
    char* end = strptime(s.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
    // strptime returns where it stopped reading, so text left over after "GMT" makes the date
    // invalid.
    if (!end || *end != '\0') return std::nullopt;
    // timegm reads the fields as UTC; mktime would shift them by the machine's time zone.
    return static_cast<int64_t>(timegm(&tm));
}

}  // namespace

CollectorBatch MakeCollectorBatch(std::string_view service, std::string_view installId,
                                  const std::vector<std::string>& lines, uint64_t drops,
                                  int64_t sentAtMs) {
    CollectorBatch batch;
    uint64_t first = lines.empty() ? 0 : SeqOfLine(lines.front());
    batch.lastSeq = lines.empty() ? 0 : SeqOfLine(lines.back());
    batch.drops = drops;
    batch.count = lines.size();
    batch.id = std::string(installId) + "-" + std::string(service) + "-" + std::to_string(first) +
               "-" + std::to_string(batch.lastSeq);
    nlohmann::ordered_json head = {{"format", 1},          {"batch", batch.id},
                                   {"install", installId}, {"service", service},
                                   {"sentAtMs", sentAtMs}, {"dropped", drops}};
    // The records are already JSON: splice them in rather than parse and print them again.
    std::string body = head.dump();
    // Takes off the head's closing brace so that "events" can follow as one more member; the brace
    // is put back after the array.
    body.pop_back();
    body += ",\"events\":[";
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) body += ',';
        body += lines[i];
    }
    body += "]}";
    batch.body = std::move(body);
    return batch;
}

bool AnswerAcceptsBatch(std::string_view body, std::string_view batchId) {
    auto answer = TryParseJson<nlohmann::json>(body);
    if (!answer || !answer->is_object()) return false;
    auto it = answer->find("accepted");
    return it != answer->end() && it->is_string() && it->get<std::string>() == batchId;
}

double RetryDelaySeconds(int failures, double jitter, std::optional<double> retryAfter) {
    // Capping the exponent keeps the power of two small however long the failures go on. Four
    // failures give 3 doublings, so 8 s; ten give 512 s, cut to 300.
    int doublings = std::clamp(failures - 1, 0, 30);
    double delay = std::min(kFirstDelaySeconds * std::ldexp(1.0, doublings), kLongestDelaySeconds);
    // With jitter 0.5 the 8 s become 6 s. A Retry-After of 120 then raises that to 120 s, while
    // one of 7200 counts as 3600.
    delay *= 0.5 + 0.5 * std::clamp(jitter, 0.0, 1.0);
    if (retryAfter) delay = std::max(delay, std::min(*retryAfter, kLongestRetryAfterSeconds));
    return delay;
}

std::optional<double> ParseRetryAfter(std::string_view value, int64_t nowUnixSeconds) {
    value = Trim(value);
    if (value.empty()) return std::nullopt;
    if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        uint64_t seconds = 0;
        auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
        // A run of digits too long for 64 bits is still a request to wait, so it becomes the
        // longest wait rather than no value.
        if (ec != std::errc() || ptr != value.data() + value.size())
            return kLongestRetryAfterSeconds;
        return static_cast<double>(std::min<uint64_t>(seconds, 1u << 30));
    }
    auto date = ParseHttpDate(value);
    if (!date) return std::nullopt;
    // A date already past gives 0, not a negative wait.
    return static_cast<double>(std::max<int64_t>(*date - nowUnixSeconds, 0));
}

std::string CollectorUrlProblem(std::string_view url) {
    auto starts = [&](std::string_view prefix) { return url.substr(0, prefix.size()) == prefix; };
    if (starts("https://")) return url.size() > 8 ? "" : "the URL has no host";
    if (!starts("http://")) return "the URL must start with https://";
    std::string_view rest = url.substr(7);
    std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    // An IPv6 address has colons of its own, so it is cut after its bracket, not at the first
    // colon: "[::1]:8080" becomes "[::1]". Without a closing bracket, npos + 1 wraps to 0 and the
    // host ends up empty.
    if (!host.empty() && host.front() == '[') {
        host = host.substr(0, host.find(']') + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    bool loopbackV4 = host.substr(0, 4) == "127." &&
                      host.find_first_not_of("0123456789.") == std::string_view::npos;
    if (host == "localhost" || host == "[::1]" || loopbackV4) return "";
    return "plain http:// would send the key in the clear; use https:// (http:// is only for "
           "this machine)";
}

#ifdef __EMSCRIPTEN__
// The browser build compresses in the page (fetch_poster.cpp), where the browser does it.
std::string Gzip(std::string_view) {
    return {};
}
#else
std::string Gzip(std::string_view data) {
    z_stream z{};
    // 15 + 16: a gzip wrapper rather than a raw zlib stream.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives the worst-case size for this stream's settings, so one deflate call with
    // Z_FINISH has room to complete. The string is cut to the real size afterwards; a failure
    // returns an empty string.
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : std::string();
}
#endif

}  // namespace engine
