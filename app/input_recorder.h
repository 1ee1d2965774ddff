#pragma once

// Writes the input a run applies as an input script (engine/input/input_script.h), so a run of
// the built-in player, or any run, can be played again by `--input` in either build. The finger
// and the keys are read from what the Input service applied each frame; hide and show are told
// by the runner. Each step's time is the start of the frame it was applied in, written as
// short as it can be while still naming that frame.

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/core/math.h"

namespace engine {
class Input;
}  // namespace engine

class InputRecorder {
public:
    // Opens (and truncates) `path`; throws std::invalid_argument when it cannot.
    InputRecorder(const std::string& path, float frameTime);
    ~InputRecorder();
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;

    // After frame number `frame` (the first is 1): the steps the Input service applied in it.
    void AfterFrame(const engine::Input& input, uint64_t frame);
    // The game was hidden (false) or shown (true) before frame `frame` ran.
    void Shown(bool shown, uint64_t frame);
    // Writes what is buffered; throws std::invalid_argument when the file took less.
    void Flush();

private:
    // The shortest decimal time that the script player applies in `frame`.
    const char* TimeOf(uint64_t frame);
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));

    std::string path_;
    std::FILE* file_ = nullptr;
    float frameTime_;
    bool down_ = false;
    engine::Vector2 last_;  // where the finger was last written down or moved to
    bool failed_ = false;
    char time_[40] = {};
};
