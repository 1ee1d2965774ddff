#pragma once

// One HTTP POST, as the analytics sender needs it. The native build sends with libcurl on the
// sender's own thread; the call blocks there, never on the frame.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

struct HttpRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    double timeoutSeconds = 15.0;
};

struct HttpResponse {
    bool reached = false;  // an answer came back (whatever its status)
    long status = 0;
    std::string body;
    std::string retryAfter;  // the header's value, when given
    std::string error;       // why nothing came back
};

class HttpPoster {
public:
    virtual ~HttpPoster() = default;
    // Blocks until an answer, a failure or the timeout; gives up early once `cancel` is set.
    virtual HttpResponse Post(const HttpRequest& request, const std::atomic<bool>& cancel) = 0;
};

// libcurl. Null when the library cannot be set up (logged).
std::unique_ptr<HttpPoster> MakeCurlPoster();

// The browser's fetch, which answers later: one request at a time, polled from the frame.
class AsyncHttpPoster {
public:
    virtual ~AsyncHttpPoster() = default;
    virtual void Start(const HttpRequest& request) = 0;
    // The answer once it has come (the request is then over), else nothing.
    virtual std::optional<HttpResponse> Poll() = 0;
};
std::unique_ptr<AsyncHttpPoster> MakeFetchPoster();

}  // namespace engine
