/*
 * Binds the picture and frame-log options to the struct's members, then checks and shapes what the
 * parse stored there. AddTo must run before the parse, and the struct must outlive it, since the
 * parser writes through references to the members. FitTo and Requests work on the parsed values:
 * FitTo fills in a size left at 0, and Requests pairs files with times by index.
 */
#include "app/screenshot_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <stdexcept>

void ScreenshotOptions::AddTo(CLI::App& cli) {
    // One value per occurrence, all kept: a vector option would otherwise also take the arguments
    // that follow it.
    cli.add_option("--screenshot", files, "write a PNG picture to FILE (repeatable, with --at)")
        ->type_size(1)
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    cli.add_option("--at", times, "seconds into the run for the matching --screenshot")
        ->type_size(1)
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    cli.add_option("--frame-times", frameTimes,
                   "render every frame and log its time, draw calls and triangles to FILE "
                   "(headless: at the picture size)");
    cli.add_flag("--no-vsync", noVsync, "in a window, do not wait for the display's refresh");
    // The range refuses an explicit 0, so in FitTo a 0 still means not given.
    cli.add_option("--screenshot-width", width,
                   "picture width in pixels: the screen (--screen) scaled (default: its width)")
        ->check(CLI::Range(16, 8192));
    cli.add_option("--screenshot-height", height,
                   "picture height in pixels: the screen (--screen) scaled (default: its height)")
        ->check(CLI::Range(16, 8192));
}

void ScreenshotOptions::FitTo(int screenWidth, int screenHeight) {
    const double shape = static_cast<double>(screenWidth) / screenHeight;
    if (width == 0 && height == 0) {
        width = screenWidth;
        height = screenHeight;
    } else if (height == 0) {
        height = std::max(1, static_cast<int>(std::lround(width / shape)));
    } else if (width == 0) {
        width = std::max(1, static_cast<int>(std::lround(height * shape)));
    } else if (std::abs(width - height * shape) > 1.0) {
        throw std::invalid_argument(
            "--screenshot-width " + std::to_string(width) + " and --screenshot-height " +
            std::to_string(height) + " are not the shape of the screen " +
            std::to_string(screenWidth) + "x" + std::to_string(screenHeight) +
            " (--screen): give one of them, or a --screen of that shape");
    }
}

std::vector<ScreenshotRequest> ScreenshotOptions::Requests() const {
    if (files.size() != times.size())
        throw std::invalid_argument("each --screenshot needs one --at (got " +
                                    std::to_string(files.size()) + " files and " +
                                    std::to_string(times.size()) + " times)");
    std::vector<ScreenshotRequest> out;
    for (size_t i = 0; i < files.size(); ++i) {
        // NaN fails the >= test; infinity passes it and is stopped by isfinite.
        if (!(times[i] >= 0) || !std::isfinite(times[i]))
            throw std::invalid_argument("--at must be a time of 0 seconds or more");
        if (files[i].empty()) throw std::invalid_argument("--screenshot needs a file name");
        out.push_back({files[i], times[i]});
    }
    // Stable, so pictures asked for at the same time keep their command-line order.
    std::stable_sort(
        out.begin(), out.end(),
        [](const ScreenshotRequest& a, const ScreenshotRequest& b) { return a.at < b.at; });
    return out;
}
