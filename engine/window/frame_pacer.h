#pragma once

// Real frame times for a windowed run: the seconds since the previous frame, clamped so that
// a stall (a dragged window, a breakpoint) does not become one huge step, and, when the
// display does not pace the frames itself, a wait until the next frame is due.

#include <chrono>

namespace engine::window {

class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit FramePacer(float targetFps = 60, float maxDelta = 0.1f, bool sleep = true);

    // Waits (when sleeping) and returns the frame time for the next frame.
    float Next();
    // The same from a given moment (for tests): no waiting.
    float NextAt(Clock::time_point now);

private:
    Clock::duration period_;
    float maxDelta_;
    bool sleep_;
    bool started_ = false;
    Clock::time_point last_;
};

}  // namespace engine::window
