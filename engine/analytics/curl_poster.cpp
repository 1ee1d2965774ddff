/*
 * Posts requests through libcurl, which is loaded at run time into a table of function pointers.
 * MakeCurlPoster opens the library once per process and wraps one easy handle in a poster, or
 * returns null when either step fails. Each Post resets the handle, sets its options and blocks
 * until the transfer ends, while callbacks fill the response and watch the cancel flag. The handle
 * is shared by successive posts, so a poster must not run two at the same time.
 */
#include "engine/analytics/http_post.h"

#ifdef __EMSCRIPTEN__
namespace engine {
// The browser build sends with fetch_poster.cpp.
std::unique_ptr<HttpPoster> MakeCurlPoster() {
    return nullptr;
}
}  // namespace engine
#else

// The library is opened at the first poster, not linked: most runs send nothing, and its
// two dozen dependent libraries cost every start of the game about 10 ms of loading.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <type_traits>

#include "engine/core/log.h"

namespace engine {

namespace {

// The calls the poster makes, looked up in the opened library.
struct CurlApi {
    CURLcode (*globalInit)(long);
    CURL* (*easyInit)();
    void (*easyCleanup)(CURL*);
    void (*easyReset)(CURL*);
    // Variadic, so the compiler converts nothing to the type an option expects: a long option
    // needs 1L rather than 1, and a size needs the curl_off_t cast.
    CURLcode (*easySetopt)(CURL*, CURLoption, ...);
    CURLcode (*easyPerform)(CURL*);
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...);
    const char* (*easyStrerror)(CURLcode);
    curl_slist* (*slistAppend)(curl_slist*, const char*);
    void (*slistFreeAll)(curl_slist*);
};

// Null when the library or one of its calls is missing (logged).
const CurlApi* OpenCurl() {
    static std::once_flag once;
    static CurlApi api;
    static bool ready = false;
    // The outcome is settled by the first call: after a failure, later calls return null without
    // trying or logging again.
    std::call_once(once, [] {
        void* library = nullptr;
        for (const char* name : {"libcurl.so.4", "libcurl.so"})
            if ((library = dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
        if (!library) {
            Log::Error(std::string("analytics sender: cannot open the HTTP library (") + dlerror() +
                       "); events stay queued");
            return;
        }
        bool found = true;
        const auto find = [&](auto& call, const char* name) {
            void* address = dlsym(library, name);
            if (!address) {
                Log::Error(std::string("analytics sender: the HTTP library has no ") + name +
                           "; events stay queued");
                // Carries on after a missing call, so that one run logs every name the library
                // lacks.
                found = false;
            }
            call = reinterpret_cast<std::remove_reference_t<decltype(call)> >(address);
        };
        find(api.globalInit, "curl_global_init");
        find(api.easyInit, "curl_easy_init");
        find(api.easyCleanup, "curl_easy_cleanup");
        find(api.easyReset, "curl_easy_reset");
        find(api.easySetopt, "curl_easy_setopt");
        find(api.easyPerform, "curl_easy_perform");
        find(api.easyGetinfo, "curl_easy_getinfo");
        find(api.easyStrerror, "curl_easy_strerror");
        find(api.slistAppend, "curl_slist_append");
        find(api.slistFreeAll, "curl_slist_free_all");
        if (!found) return;
        if (api.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            Log::Error("analytics sender: cannot set up the HTTP library; events stay queued");
            return;
        }
        ready = true;  // kept open for the process's life
    });
    return ready ? &api : nullptr;
}

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    // A collector's answer is a line of JSON: cap it so a hostile server cannot fill memory.
    constexpr size_t kLongestAnswer = 64 * 1024;
    size_t n = size * count;
    if (body->size() < kLongestAnswer)
        body->append(data, std::min(n, kLongestAnswer - body->size()));
    // Reports all n bytes as taken even when some were cut, because libcurl treats a smaller count
    // as a write error and ends the transfer. With 65,000 bytes held and 1,000 arriving, 536 are
    // kept.
    return n;
}

size_t CollectHeader(char* data, size_t size, size_t count, void* user) {
    auto* response = static_cast<HttpResponse*>(user);
    size_t n = size * count;
    std::string_view line(data, n);
    constexpr std::string_view kName = "retry-after:";
    // The line is not null-terminated; the size check keeps the comparison inside it. Header names
    // may come in any case, hence strncasecmp.
    if (line.size() > kName.size() && strncasecmp(line.data(), kName.data(), kName.size()) == 0) {
        std::string_view value = line.substr(kName.size());
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n'))
            value.remove_suffix(1);
        response->retryAfter = std::string(value);
    }
    return n;
}

// A non-zero return makes libcurl abort, so a cancelled Post ends with an error instead of waiting
// for its timeout.
int CheckCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

class CurlPoster : public HttpPoster {
public:
    explicit CurlPoster(const CurlApi& api) : api_(api), curl_(api.easyInit()) {}
    ~CurlPoster() override {
        if (curl_) api_.easyCleanup(curl_);
    }
    bool ok() const { return curl_ != nullptr; }

    HttpResponse Post(const HttpRequest& request, const std::atomic<bool>& cancel) override {
        HttpResponse response;
        // Clears the options of the previous post, including pointers to its response and cancel
        // flag, which may be gone by now. The reset leaves open connections alone, so the next
        // post can reuse them.
        api_.easyReset(curl_);
        curl_slist* headers = nullptr;
        for (const auto& [name, value] : request.headers)
            headers = api_.slistAppend(headers, (name + ": " + value).c_str());
        // No "Expect: 100-continue" round trip for large bodies.
        headers = api_.slistAppend(headers, "Expect:");
        long timeoutMs = static_cast<long>(request.timeoutSeconds * 1000.0);
        api_.easySetopt(curl_, CURLOPT_URL, request.url.c_str());
        api_.easySetopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
        api_.easySetopt(curl_, CURLOPT_POST, 1L);
        api_.easySetopt(curl_, CURLOPT_POSTFIELDS, request.body.data());
        // The length is given explicitly because a compressed body can contain zero bytes, where a
        // string length would stop. libcurl does not copy the body, so the request must stay alive
        // until easyPerform returns.
        api_.easySetopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE,
                        static_cast<curl_off_t>(request.body.size()));
        api_.easySetopt(curl_, CURLOPT_HTTPHEADER, headers);
        api_.easySetopt(curl_, CURLOPT_TIMEOUT_MS, timeoutMs);
        // Connecting gets at most 5 s of the total: a 15 s timeout leaves 5 s for it, a 2 s
        // timeout leaves 2.
        api_.easySetopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, std::min(timeoutMs, 5000L));
        // Keeps libcurl from using signals for its timeouts, which is not suitable in a program
        // with several threads.
        api_.easySetopt(curl_, CURLOPT_NOSIGNAL, 1L);
        // A redirect comes back as its 3xx status, so the request's headers are not carried on to
        // another address.
        api_.easySetopt(curl_, CURLOPT_FOLLOWLOCATION, 0L);
        api_.easySetopt(curl_, CURLOPT_WRITEFUNCTION, CollectBody);
        api_.easySetopt(curl_, CURLOPT_WRITEDATA, &response.body);
        api_.easySetopt(curl_, CURLOPT_HEADERFUNCTION, CollectHeader);
        api_.easySetopt(curl_, CURLOPT_HEADERDATA, &response);
        // The progress callback, and with it cancelling, works only while progress is switched on.
        api_.easySetopt(curl_, CURLOPT_NOPROGRESS, 0L);
        api_.easySetopt(curl_, CURLOPT_XFERINFOFUNCTION, CheckCancel);
        api_.easySetopt(curl_, CURLOPT_XFERINFODATA, &cancel);
        CURLcode rc = api_.easyPerform(curl_);
        // libcurl reads the list during the transfer, so it can be freed only now, and on both
        // outcomes.
        api_.slistFreeAll(headers);
        if (rc != CURLE_OK) {
            response.error = api_.easyStrerror(rc);
            return response;
        }
        // Reached means that an HTTP answer came back, whatever it says: a 500 gets here too, and
        // the status tells it apart.
        response.reached = true;
        api_.easyGetinfo(curl_, CURLINFO_RESPONSE_CODE, &response.status);
        return response;
    }

private:
    const CurlApi& api_;
    CURL* curl_;
};

}  // namespace

std::unique_ptr<HttpPoster> MakeCurlPoster() {
    const CurlApi* api = OpenCurl();
    if (!api) return nullptr;
    auto poster = std::make_unique<CurlPoster>(*api);
    if (!poster->ok()) {
        Log::Error("analytics sender: cannot set up an HTTP handle; events stay queued");
        return nullptr;
    }
    return poster;
}

}  // namespace engine
#endif
