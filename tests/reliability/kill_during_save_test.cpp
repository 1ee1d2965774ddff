// The game killed at random moments while it changes levels as fast as it can: after every kill
// the progress file holds a whole record the game wrote, the restarted game builds that level,
// and the analytics queues lost no earlier line.

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/reliability/kill_harness.h"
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

}  // namespace
