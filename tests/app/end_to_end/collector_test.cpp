// The real game, played by the built-in player, sends its analytics to a collector on the
// loopback: every queued event arrives once and in order, and the keys stay out of sight.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/command_line.h"
#include "tests/support/collector_process.h"
#include "tests/support/test_world.h"

namespace {

namespace fs = std::filesystem;

// Each value is a distinctive phrase, so a plain substring search over all output shows whether a
// key leaked.
const std::vector<std::pair<const char*, const char*>> kKeys = {
    {"GHOST_GAME_KEY", "game-key-in-the-clear"},
    {"GHOST_SECRET_KEY", "secret-key-in-the-clear"},
    {"GHOST_ATTRIBUTION_TOKEN", "attribution-token-in-the-clear"},
    {"GHOST_SOCIAL_CLIENT_TOKEN", "social-token-in-the-clear"}};

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class CollectorEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto& [name, value] : kKeys) ::setenv(name, value, 1);
    }
    // Environment variables belong to the whole process, so without this later tests in the same
    // binary would inherit the keys and the collector's URL.
    void TearDown() override {
        for (auto& [name, value] : kKeys) ::unsetenv(name);
        ::unsetenv("GHOST_COLLECTOR_URL");
    }
    // Runs two autoplayed levels inside this process and returns the exit status. Every call uses
    // the same save_ folder, so a second call starts from what the first one stored, while err_
    // gathers the standard error of all calls.
    int Play(const test::CollectorProcess& collector, const std::string& tracePath) {
        ::setenv("GHOST_COLLECTOR_URL", collector.url().c_str(), 1);
        testing::internal::CaptureStderr();
        int status =
            RunHeadlessCommandLine({"--headless", "--autoplay", "--levels", "2", "--save-dir",
                                    save_.str(), "--trace", tracePath, "--analytics-wait", "20"},
                                   GHOST_DATA_DIR);
        err_ += testing::internal::GetCapturedStderr();
        return status;
    }
    // "service:seq" of every event the game queued, in order, from its trace.
    static std::vector<std::string> Queued(const std::string& tracePath) {
        std::vector<std::string> out;
        std::ifstream in(tracePath);
        for (std::string line; std::getline(in, line);) {
            auto r = nlohmann::json::parse(line);
            // A record with no "queued" field counts as queued; only an explicit false drops it.
            if (r.value("kind", "") == "analytics" && r.contains("seq") && r.value("queued", true))
                out.push_back(r["service"].get<std::string>() + ":" +
                              std::to_string(r["seq"].get<uint64_t>()));
        }
        return out;
    }
    // Filters without reordering. The colon is part of the prefix, so "play" matches "play:3" but
    // not "player:3".
    static std::vector<std::string> OfService(const std::vector<std::string>& all,
                                              const std::string& service) {
        std::vector<std::string> out;
        for (auto& s : all)
            if (s.rfind(service + ":", 0) == 0) out.push_back(s);
        return out;
    }

    test::TempDir save_;
    test::TempDir scratch_;
    std::string err_;
};

TEST_F(CollectorEndToEnd, TwoLevelsOfPlayArriveOnceInOrderWithTheKeysHidden) {
    test::CollectorProcess collector((scratch_.path() / "got.jsonl").string(), "500,close");
    std::string trace = (scratch_.path() / "trace.jsonl").string();
    ASSERT_EQ(Play(collector, trace), 0) << err_;

    std::vector<std::string> queued = Queued(trace);
    std::vector<std::string> received = collector.Received();
    // Without this check, a run that queued and sent nothing would pass the comparisons below.
    ASSERT_FALSE(queued.empty());
    // Order is compared within each service, so the services may interleave differently on arrival
    // than in the trace. The total below then catches events from a service outside these three.
    for (const char* service : {"play", "attribution", "social"})
        EXPECT_EQ(OfService(received, service), OfService(queued, service)) << service;
    EXPECT_EQ(received.size(), queued.size());

    // Gathers every place a key could surface: the trace, standard error, each file in the save
    // folder and the batches the collector got.
    std::string everything = Slurp(trace) + err_;
    for (auto& entry : fs::recursive_directory_iterator(save_.path()))
        if (entry.is_regular_file()) everything += Slurp(entry.path());
    for (auto& batch : collector.Batches()) everything += batch.dump();
    for (auto& [name, value] : kKeys) EXPECT_EQ(everything.find(value), std::string::npos) << name;

    // A second run goes on numbering where the first stopped, and sends only its own events.
    std::string second = (scratch_.path() / "trace2.jsonl").string();
    // The second run writes its own trace file but talks to the same collector, whose list still
    // holds the first run's events. With 30 events queued first and 25 after, the total must be
    // 55; resending old ones would exceed it.
    ASSERT_EQ(Play(collector, second), 0) << err_;
    EXPECT_EQ(collector.Received().size(), queued.size() + Queued(second).size());
}

}  // namespace
