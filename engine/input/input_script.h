#pragma once

// Scripted input for headless runs, one step a line:
//   0.5 down 540 400     finger pressed at screen pixel (540, 400)
//   0.6 move 600 400     finger dragged there
//   2.0 up               finger lifted where it is
//   3.0 key U            a key pressed
//   4.0 hide             the social service's screens hide the game
//   6.0 show             and show it again
// Times are seconds since the start of the run at the fixed frame rate; that clock keeps going
// while the game is hidden (the game clock stops then). Screen pixels count from the bottom-left
// corner. Blank lines and lines starting with '#' are skipped.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace engine {

class World;

// The longest run a command line or an input script may ask for: ten days of game time.
inline constexpr double kMaxScriptSeconds = 864000;

struct InputStep {
    enum class Kind { Down, Move, Up, Key, Hide, Show };
    double time = 0;
    Kind kind = Kind::Down;
    Vector2 position;  // Down, Move
    std::string key;   // Key
    int line = 0;      // in the source, for messages
};

// Throws std::invalid_argument "<source>:<line>: <what is wrong>" for any fault: an unknown
// step, a missing or extra word, a number that is not finite, a time that goes back, a press
// while the finger is down, a move or release while it is up, hide while hidden, show while
// shown, a key name that is not letters and digits.
std::vector<InputStep> ParseInputSteps(std::string_view text, std::string_view sourceName);
// Reads and parses a file named on the command line.
std::vector<InputStep> ReadInputStepsFile(const std::string& path);

// Feeds steps to a world frame by frame: before each frame, every step whose time has come is
// handed to the Input service (pointer and keys) or, for hide and show, to `onShown` with
// false and true (the front end passes them to the service that hides the game).
class InputScriptPlayer {
public:
    using ShownCallback = std::function<void(World& world, bool shown)>;

    // `frameTime` is the run's fixed frame time; a step at time T applies in the first frame
    // that starts at or after T.
    InputScriptPlayer(std::vector<InputStep> steps, float frameTime, ShownCallback onShown = {});

    // Call before running frame number `frame` (the first frame is 1).
    void BeforeFrame(World& world, uint64_t frame);
    bool finished() const { return next_ >= steps_.size(); }

    // The frame in which a step at `time` applies.
    static uint64_t FrameOf(double time, float frameTime);

private:
    std::vector<InputStep> steps_;
    float frameTime_;
    ShownCallback onShown_;
    size_t next_ = 0;
    Vector2 pointer_;
};

}  // namespace engine
