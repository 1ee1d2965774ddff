// The game killed at random moments while it changes levels as fast as it can: after every kill
// the progress file holds a whole record the game wrote, the restarted game builds that level,
// and the analytics queues lost no earlier line.

#include <gtest/gtest.h>

#include <cstdio>

#include <cstdlib>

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

}  // namespace
