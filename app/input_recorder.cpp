/*
 * Turns each frame's input events into timed text lines that can be played back as a script. Every
 * line goes through Line, stamped by TimeOf with a time that the script player maps back to the
 * same frame. The pressed state and last written position carry over between frames, so AfterFrame
 * has to see the frames in order. Write errors are only remembered along the way, and Flush is
 * what raises them.
 */
#include "app/input_recorder.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "engine/input/input.h"
#include "engine/input/input_script.h"

namespace {

// Pixels as the shortest text that reads back as the same float.
struct PixelText {
    char text[48];
    explicit PixelText(float value) {
        // Tries fewer decimals first: 540.25 fails as "540" and "540.2", then reads back equal as
        // "540.25".
        for (int decimals = 0; decimals <= 9; ++decimals) {
            std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
            if (std::strtof(text, nullptr) == value) return;
        }
        // Reached by values such as 1e-12 that nine decimals cannot hold; nine significant digits
        // bring back any finite float.
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    }
};

bool ScriptableKey(const std::string& key) {
    if (key.empty()) return false;
    // The cast matters because isalnum is undefined for negative char values.
    for (char c : key)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

InputRecorder::InputRecorder(const std::string& path, float frameTime)
    : path_(path), frameTime_(frameTime) {
    file_ = std::fopen(path.c_str(), "w");
    if (!file_)
        throw std::invalid_argument("cannot open the input recording '" + path +
                                    "' for writing: " + std::strerror(errno));
    Line("# input recorded at %g frames a second; play it with --input\n", 1.0 / frameTime);
}

InputRecorder::~InputRecorder() {
    if (file_) std::fclose(file_);
}

// Frames count from 1, so frame 0 would wrap around. The result lives in time_ and is overwritten
// by the next call, so use it before asking again.
const char* InputRecorder::TimeOf(uint64_t frame) {
    const double start = static_cast<double>(frame - 1) * frameTime_;
    for (int decimals = 0; decimals <= 12; ++decimals) {
        // For frame 5 at 1/60 s the start is 0.0667, so two decimals offer 0.07, then 0.06; the
        // first that FrameOf maps to 5 wins.
        const double scale = std::pow(10.0, decimals);
        // Rounded, then cut down: a frame starts a whole frame before the next one does.
        for (double candidate :
             {std::round(start * scale) / scale, std::floor(start * scale) / scale}) {
            std::snprintf(time_, sizeof time_, "%.*f", decimals, candidate);
            if (engine::InputScriptPlayer::FrameOf(std::strtod(time_, nullptr), frameTime_) ==
                frame)
                return time_;
        }
    }
    // Seventeen significant digits reproduce the double exactly.
    std::snprintf(time_, sizeof time_, "%.17g", start);
    return time_;
}

void InputRecorder::Line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The failure is kept, not thrown, so a frame's remaining events are still processed.
    if (std::vfprintf(file_, format, args) < 0) failed_ = true;
    va_end(args);
}

void InputRecorder::AfterFrame(const engine::Input& input, uint64_t frame) {
    using Kind = engine::InputEvent::Kind;
    for (const engine::InputEvent& e : input.eventsThisFrame()) {
        const PixelText x(e.position.x), y(e.position.y);
        switch (e.kind) {
            case Kind::Press:
                Line("%s down %s %s\n", TimeOf(frame), x.text, y.text);
                down_ = true;
                last_ = e.position;
                break;
            case Kind::Drag:
                // The pointer moved while no finger was on the screen: nothing a script can
                // play, and nothing the game acts on.
                if (!down_) break;
                Line("%s move %s %s\n", TimeOf(frame), x.text, y.text);
                last_ = e.position;
                break;
            case Kind::Release:
                // A script lifts the finger where it last was: a release elsewhere moves first.
                if (e.position.x != last_.x || e.position.y != last_.y)
                    Line("%s move %s %s\n", TimeOf(frame), x.text, y.text);
                Line("%s up\n", TimeOf(frame));
                down_ = false;
                break;
            case Kind::Key:
                // An unfit key becomes a '#' line, so the omission stays visible in the recording.
                if (ScriptableKey(e.key))
                    Line("%s key %s\n", TimeOf(frame), e.key.c_str());
                else
                    Line("# %s key '%s' left out: a script names keys in letters and digits\n",
                         TimeOf(frame), e.key.c_str());
                break;
        }
    }
}

void InputRecorder::Shown(bool shown, uint64_t frame) {
    Line("%s %s\n", TimeOf(frame), shown ? "show" : "hide");
}

void InputRecorder::Flush() {
    // Buffered text may fail only when pushed out, hence the flush before testing failed_. The
    // flag is never cleared, so later calls throw too.
    if (std::fflush(file_) != 0 || std::ferror(file_)) failed_ = true;
    if (failed_)
        throw std::invalid_argument("cannot write the input recording '" + path_ +
                                    "': " + std::strerror(errno));
}
