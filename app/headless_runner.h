#pragma once

// Runs the game without a window at a fixed frame time, fed by scripted input or the built-in
// player, and writes a JSON-lines trace of what the player would see and what the game reports.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/input/input_script.h"

namespace engine {
class Application;
class FolderLock;
class World;
struct WorldConfig;
}  // namespace engine

struct HeadlessOptions {
    std::string dataRoot;
    std::string saveRoot;
    // The first scene; empty: "Loader" when the data has one, else "Game Scene".
    std::string scene;
    std::string tracePath;  // empty: no trace; "-": standard output
    uint64_t frames = 600;  // frames to run, or the most to run when `levels` is set
    float frameTime = 1.0f / 60.0f;
    uint32_t seed = 1;
    int screenWidth = 1080;
    int screenHeight = 1920;
    std::string inputPath;        // scripted input (see engine/input/input_script.h); empty: none
    bool autoplay = false;        // the built-in player (after the script's steps, with inputPath)
    std::string recordInputPath;  // the run's input written as an input script; empty: none
    bool human = false;           // the built-in player plays like a person (reaction, wobble)
    int levels = 0;               // stop a few seconds after this many level outcomes (0: no limit)
    double analyticsWait = 0;     // wall seconds to wait at the end for queued analytics to be sent
    // The process ends right after the run (std::_Exit): the world is left for the system to
    // take back rather than freed piece by piece (milliseconds for a world with every level
    // loaded). Files, the trace and the save folder's claim are closed as usual.
    bool leaveWorldToExit = false;

    // Front-end hooks: before the first scene loads, and after every frame (returning false
    // ends the run there). Exceptions they throw end the run as failures.
    std::function<void(engine::Application&)> beforeBoot;
    std::function<bool(engine::World&)> afterFrame;
};

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;    // the run itself failed (or the player got stuck)
inline constexpr int kExitBadSetup = 2;  // bad arguments, level data, save folder or script

// The longest run a command line or an input script may ask for: ten days of game time.
inline constexpr double kMaxRunSeconds = engine::kMaxScriptSeconds;

// The save folder of a run: made when missing, claimed for the whole run so that a second game
// on it is refused, and proven to take a save. Throws std::invalid_argument with one message.
std::unique_ptr<engine::FolderLock> ClaimSaveFolder(const std::string& root);

// The progress of the game in `world` is not on disk: a save failed and a last try failed too.
// Returns the message to give, or nothing when everything is saved.
std::optional<std::string> UnsavedProgress(engine::World& world);

// Registers every type the level data may name (game and engine services).
void RegisterRunnerTypes();

// The world a run of `options` plays in: its data and save folders, frame time and seed.
engine::WorldConfig MakeWorldConfig(const HeadlessOptions& options);

// Runs the game without a window; prints one message on standard error when it fails.
int RunHeadless(const HeadlessOptions& options);

// The level data read whole as a start-up does (every scene, asset and template, and the rules
// over several objects), without playing it: every fault found.
std::vector<std::string> CheckLevelData(const std::string& dataRoot);
// The same in a world about to play that data: what the check loads stays loaded for the game.
std::vector<std::string> CheckLevelData(engine::World& world);
// Prints each fault on standard error as bad level data; true when there was one.
bool ReportDataFaults(const std::vector<std::string>& faults);
// `--check-data DIR`: prints every fault of the folder; exit status 2 when there is one.
int RunDataCheck(const std::string& dataRoot);
