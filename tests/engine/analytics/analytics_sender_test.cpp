/*
 * Runs the analytics sender against a collector process and compares what the collector recorded
 * with what is left in the queue. A test sets the collector's address in the environment before
 * asking the world for the sender, hands over a shared queue with a key, and lets Drain wait until
 * the queue is empty or the time is up. Collectors that fail, stall or start late must still end
 * up with each record once and in order. The tests also follow the key through saved files, trace
 * and collector log, and check when nothing may be sent at all.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/analytics/analytics_sender.h"
#include "engine/analytics/analytics_types.h"
#include "engine/analytics/event_queue.h"
#include "engine/core/trace.h"
#include "tests/support/collector_process.h"
#include "tests/support/test_world.h"

namespace {

using ::testing::ElementsAreArray;

// ExpectKeyHidden expects a mask that ends in this key's length, 25, so a key of another length
// needs that check changed too.
constexpr const char* kKey = "k3y-that-must-stay-hidden";

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Sets an environment variable for the test and puts back what was there.
class ScopedEnv {
public:
    // Keeps the `name` pointer for the destructor, so pass a string literal or something else that
    // outlives this object.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            // Copied before the setenv below, which may invalidate the pointer getenv returned.
            old_ = old;
            had_ = true;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    // Tells a variable that was set but empty from one that was not set: the first is put back as
    // empty, the second is removed.
    bool had_ = false;
};

class AnalyticsSenderTest : public test::WorldTest {
protected:
    // The settings leave the address empty, so a test reaches a collector only through
    // GHOST_COLLECTOR_URL. A batch size of 3 makes seven records need at least three batches.
    AnalyticsSenderTest() {
        engine::RegisterAnalyticsTypes();
        // Short timeouts and small batches, so retries and splits happen within a test.
        WriteData("analytics/Collector.json",
                  R"({"format": 1, "type": "CollectorSettings", "url": "", )"
                  R"("queueCapKilobytes": 64, "timeoutSeconds": 1, "batchSize": 3})");
    }
    std::string QueuePath() const { return (save_.path() / "analytics" / "play.jsonl").string(); }
    // Queues records `from` to `to`, both included, numbered by the caller rather than by the
    // queue. The pointer is shared so that the test can look at the same queue the sender is
    // emptying.
    std::shared_ptr<engine::EventQueue> FilledQueue(uint64_t from, uint64_t to) {
        auto queue = std::make_shared<engine::EventQueue>(QueuePath());
        for (uint64_t s = from; s <= to; ++s)
            queue->Append({{"seq", s}, {"service", "play"}, {"event", "e" + std::to_string(s)}});
        return queue;
    }
    // Builds the "service:seq" strings that Received() is compared with; Seqs(1, 3) gives play:1,
    // play:2, play:3. The prefix must match the service FilledQueue writes.
    static std::vector<std::string> Seqs(uint64_t from, uint64_t to) {
        std::vector<std::string> out;
        for (uint64_t s = from; s <= to; ++s) out.push_back("play:" + std::to_string(s));
        return out;
    }
    // The key never appears in the clear in the save folder, the trace or the collector's log.
    void ExpectKeyHidden(const test::CollectorProcess& collector) {
        for (auto& entry : std::filesystem::recursive_directory_iterator(save_.path())) {
            if (!entry.is_regular_file()) continue;
            EXPECT_EQ(Slurp(entry.path()).find(kKey), std::string::npos) << entry.path();
        }
        for (auto& record : world().trace().records())
            EXPECT_EQ(record.dump().find(kKey), std::string::npos) << record.dump();
        // The collector logs a mask with the key's length, which shows that a key of the right
        // length arrived without writing it out.
        for (auto& batch : collector.Batches()) EXPECT_EQ(batch["key"], "****(25)");
    }
    // Holds the collector's own files, apart from the save folder that ExpectKeyHidden searches.
    test::TempDir scratch_;
};

struct Scenario {
    const char* name;
    // A comma-separated script of the collector's answers, such as two server errors in a row for
    // "500,500".
    const char* answers;
    int duplicates;  // records the collector saw twice and dropped
};

class SenderScenarios : public AnalyticsSenderTest,
                        public ::testing::WithParamInterface<Scenario> {};

// The duplicate count shows where a batch was lost. In the "close" and "slow" cases the collector
// has already recorded the first batch of 3 when the sender misses its answer, so the resend
// brings 3 duplicates; after a 500 or 429 nothing was recorded and the count stays 0.
TEST_P(SenderScenarios, EveryEventArrivesOnceInOrderAndLeavesTheQueue) {
    const Scenario& c = GetParam();
    test::CollectorProcess collector((scratch_.path() / "got.jsonl").string(), c.answers);
    ScopedEnv url("GHOST_COLLECTOR_URL", collector.url());
    auto queue = FilledQueue(1, 7);
    auto& sender = world().Service<engine::AnalyticsSender>();
    sender.Add("play", queue, kKey);
    // The 20 seconds are an upper limit that leaves room for timeouts and retries; the checks
    // below need the queue drained first.
    ASSERT_TRUE(sender.Drain(20.0)) << "still queued: " << queue->Pending(100).size();

    std::vector<std::string> received = collector.Received();
    EXPECT_THAT(received, ElementsAreArray(Seqs(1, 7)));
    int duplicates = 0;
    for (auto& batch : collector.Batches()) duplicates += batch["duplicates"].get<int>();
    EXPECT_EQ(duplicates, c.duplicates);
    EXPECT_EQ(queue->size(), 0u);
    EXPECT_EQ(queue->acknowledged(), 7u);
    ExpectKeyHidden(collector);
}

// The last argument turns each scenario's name into a test name, so names must be unique and free
// of spaces.
INSTANTIATE_TEST_SUITE_P(Collector, SenderScenarios,
                         ::testing::Values(Scenario{"AlwaysAccepting", "", 0},
                                           Scenario{"ServerErrors", "500,500", 0},
                                           Scenario{"TooManyRequests", "429", 0},
                                           Scenario{"ClosesMidAnswer", "close", 3},
                                           Scenario{"SlowerThanTheTimeout", "slow", 3},
                                           Scenario{"AnswerNamesAnotherBatch", "garbage", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnalyticsSenderTest, ACollectorThatIsDownAtFirstGetsEverythingOnceItIsUp) {
    int port;
    {
        // Learn a free port, then leave it closed.
        test::CollectorProcess probe((scratch_.path() / "probe.jsonl").string());
        // Only the number outlives this block; the probe's collector ends with it, so connections
        // to the port fail at first.
        port = probe.port();
    }
    ScopedEnv url("GHOST_COLLECTOR_URL", "http://127.0.0.1:" + std::to_string(port) + "/batches");
    auto queue = FilledQueue(1, 4);
    auto& sender = world().Service<engine::AnalyticsSender>();
    sender.Add("play", queue, kKey);
    EXPECT_FALSE(sender.Drain(0.5));
    // Failed sends must not remove anything: all 4 records are still waiting.
    EXPECT_EQ(queue->Pending(100).size(), 4u);
    // Reuses the probed port, because the address given to the sender stays the same.
    test::CollectorProcess collector((scratch_.path() / "got.jsonl").string(), "", port);
    queue->Append({{"seq", 5}, {"service", "play"}, {"event", "late"}});
    sender.Wake();
    ASSERT_TRUE(sender.Drain(20.0));
    EXPECT_THAT(collector.Received(), ElementsAreArray(Seqs(1, 5)));
    world().RunFrames(1);  // the worker's log lines reach the trace on the game's thread
    EXPECT_FALSE(LogMessages().empty());
    ExpectKeyHidden(collector);
}

TEST_F(AnalyticsSenderTest, RecordsTheCapDroppedAreCountedInTheNextBatchOnce) {
    test::CollectorProcess collector((scratch_.path() / "got.jsonl").string());
    ScopedEnv url("GHOST_COLLECTOR_URL", collector.url());
    const std::string line =
        engine::EventQueue::Json{{"seq", 10}, {"service", "play"}, {"event", "e10"}}.dump();
    // The cap is four times the longest record plus its newline: 41 characters and 1 make 42, so
    // 168 bytes. Ten records cannot fit, and the queue has to drop some.
    auto queue = std::make_shared<engine::EventQueue>(QueuePath(), 4 * (line.size() + 1));
    for (uint64_t s = 1; s <= 10; ++s)
        queue->Append({{"seq", s}, {"service", "play"}, {"event", "e" + std::to_string(s)}});
    // Read before sending, since a delivered report brings this count back to 0.
    const uint64_t dropped = queue->unreportedDrops();
    ASSERT_GT(dropped, 0u);
    auto& sender = world().Service<engine::AnalyticsSender>();
    sender.Add("play", queue, kKey);
    ASSERT_TRUE(sender.Drain(20.0));
    std::vector<std::string> received = collector.Received();
    // The oldest records go first: if 6 were dropped, 7 to 10 arrive.
    EXPECT_THAT(received, ElementsAreArray(Seqs(dropped + 1, 10)));
    uint64_t reported = 0;
    // Summed over the batches, so a count repeated in a second batch would fail the test.
    for (auto& batch : collector.Batches()) reported += batch["dropped"].get<uint64_t>();
    EXPECT_EQ(reported, dropped);
    EXPECT_EQ(queue->unreportedDrops(), 0u);
}

TEST_F(AnalyticsSenderTest, WithoutAUrlOrAKeyNothingIsSentAndRecordsStayQueued) {
    auto queue = FilledQueue(1, 2);
    auto& sender = world().Service<engine::AnalyticsSender>();
    sender.Add("play", queue, kKey);
    EXPECT_FALSE(sender.sending());
    ScopedEnv url("GHOST_COLLECTOR_URL", "http://127.0.0.1:9/batches");
    // A second sender, made now that the address is set, so that the empty key is the one thing it
    // lacks.
    engine::AnalyticsSender other(world());
    other.Add("play", queue, "");
    EXPECT_FALSE(other.sending());
    EXPECT_EQ(queue->Pending(10).size(), 2u);
}

TEST_F(AnalyticsSenderTest, APlainHttpCollectorElsewhereIsRefusedSoTheKeyNeverTravelsInTheClear) {
    ScopedEnv url("GHOST_COLLECTOR_URL", "http://collector.example/batches");
    auto& sender = world().Service<engine::AnalyticsSender>();
    EXPECT_EQ(sender.url(), "");
    EXPECT_THAT(LogMessages(), ::testing::Contains(::testing::HasSubstr("https://")));
}

}  // namespace
