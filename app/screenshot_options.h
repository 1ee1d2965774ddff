#pragma once

// The repeatable `--screenshot FILE --at T` options: the n-th file is taken at the n-th time
// (seconds since the run started).

#include <string>
#include <vector>

namespace CLI {
class App;
}

struct ScreenshotRequest {
    std::string path;
    double at = 0;
};

struct ScreenshotOptions {
    std::vector<std::string> files;
    std::vector<double> times;
    // Pixels of the pictures (and of every frame drawn for the frame log); 0: the screen's.
    int width = 0;
    int height = 0;
    std::string frameTimes;  // the frame log (app/frame_time_log.h); empty: none
    bool noVsync = false;    // in a window: draw as fast as it can

    void AddTo(CLI::App& cli);
    // The requests in time order. Throws std::invalid_argument when the files and times do not
    // pair up or a time is negative.
    std::vector<ScreenshotRequest> Requests() const;
    // The picture size for a screen of `screenWidth` x `screenHeight`: the screen's own size,
    // or the screen scaled to the size asked for (one side alone keeps the screen's shape).
    // Throws std::invalid_argument for a size of another shape, which would stretch the labels.
    void FitTo(int screenWidth, int screenHeight);
};
