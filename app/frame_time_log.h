#pragma once

// The `--frame-times FILE` log: one line for each rendered frame with its wall time (simulation,
// drawing and the wait for the GL to finish), its draw calls and its triangles, tab-separated
// under a header line. Written as it goes, so a run cut short keeps what it measured.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace engine::gfx {
struct RenderStats;
}

class FrameTimeLog {
public:
    // Opens `path` for writing. Throws std::runtime_error naming the file when it cannot.
    explicit FrameTimeLog(const std::string& path);
    ~FrameTimeLog();
    FrameTimeLog(const FrameTimeLog&) = delete;
    FrameTimeLog& operator=(const FrameTimeLog&) = delete;

    // Marks where the next frame begins.
    void Start();
    // Ends a frame begun at the last mark and marks the next one's start.
    void EndFrame(const engine::gfx::RenderStats& stats);
    uint64_t frames() const { return frames_; }

private:
    std::FILE* file_ = nullptr;
    std::chrono::steady_clock::time_point mark_;
    uint64_t frames_ = 0;
};
