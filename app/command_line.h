#pragma once

// The game's command line: where the data and the save live, how long and how fast to run,
// what drives the input, and where the trace goes. Parsed with CLI11; `--help` lists it all.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/headless_runner.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

class GameCommandLine {
public:
    // Adds the game's options to `cli`; `defaultDataRoot` is the data shipped with the build.
    GameCommandLine(CLI::App& cli, std::string defaultDataRoot);

    // After `cli` has parsed: checks the values that depend on each other and returns the run's
    // options. Throws std::invalid_argument with one clear message.
    HeadlessOptions Finish() const;
    bool headless() const { return headless_; }
    // `--check-data [DIR]`: the folder to check (the run's data folder when no DIR is given).
    std::optional<std::string> checkDataFolder() const;
    // Whether --frames or --seconds was given (a window then stops after them).
    bool lengthGiven() const { return frames_ > 0 || seconds_ > 0; }

    // The per-user data folder of the platform.
    static std::string DefaultSaveRoot();

private:
    HeadlessOptions options_;
    bool headless_ = false;
    std::string checkData_;
    CLI::Option* checkDataOption_ = nullptr;
    double seconds_ = 0;
    uint64_t frames_ = 0;
    double fps_ = 60;
    std::string screen_ = "1080x1920";
    CLI::App& cli_;
};

// Lets the built-in player drive the run's pointer.
void UseBuiltInPlayer(HeadlessOptions& options);

// Parses `args` (without the program name) as a headless run and runs it. Prints the help or
// one message on standard error; returns the exit status (2 for bad arguments).
int RunHeadlessCommandLine(const std::vector<std::string>& args,
                           const std::string& defaultDataRoot);

// Runs `parse` (parsing `cli` and reading what it found) and answers for what can go wrong the
// way the executable does: the help on standard output, or one message on standard error.
// Returns the exit status to end with, or nothing when the run goes on.
std::optional<int> ParseCommandLine(CLI::App& cli, const std::function<void()>& parse);
