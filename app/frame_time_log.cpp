/*
 * Writes a table of frame durations: the constructor opens the file and sets the first mark, and
 * each EndFrame measures from the last mark, then sets the next.
 */
#include "app/frame_time_log.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "engine/renderer/gl_renderer.h"

FrameTimeLog::FrameTimeLog(const std::string& path) {
    file_ = std::fopen(path.c_str(), "w");
    if (!file_)
        throw std::runtime_error("cannot write the frame log " + path + ": " +
                                 std::strerror(errno));
    std::fputs("frame\tms\tdraw_calls\ttriangles\n", file_);
    Start();
}

FrameTimeLog::~FrameTimeLog() {
    if (file_) std::fclose(file_);
}

void FrameTimeLog::Start() {
    mark_ = std::chrono::steady_clock::now();
}

void FrameTimeLog::EndFrame(const engine::gfx::RenderStats& stats) {
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - mark_).count();
    // Numbering starts at 0.
    std::fprintf(file_, "%llu\t%.3f\t%d\t%d\n", static_cast<unsigned long long>(frames_++), ms,
                 stats.drawCalls, stats.triangles);
    // Flushed now and then rather than every frame, so the writing does not weigh on the frames.
    if (frames_ % 64 == 0) std::fflush(file_);
    // Read again instead of reusing `now`, so the time spent writing the line counts towards
    // neither frame.
    mark_ = std::chrono::steady_clock::now();
}
