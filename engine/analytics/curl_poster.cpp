#include "engine/analytics/http_post.h"

#ifdef __EMSCRIPTEN__
namespace engine {
// The browser build sends with fetch_poster.cpp.
std::unique_ptr<HttpPoster> MakeCurlPoster() {
    return nullptr;
}
}  // namespace engine
#else

#include <curl/curl.h>

#include <cstring>
#include <mutex>

#include "engine/core/log.h"

namespace engine {

namespace {

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    // A collector's answer is a line of JSON: cap it so a hostile server cannot fill memory.
    constexpr size_t kLongestAnswer = 64 * 1024;
    size_t n = size * count;
    if (body->size() < kLongestAnswer)
        body->append(data, std::min(n, kLongestAnswer - body->size()));
    return n;
}

size_t CollectHeader(char* data, size_t size, size_t count, void* user) {
    auto* response = static_cast<HttpResponse*>(user);
    size_t n = size * count;
    std::string_view line(data, n);
    constexpr std::string_view kName = "retry-after:";
    if (line.size() > kName.size() && strncasecmp(line.data(), kName.data(), kName.size()) == 0) {
        std::string_view value = line.substr(kName.size());
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n'))
            value.remove_suffix(1);
        response->retryAfter = std::string(value);
    }
    return n;
}

int CheckCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

class CurlPoster : public HttpPoster {
public:
    CurlPoster() : curl_(curl_easy_init()) {}
    ~CurlPoster() override {
        if (curl_) curl_easy_cleanup(curl_);
    }
    bool ok() const { return curl_ != nullptr; }

    HttpResponse Post(const HttpRequest& request, const std::atomic<bool>& cancel) override {
        HttpResponse response;
        curl_easy_reset(curl_);
        curl_slist* headers = nullptr;
        for (const auto& [name, value] : request.headers)
            headers = curl_slist_append(headers, (name + ": " + value).c_str());
        // No "Expect: 100-continue" round trip for large bodies.
        headers = curl_slist_append(headers, "Expect:");
        long timeoutMs = static_cast<long>(request.timeoutSeconds * 1000.0);
        curl_easy_setopt(curl_, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl_, CURLOPT_POST, 1L);
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, timeoutMs);
        curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, std::min(timeoutMs, 5000L));
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, CollectBody);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &response.body);
        curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, CollectHeader);
        curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &response);
        curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, CheckCancel);
        curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, &cancel);
        CURLcode rc = curl_easy_perform(curl_);
        curl_slist_free_all(headers);
        if (rc != CURLE_OK) {
            response.error = curl_easy_strerror(rc);
            return response;
        }
        response.reached = true;
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &response.status);
        return response;
    }

private:
    CURL* curl_;
};

}  // namespace

std::unique_ptr<HttpPoster> MakeCurlPoster() {
    static std::once_flag once;
    static bool initialised = false;
    std::call_once(once, [] { initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    if (!initialised) {
        Log::Error("analytics sender: cannot set up the HTTP library; events stay queued");
        return nullptr;
    }
    auto poster = std::make_unique<CurlPoster>();
    if (!poster->ok()) {
        Log::Error("analytics sender: cannot set up an HTTP handle; events stay queued");
        return nullptr;
    }
    return poster;
}

}  // namespace engine
#endif
