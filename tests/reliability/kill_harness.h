#pragma once

// Kills the headless game with SIGKILL at random moments while a script advances levels as fast
// as it can, restarts it on the same save folder, and checks after every kill what a player
// would find: "level.dat" holds a whole record the game wrote, the restarted game builds the
// level that record names, and the analytics queues kept every earlier line.
//
// The game's trace goes to standard output on a pseudo-terminal, where it is line buffered, so
// every record line the game finished before the kill reaches the harness.

#include <cstdint>
#include <string>
#include <vector>

namespace reliability {

struct KillOptions {
    std::string gamePath;  // the executable
    std::string dataRoot;  // level data
    std::string workDir;   // made when missing; holds the save folder, script and logs
    int rounds = 50;
    uint64_t seed = 1;  // kill moments, and the game's --seed (plus the round)
    // Game seconds of the whole run that sets the range of the kill moments; the script
    // presses W and U together every few frames.
    double secondsPerRun = 2.0;
    // A run that neither ends nor is killed by then is a failure (hung game).
    double runTimeoutSeconds = 120.0;
    // When set, the game sends its queues to this collector (the caller sets the keys in the
    // environment): sent records leave the queue files, and a last whole run must get every
    // record to `receivedFile` (the collector's log), once.
    std::string collectorUrl;
    std::string receivedFile;
};

struct KillReport {
    int rounds = 0;
    int killed = 0;          // runs killed (the rest ended by themselves first)
    int losses = 0;          // rounds with any fault below
    int inSaves = 0;         // kills that left a record written but not yet traced
    int outOfStep = 0;       // of those: a record between the writes of one level change
    int tornQueueLines = 0;  // kills that left a torn last line in an analytics queue
    int highestLevel = 0;
    double calibrationSeconds = 0;    // wall time of one whole run
    int received = 0;                 // records the collector kept (with a collector)
    std::vector<std::string> faults;  // "round N: what"
};

// Throws std::runtime_error when the harness itself cannot work (spawn, pty, files).
KillReport RunKillRounds(const KillOptions& options);

// Two games started together on one save folder, `options.rounds` times (no kills, no
// collector): one plays and the other is refused (exit status 2, "in use"), or both play one
// after the other; "level.dat" is always a whole record and the queues number their lines one
// after another with no number twice.
struct PairReport {
    int rounds = 0;
    int refused = 0;  // games turned away because the other held the folder
    int losses = 0;   // rounds with any fault
    std::vector<std::string> faults;
};
PairReport RunTwoGameRounds(const KillOptions& options);

}  // namespace reliability
