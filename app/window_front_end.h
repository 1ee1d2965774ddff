#pragma once

// The player's front end: the game in a window, or its pictures rendered off-screen.

#include <vector>

#include "app/headless_runner.h"
#include "app/screenshot_options.h"

// Plays in a 540x960 resizable window until Escape or closing. With no display (none named,
// or the window cannot be made) it says so in one line and runs headless instead, writing
// pictures of the run to the folder "ghostgame-screenshots". Exit status as RunHeadless.
int RunWindowed(const HeadlessOptions& options);

// Runs headless and renders off-screen (SDL's offscreen driver) at each request's time.
// The run is extended to reach the last request. Exit status as RunHeadless; 1 also when the
// off-screen context cannot be made or a picture cannot be written.
int RunHeadlessWithScreenshots(HeadlessOptions options, std::vector<ScreenshotRequest> requests,
                               int width, int height);
