// killtest [rounds] [seed]: the kill-during-save harness for any number of rounds, then rounds
// of two games started together on one folder; prints the figures and every fault, and exits 1
// when a round lost anything.

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "tests/reliability/kill_harness.h"

int main(int argc, char** argv) {
    reliability::KillOptions options;
    options.gamePath = GHOSTGAME_PATH;
    options.dataRoot = GHOST_DATA_DIR;
    options.rounds = argc > 1 ? std::atoi(argv[1]) : 500;
    options.seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    if (options.rounds < 1) {
        std::fprintf(stderr, "usage: killtest [rounds] [seed]\n");
        return 2;
    }
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("ghost-killtest-" + std::to_string(::getpid()));
    options.workDir = work.string();
    try {
        const reliability::KillReport r = reliability::RunKillRounds(options);
        for (const std::string& fault : r.faults) std::printf("FAULT %s\n", fault.c_str());
        std::printf(
            "rounds: %d\nkilled: %d\nlosses: %d\nkills inside saves: %d (out of step: "
            "%d)\ntorn queue lines: %d\nhighest level: %d\nwhole run: %.3f s\n",
            r.rounds, r.killed, r.losses, r.inSaves, r.outOfStep, r.tornQueueLines, r.highestLevel,
            r.calibrationSeconds);
        // Then two games at once on one folder, a tenth as many rounds.
        reliability::KillOptions pairs = options;
        pairs.rounds = std::max(5, options.rounds / 10);
        pairs.secondsPerRun = 1.0;
        const reliability::PairReport p = reliability::RunTwoGameRounds(pairs);
        for (const std::string& fault : p.faults) std::printf("FAULT %s\n", fault.c_str());
        std::printf("two-game rounds: %d\nsecond game refused: %d\ntwo-game losses: %d\n", p.rounds,
                    p.refused, p.losses);
        std::filesystem::remove_all(work);
        return r.losses == 0 && p.losses == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "killtest: %s\n", e.what());
        return 2;
    }
}
