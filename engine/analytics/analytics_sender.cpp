/*
 * Sends queued analytics events to a collector over HTTP in batches, and removes them from their
 * queue only once the collector's answer accepts the batch. Each service has a route with its own
 * queue, key and retry time. Natively a worker thread loops over the routes that are due and
 * blocks on each post; in the browser the frame phase starts and polls one request at a time. Both
 * ways share the steps that build a batch and judge its answer. The mutex guards the route list,
 * each route's queue and key, the wake flag and the log lines passed to the world's thread.
 */
#include "engine/analytics/analytics_sender.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>

#include "engine/analytics/collector_protocol.h"
#include "engine/analytics/event_queue.h"
#include "engine/analytics/http_post.h"
#include "engine/core/error.h"
#include "engine/core/log.h"
#include "engine/data/asset_database.h"
#include "engine/data/reflection.h"
#include "engine/platform/data_folder.h"

namespace engine {

namespace {

using Clock = std::chrono::steady_clock;

// Bodies past this size go gzip-compressed.
constexpr size_t kCompressFrom = 1024;
constexpr const char* kInstallIdFile = "analytics/install-id";

// Wall-clock time, for stamping batches and reading retry dates. Retry times themselves use the
// steady clock, so a changed system clock does not move them.
int64_t UnixMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Accepts exactly what NewInstallId makes: 32 lower-case hex digits. Upper case is refused.
bool IsInstallId(const std::string& text) {
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Four random 32-bit words give eight digits each, lowest four bits first, so the word 0x1234abcd
// becomes dcba4321.
std::string NewInstallId() {
    std::random_device device;
    static const char* digits = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 4; ++i) {
        uint32_t word = device();
        for (int j = 0; j < 8; ++j, word >>= 4) id += digits[word & 15];
    }
    return id;
}

// The order of the tests matters: status means something only if the server was reached, and the
// last text is left for a 2xx answer whose body did not accept the batch.
std::string DescribeFailure(const HttpResponse& r) {
    if (!r.reached) return r.error.empty() ? "no answer" : r.error;
    if (r.status < 200 || r.status >= 300) return "status " + std::to_string(r.status);
    return "an answer that does not accept the batch";
}

}  // namespace

void CollectorSettings::Reflect(TypeBuilder<CollectorSettings>& t) {
    t.Field("url", &CollectorSettings::url)
        .Field("queueCapKilobytes", &CollectorSettings::queueCapKilobytes)
        .Field("timeoutSeconds", &CollectorSettings::timeoutSeconds)
        .Field("batchSize", &CollectorSettings::batchSize);
}

// Add may replace queue and key at any time, so they are read under the mutex. failures and
// nextTry belong to the sending side alone. A default nextTry is the clock's epoch, so a new route
// is due at once.
struct AnalyticsSender::Route {
    std::string service;
    std::shared_ptr<EventQueue> queue;
    std::string key;
    int failures = 0;
    Clock::time_point nextTry{};
};

// What one request was built from, kept so that the answer is matched to the same queue, batch and
// last sequence number even if Add changes the route meanwhile.
struct AnalyticsSender::Attempt {
    std::shared_ptr<EventQueue> queue;
    std::string key;
    std::string batchId;
    uint64_t lastSeq = 0;
    uint64_t drops = 0;
    size_t count = 0;
    HttpRequest request;
};

// Threads are there natively; the browser build has none and pumps from the frame instead.
#ifdef __EMSCRIPTEN__
constexpr bool kWorkerThread = false;
#else
constexpr bool kWorkerThread = true;
#endif

AnalyticsSender::AnalyticsSender(World& world) : WorldService(world) {
    AssetDatabase& assets = world.assets();
    std::error_code ec;
    auto file = std::filesystem::path(assets.dataRoot()) / AssetDatabase::FileOf(kSettingsPath);
    // A missing settings file is normal and leaves the defaults without a message; a file that
    // exists but cannot be loaded is logged.
    if (std::filesystem::is_regular_file(file, ec)) {
        try {
            const auto& loaded = assets.Load<CollectorSettings>(kSettingsPath);
            settings_.url = loaded.url;
            settings_.queueCapKilobytes = loaded.queueCapKilobytes;
            settings_.timeoutSeconds = loaded.timeoutSeconds;
            settings_.batchSize = loaded.batchSize;
        } catch (const Error& e) {
            Log::Error(std::string("analytics sender: cannot read the collector settings: ") +
                       e.what());
        }
    }
    if (settings_.queueCapKilobytes < 1) settings_.queueCapKilobytes = 1;
    if (settings_.batchSize < 1) settings_.batchSize = 1;
    // Written as a negated comparison so that NaN, like zero and negative values, also becomes 15.
    if (!(settings_.timeoutSeconds > 0.0f)) settings_.timeoutSeconds = 15.0f;
    const char* fromEnv = std::getenv("GHOST_COLLECTOR_URL");
    // The environment variable wins over the settings, but an empty one counts as not set.
    url_ = fromEnv && *fromEnv ? std::string(fromEnv) : settings_.url;
    if (!url_.empty()) {
        std::string problem = CollectorUrlProblem(url_);
        if (!problem.empty()) {
            Log::Error("analytics sender: collector URL refused: " + problem +
                       "; events stay queued");
            // With an empty URL, Add returns early, so no route or worker comes into being.
            url_.clear();
        }
    }
    world.SubscribePhase(FramePhase::Input, PhaseSlot::AnalyticsSending, *this);
}

// Destroying a std::thread that is still joinable ends the process, so the worker is joined here
// at the latest.
AnalyticsSender::~AnalyticsSender() {
    Stop();
}

size_t AnalyticsSender::queueCapBytes() const {
    // The cast comes first so that the product is computed in size_t: 256 kilobytes give 262144.
    return static_cast<size_t>(settings_.queueCapKilobytes) * 1024;
}

// Returns the same id for the life of this object. With a persistent root it is read from a file,
// and a missing or malformed one is replaced; without a root it lives in memory only. If the file
// cannot be read or written, the error is logged and an id is still returned.
const std::string& AnalyticsSender::installId() {
    if (!installId_.empty()) return installId_;
    if (world().config().persistentRoot.empty()) {
        installId_ = NewInstallId();
        return installId_;
    }
    try {
        const DataFolder& files = world().files();
        if (files.Exists(kInstallIdFile)) {
            std::string text = files.ReadText(kInstallIdFile);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            if (IsInstallId(text)) installId_ = text;
        }
        if (installId_.empty()) {
            // Set before the write, so a failed write still leaves this id in use for the run.
            installId_ = NewInstallId();
            files.WriteTextAtomic(kInstallIdFile, installId_ + "\n");
        }
    } catch (const Error& e) {
        Log::Error(std::string("analytics sender: cannot keep the install id: ") + e.what());
        if (installId_.empty()) installId_ = NewInstallId();
    }
    return installId_;
}

void AnalyticsSender::Add(const std::string& service, std::shared_ptr<EventQueue> queue,
                          std::string key) {
    if (url_.empty() || key.empty() || !queue) return;
    // Prepare reads installId_ without a lock, so it must be filled in before the worker starts.
    installId();
    {
        std::lock_guard lock(mutex_);
        for (auto& route : routes_)
            if (route->service == service) {
                // A known service keeps its route, including its failure count and retry time;
                // just the queue and key change.
                route->queue = std::move(queue);
                route->key = std::move(key);
                woken_ = true;
                wake_.notify_one();
                return;
            }
        auto route = std::make_unique<Route>();
        route->service = service;
        route->queue = std::move(queue);
        route->key = std::move(key);
        routes_.push_back(std::move(route));
        woken_ = true;
    }
    if (!kWorkerThread) {
        if (!fetch_) fetch_ = MakeFetchPoster();
        return;
    }
    if (!worker_.joinable()) {
        poster_ = MakeCurlPoster();
        // Without a poster no thread is started and sending() stays false; the route remains, and
        // adding another service tries again.
        if (!poster_) return;
        worker_ = std::thread([this] { Run(); });
    }
    wake_.notify_one();
}

bool AnalyticsSender::sending() const {
    return worker_.joinable() || fetch_ != nullptr;
}

// Cuts the worker's wait short. A route that is backing off still waits for its nextTry.
void AnalyticsSender::Wake() {
    if (!worker_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    wake_.notify_one();
}

// Holds a log line until OnPhase writes it, so the worker does not write to the log itself.
void AnalyticsSender::Note(int level, std::string text) {
    std::lock_guard lock(mutex_);
    notes_.emplace_back(level, std::move(text));
    haveNotes_ = true;
}

void AnalyticsSender::OnPhase(FramePhase) {
    if (fetch_) Pump();
    // Checked without the lock to keep ordinary frames cheap. A flag seen late just delays the
    // lines to a later frame.
    if (!haveNotes_.load(std::memory_order_relaxed)) return;
    std::vector<std::pair<int, std::string>> notes;
    {
        std::lock_guard lock(mutex_);
        // The lines are swapped out so that the lock is not held while they are logged.
        notes.swap(notes_);
        haveNotes_ = false;
    }
    for (auto& [level, text] : notes) Log::Write(static_cast<LogLevel>(level), text);
}

std::optional<AnalyticsSender::Attempt> AnalyticsSender::Prepare(Route& route) {
    Attempt attempt;
    {
        // Queue and key are copied together, so a batch never pairs one queue with another's key.
        std::lock_guard lock(mutex_);
        attempt.queue = route.queue;
        attempt.key = route.key;
    }
    std::vector<std::string> lines =
        attempt.queue->Pending(static_cast<size_t>(settings_.batchSize));
    if (lines.empty()) return std::nullopt;
    CollectorBatch batch = MakeCollectorBatch(route.service, installId_, lines,
                                              attempt.queue->unreportedDrops(), UnixMs());
    attempt.batchId = batch.id;
    attempt.lastSeq = batch.lastSeq;
    attempt.drops = batch.drops;
    attempt.count = batch.count;
    HttpRequest& request = attempt.request;
    request.url = url_;
    request.timeoutSeconds = settings_.timeoutSeconds;
    request.headers = {{"Content-Type", "application/json"},
                       {"Authorization", "Bearer " + attempt.key},
                       {"X-Ghost-Service", route.service},
                       {"X-Ghost-Batch", batch.id}};
    request.body = std::move(batch.body);
    // A body of 1023 bytes goes out plain, one of 1024 is packed. If Gzip returns nothing, the
    // plain body is sent without the encoding header.
    if (request.body.size() >= kCompressFrom) {
        std::string packed = Gzip(request.body);
        if (!packed.empty()) {
            request.body = std::move(packed);
            request.headers.emplace_back("Content-Encoding", "gzip");
        }
    }
    return attempt;
}

bool AnalyticsSender::Finish(Route& route, const Attempt& attempt, const HttpResponse& answer) {
    // A 2xx status is not enough: the body must accept this batch id, so a stray page answering
    // 200 cannot make events disappear. In every other case the lines stay queued for the next
    // try.
    bool accepted = answer.reached && answer.status >= 200 && answer.status < 300 &&
                    AnswerAcceptsBatch(answer.body, attempt.batchId);
    if (accepted) {
        route.failures = 0;
        attempt.queue->Acknowledge(attempt.lastSeq, attempt.drops);
        return true;
    }
    ++route.failures;
    static thread_local std::minstd_rand jitter(std::random_device{}());
    double delay =
        RetryDelaySeconds(route.failures, std::uniform_real_distribution<double>(0.0, 1.0)(jitter),
                          ParseRetryAfter(answer.retryAfter, UnixMs() / 1000));
    route.nextTry = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(delay));
    Note(static_cast<int>(LogLevel::Warning),
         "analytics sender: " + route.service + " batch of " + std::to_string(attempt.count) +
             " events not accepted (" + DescribeFailure(answer) + "); next try in " +
             std::to_string(static_cast<int>(delay + 0.5)) + " s");
    return false;
}

// Keeps at most one request in flight for all routes together. An answer is settled first, so the
// next batch can start in the same frame; routes are tried in the order they were added.
void AnalyticsSender::Pump() {
    if (inFlight_) {
        std::optional<HttpResponse> answer = fetch_->Poll();
        if (!answer) return;
        Finish(*inFlightRoute_, *inFlight_, *answer);
        inFlight_.reset();
        inFlightRoute_ = nullptr;
    }
    Clock::time_point now = Clock::now();
    for (auto& route : routes_) {
        if (route->nextTry > now || !route->queue->HasPending()) continue;
        std::optional<Attempt> attempt = Prepare(*route);
        if (!attempt) continue;
        inFlight_ = std::make_unique<Attempt>(std::move(*attempt));
        inFlightRoute_ = route.get();
        fetch_->Start(inFlight_->request);
        return;
    }
}

bool AnalyticsSender::SendOne(Route& route) {
    std::optional<Attempt> attempt = Prepare(route);
    if (!attempt) return false;
    HttpResponse answer = poster_->Post(attempt->request, stop_);
    // When stopping, the answer is dropped: nothing is acknowledged and no failure is counted, so
    // the batch stays in its queue.
    if (stop_) return false;
    return Finish(route, *attempt, answer);
}

void AnalyticsSender::Run() {
    // Anything logged on this thread goes through Note instead. The sink holds this object's
    // pointer and is cleared before the thread ends.
    Log::SetThreadSink(
        [](void* self, LogLevel level, std::string_view text) {
            static_cast<AnalyticsSender*>(self)->Note(static_cast<int>(level), std::string(text));
        },
        this);
    while (!stop_) {
        std::vector<Route*> due;
        // The wait lasts at most a second, so events queued without a Wake are still noticed. A
        // retry due in 0.4 s shortens it to that; one due in 30 s does not lengthen it.
        Clock::time_point next = Clock::now() + std::chrono::seconds(1);
        {
            std::lock_guard lock(mutex_);
            // Cleared before the scan, so a wake-up that arrives during the sends sets it again
            // and the wait below returns at once.
            woken_ = false;
            Clock::time_point now = Clock::now();
            for (auto& route : routes_) {
                if (route->nextTry <= now)
                    due.push_back(route.get());
                else
                    next = std::min(next, route->nextTry);
            }
        }
        bool sent = false;
        // SendOne stands on the left so that it runs for every due route; the other way round, one
        // success would skip the rest.
        for (Route* route : due) sent = SendOne(*route) || sent;
        if (sent) continue;  // more may be waiting behind a full batch
        std::unique_lock lock(mutex_);
        wake_.wait_until(lock, next, [this] { return woken_ || stop_.load(); });
    }
    Log::SetThreadSink(nullptr, nullptr);
}

// Waits until no queue has anything pending or the time is up, checking every 20 ms, and returns
// whether all were empty. Without a worker it checks once and returns. OnPhase is called on each
// way out so the worker's log lines get written.
bool AnalyticsSender::Drain(double seconds) {
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(seconds));
    for (;;) {
        bool left = false;
        {
            std::lock_guard lock(mutex_);
            for (auto& route : routes_) left = left || route->queue->HasPending();
        }
        if (!left || !worker_.joinable()) {
            OnPhase(FramePhase::Input);
            return !left;
        }
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    OnPhase(FramePhase::Input);
    return false;
}

void AnalyticsSender::Stop() {
    if (!worker_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that the worker cannot miss it between testing its condition and
        // going to sleep.
        stop_ = true;
    }
    wake_.notify_one();
    // After the join no other thread touches notes_, so it is read below without the lock. A
    // second Stop returns at the top because the thread is no longer joinable.
    worker_.join();
    // Lines the worker left unwritten go to stderr: the world may be on its way out.
    for (auto& [level, text] : notes_)
        std::fprintf(stderr, "[%s] %s\n", Log::LevelName(static_cast<LogLevel>(level)),
                     text.c_str());
    notes_.clear();
}

}  // namespace engine
