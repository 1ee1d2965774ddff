#pragma once

// The game's executable as a child process: started with an argument array (no shell), its
// standard output on a pseudo-terminal, where the game's stdio is line buffered, so every line
// it finished is readable at once (and survives a SIGKILL); standard error goes to a file.

#include <sys/types.h>

#include <string>
#include <vector>

namespace reliability {

class GameProcess {
public:
    // Throws std::runtime_error when the pseudo-terminal or the process cannot be made.
    GameProcess(const std::string& game, const std::vector<std::string>& args,
                const std::string& errFile);
    ~GameProcess();  // kills the game when it still runs
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // Appends what the game wrote to `out`, waiting up to `waitMs` for it. Returns false once
    // the game has ended and everything it wrote was read.
    bool Poll(int waitMs, std::string& out);
    void Kill();              // SIGKILL, then waits for it; the rest of its output stays readable
    void Signal(int signal);  // sends `signal` and does not wait

    pid_t pid() const { return pid_; }
    bool running() const { return running_; }
    // Exit status, or 128 + signal; -1 while running.
    int status() const { return status_; }
    // The game ended by calling exit (rather than being ended by a signal).
    bool exited() const { return exited_; }

private:
    void Drain(std::string& out);
    void Reap(bool block);

    int master_ = -1;
    pid_t pid_ = 0;
    bool running_ = false;
    int status_ = -1;
    bool exited_ = false;
};

// What a game run to its end left: its status (as GameProcess::status()) and what it wrote.
struct FinishedRun {
    int status = -1;
    std::string out, err;
};

// Runs `game` with `args` until it ends, its standard error through `errFile`.
FinishedRun RunToEnd(const std::string& game, const std::vector<std::string>& args,
                     const std::string& errFile);

}  // namespace reliability
