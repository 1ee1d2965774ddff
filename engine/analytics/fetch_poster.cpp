/*
 * Sends one POST at a time through the browser's fetch and lets the caller poll for the result;
 * builds without Emscripten get a null poster instead. Start passes the request to JavaScript,
 * where a promise chain fills a record kept on Module. Poll reads that record's state and, once it
 * is done, copies the status and texts back into C++ strings. Each answer is handed over once.
 */
#include "engine/analytics/http_post.h"

#ifndef __EMSCRIPTEN__
namespace engine {
// Native builds send with libcurl on the sender's thread (curl_poster.cpp).
std::unique_ptr<AsyncHttpPoster> MakeFetchPoster() {
    return nullptr;
}
}  // namespace engine
#else

#include <emscripten.h>

#include <nlohmann/json.hpp>

// clang-format off
// One request at a time, kept on Module.ghostFetch until polled. Large bodies are gzipped by
// the browser's CompressionStream where it has one.
EM_JS(void, ghost_fetch_start,
      (const char* urlText, const char* headersText, const char* bodyText, int bodyLength,
       double timeoutMs),
      {
          var g = Module.ghostFetch =
              {done : false, reached : false, status : 0, body : "", retryAfter : "", error : ""};
          var url = UTF8ToString(urlText);
          var headers = JSON.parse(UTF8ToString(headersText));
          var text = UTF8ToString(bodyText, bodyLength);
          var controller = new AbortController();
          var timer = setTimeout(function() { controller.abort(); }, timeoutMs);
          var packed;
          if (text.length >= 1024 && typeof CompressionStream === "function") {
              // The Response wrapper only gathers the gzip stream into one ArrayBuffer.
              packed = new Response(new Blob([text]).stream().pipeThrough(
                                        new CompressionStream("gzip")))
                           .arrayBuffer()
                           .then(function(bytes) {
                               // Set once compression has succeeded; the fetch step runs later and
                               // reads this same headers object. The plain branch leaves the
                               // headers alone.
                               headers["Content-Encoding"] = "gzip";
                               return bytes;
                           });
          } else {
              packed = Promise.resolve(text);
          }
          packed
              .then(function(body) {
                  // With redirect set to "error", a redirect rejects the promise and ends as a
                  // failure with reached still false.
                  return fetch(url, {
                      method : "POST",
                      headers : headers,
                      body : body,
                      signal : controller.signal,
                      credentials : "omit",
                      cache : "no-store",
                      redirect : "error"
                  });
              })
              .then(function(r) {
                  // Set before the body is read: if reading then fails or times out, the result
                  // still counts as reached and carries both a status and an error.
                  g.reached = true;
                  g.status = r.status;
                  g.retryAfter = r.headers.get("Retry-After") || "";
                  return r.text();
              })
              .then(function(t) { g.body = t.slice(0, 65536); })
              .catch(function(e) { g.error = String(e); })
              .finally(function() {
                  // Cleared only here, so the timeout covers compression, the request and reading
                  // the body.
                  clearTimeout(timer);
                  g.done = true;
              });
      });

// 0 means nothing to collect yet, 1 finished without an answer, 2 finished with one.
EM_JS(int, ghost_fetch_state, (), {
    var g = Module.ghostFetch;
    if (!g || !g.done) return 0;
    return g.reached ? 2 : 1;
});

EM_JS(int, ghost_fetch_status, (), { return Module.ghostFetch.status; });

// Counts UTF-8 bytes plus the closing NUL: "é" takes 2 bytes, so the result is 3. Index 0 is the
// body, 1 the Retry-After value, 2 the error.
EM_JS(int, ghost_fetch_text_size, (int which), {
    var g = Module.ghostFetch;
    return lengthBytesUTF8([ g.body, g.retryAfter, g.error ][which]) + 1;
});

EM_JS(void, ghost_fetch_text, (int which, char* out, int size), {
    var g = Module.ghostFetch;
    stringToUTF8([ g.body, g.retryAfter, g.error ][which], out, size);
});

// clang-format on

namespace engine {

namespace {

std::string FetchText(int which) {
    int size = ghost_fetch_text_size(which);
    std::string text(static_cast<size_t>(size), '\0');
    ghost_fetch_text(which, text.data(), size);
    // Drops the NUL; an empty text has size 1 and shrinks to length 0.
    text.resize(static_cast<size_t>(size - 1));
    return text;
}

class FetchPoster : public AsyncHttpPoster {
public:
    void Start(const HttpRequest& request) override {
        nlohmann::json headers = nlohmann::json::object();
        // A repeated header name keeps its last value.
        for (const auto& [name, value] : request.headers) headers[name] = value;
        std::string headersText = headers.dump();
        // The texts are copied out before this call returns, so the request need not outlive it.
        // Seconds become milliseconds: 15.0 gives 15000.
        ghost_fetch_start(request.url.c_str(), headersText.c_str(), request.body.data(),
                          static_cast<int>(request.body.size()), request.timeoutSeconds * 1000.0);
        started_ = true;
    }

    std::optional<HttpResponse> Poll() override {
        if (!started_) return std::nullopt;
        int state = ghost_fetch_state();
        if (state == 0) return std::nullopt;
        started_ = false;
        HttpResponse response;
        response.reached = state == 2;
        response.status = ghost_fetch_status();
        response.body = FetchText(0);
        response.retryAfter = FetchText(1);
        response.error = FetchText(2);
        return response;
    }

private:
    bool started_ = false;
};

}  // namespace

std::unique_ptr<AsyncHttpPoster> MakeFetchPoster() {
    return std::make_unique<FetchPoster>();
}

}  // namespace engine
#endif
