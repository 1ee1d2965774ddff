// The game killed at random moments while it changes levels as fast as it can: after every kill
// the progress file holds a whole record the game wrote, the restarted game builds that level,
// and the analytics queues lost no earlier line.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/reliability/game_process.h"
#include "tests/reliability/kill_harness.h"
#include "tests/support/collector_process.h"
#include "tests/support/test_world.h"

namespace {

TEST(KillDuringSave, FiftyKillsLoseNothing) {
    test::TempDir work;
    reliability::KillOptions options;
    options.gamePath = GHOSTGAME_PATH;
    options.dataRoot = GHOST_DATA_DIR;
    options.workDir = work.str();
    options.rounds = 50;
    options.seed = 12;
    options.secondsPerRun = 0.8;
    const reliability::KillReport report = reliability::RunKillRounds(options);

    std::printf(
        "rounds %d, killed %d, losses %d, kills inside saves %d (out of step %d), torn "
        "queue lines %d, level %d reached, a whole run %.2f s\n",
        report.rounds, report.killed, report.losses, report.inSaves, report.outOfStep,
        report.tornQueueLines, report.highestLevel, report.calibrationSeconds);
    for (const std::string& fault : report.faults) ADD_FAILURE() << fault;
    EXPECT_EQ(report.rounds, 50);
    EXPECT_EQ(report.losses, 0);
    // A level change is written in one piece, so no kill finds its index and number apart.
    EXPECT_EQ(report.outOfStep, 0);
    // Most runs are cut short, and the levels keep advancing across the restarts.
    EXPECT_GT(report.killed, 40);
    EXPECT_GT(report.highestLevel, 10);
}

// The same with a collector on the loopback that first fails a few batches: kills during sends
// lose no record, and the collector ends up with each one once.
TEST(KillDuringSave, KillsWhileSendingLoseNothing) {
    test::TempDir work;
    test::CollectorProcess collector(work.str() + "/received.jsonl", "500,close,429,close");
    const std::vector<std::pair<const char*, std::string>> env = {
        {"GHOST_COLLECTOR_URL", collector.url()},
        {"GHOST_GAME_KEY", "kill-test-game-key"},
        {"GHOST_SECRET_KEY", "kill-test-secret"},
        {"GHOST_ATTRIBUTION_TOKEN", "kill-test-token"},
        {"GHOST_SOCIAL_CLIENT_TOKEN", "kill-test-social"}};
    for (auto& [name, value] : env) ::setenv(name, value.c_str(), 1);
    reliability::KillOptions options;
    options.gamePath = GHOSTGAME_PATH;
    options.dataRoot = GHOST_DATA_DIR;
    options.workDir = work.str() + "/run";
    options.rounds = 20;
    options.seed = 5;
    options.secondsPerRun = 0.8;
    options.collectorUrl = collector.url();
    options.receivedFile = work.str() + "/received.jsonl";
    const reliability::KillReport report = reliability::RunKillRounds(options);
    for (auto& [name, value] : env) ::unsetenv(name);

    std::printf("rounds %d, killed %d, losses %d, records received %d\n", report.rounds,
                report.killed, report.losses, report.received);
    for (const std::string& fault : report.faults) ADD_FAILURE() << fault;
    EXPECT_EQ(report.losses, 0);
    EXPECT_GT(report.killed, 15);
    EXPECT_GT(report.received, 20);
}

// Two games on one folder read back an empty or mixed "level.dat" and numbered queue lines
// twice: the second game is now refused while the first holds the folder.
TEST(TwoGamesOnOneFolder, NeverCorruptIt) {
    test::TempDir work;
    reliability::KillOptions options;
    options.gamePath = GHOSTGAME_PATH;
    options.dataRoot = GHOST_DATA_DIR;
    options.workDir = work.str();
    options.rounds = 6;
    options.seed = 3;
    options.secondsPerRun = 1.0;
    const reliability::PairReport report = reliability::RunTwoGameRounds(options);
    std::printf("rounds %d, refused %d, losses %d\n", report.rounds, report.refused, report.losses);
    for (const std::string& fault : report.faults) ADD_FAILURE() << fault;
    EXPECT_EQ(report.rounds, 6);
    EXPECT_EQ(report.losses, 0);
    EXPECT_GT(report.refused, 0);
}

// SIGTERM and SIGINT ended the run where it stood, without its `end` record. The frame under
// way finishes, the trace ends with `end`, and the status is that of the signal's convention.
TEST(StopSignal, EndsTheRunWithItsEndRecordAndTheSignalsStatus) {
    struct Case {
        int signal;
        int status;
        const char* name;
    };
    for (const Case& c : {Case{SIGTERM, 143, "SIGTERM"}, Case{SIGINT, 130, "SIGINT"}}) {
        SCOPED_TRACE(c.name);
        test::TempDir work;
        // The trace goes to a file: a terminal may drop what a process wrote just before it
        // ended.
        const std::string tracePath = work.str() + "/trace.jsonl";
        reliability::GameProcess game(
            GHOSTGAME_PATH,
            {"--headless", "--data", GHOST_DATA_DIR, "--save-dir", work.str() + "/save",
             "--seconds", "86400", "--autoplay", "--trace", tracePath},
            work.str() + "/err.txt");
        auto traceText = [&] {
            std::ifstream in(tracePath);
            return std::string((std::istreambuf_iterator<char>(in)), {});
        };
        std::string out;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (traceText().find("\"frame\":60,") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline && game.Poll(20, out)) {
        }
        ASSERT_TRUE(game.running()) << out.substr(0, 2000);
        game.Signal(c.signal);
        while (game.Poll(50, out) && std::chrono::steady_clock::now() < deadline) {
        }
        ASSERT_FALSE(game.running()) << "still running after " << c.name;
        EXPECT_TRUE(game.exited()) << "ended by the signal itself";
        EXPECT_EQ(game.status(), c.status);
        std::vector<std::string> lines;
        std::istringstream in(traceText());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        ASSERT_FALSE(lines.empty());
        const auto end = nlohmann::json::parse(lines.back(), nullptr, false);
        EXPECT_EQ(end.value("kind", ""), "end") << lines.back();
        EXPECT_EQ(end.value("signal", ""), c.name) << lines.back();
        std::ifstream err(work.str() + "/err.txt");
        const std::string message((std::istreambuf_iterator<char>(err)), {});
        EXPECT_NE(message.find(std::string("stopped by ") + c.name), std::string::npos) << message;
    }
}

}  // namespace
