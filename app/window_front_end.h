#pragma once

// The player's front end: the game in a window, or its pictures rendered off-screen.

#include <cstdint>
#include <string>
#include <vector>

#include "app/headless_runner.h"
#include "app/screenshot_options.h"

struct WindowRunOptions {
    std::string frameTimesPath;  // empty: no frame log
    uint64_t maxFrames = 0;      // stop after this many frames (0: play until closed)
    bool vsync = true;
};

// Plays in a 540x960 resizable window until Escape or closing. With no display (none named,
// or the window cannot be made) it says so in one line and runs headless instead, writing
// pictures of the run to the folder "ghostgame-screenshots". Exit status as RunHeadless.
// With a frame log it also prints one line on standard output when the first frame is shown.
int RunWindowed(const HeadlessOptions& options, const WindowRunOptions& run = {});

// Runs headless and renders off-screen (SDL's offscreen driver) at each request's time, and
// every frame when `frameTimesPath` names a frame log (app/frame_time_log.h). The run is
// extended to reach the last request. Exit status as RunHeadless; 1 also when the off-screen
// context cannot be made or a picture or the log cannot be written.
int RunHeadlessWithScreenshots(HeadlessOptions options, std::vector<ScreenshotRequest> requests,
                               int width, int height, const std::string& frameTimesPath);
