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
    int width = 540;  // pixels of the pictures (and of every frame drawn for the frame log)
    int height = 960;
    std::string frameTimes;  // the frame log (app/frame_time_log.h); empty: none
    bool noVsync = false;    // in a window: draw as fast as it can

    void AddTo(CLI::App& cli);
    // The requests in time order. Throws std::invalid_argument when the files and times do not
    // pair up or a time is negative.
    std::vector<ScreenshotRequest> Requests() const;
};
