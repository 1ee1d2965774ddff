/*
 * Measures the time between frames and, if asked, sleeps to hold a target rate.
 */
#include "engine/window/frame_pacer.h"

#include <algorithm>
#include <thread>

namespace engine::window {

FramePacer::FramePacer(float targetFps, float maxDelta, bool sleep)
    : period_(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(1.0 / std::max(1.0f, targetFps)))),
      maxDelta_(maxDelta),
      sleep_(sleep) {}

float FramePacer::Next() {
    // Counted from the last frame's actual time, so a late frame is not followed by a rush to
    // catch up.
    if (sleep_ && started_) std::this_thread::sleep_until(last_ + period_);
    return NextAt(Clock::now());
}

float FramePacer::NextAt(Clock::time_point now) {
    if (!started_) {
        started_ = true;
        last_ = now;
        // No earlier frame exists to measure from, so one target period is returned.
        return std::chrono::duration<float>(period_).count();
    }
    const float dt = std::chrono::duration<float>(now - last_).count();
    last_ = now;
    return std::clamp(dt, 0.0f, maxDelta_);
}

}  // namespace engine::window
