// The game's executable: a window by default, or headless with optional pictures.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "app/headless_runner.h"
#include "app/screenshot_options.h"
#include "app/window_front_end.h"

namespace {
std::string DefaultSaveRoot() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/ghostgame";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/ghostgame";
    return "ghostgame-save";
}
}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"A one-finger ghost possession game."};
    HeadlessOptions options;
    options.dataRoot = GHOST_DATA_DIR;
    options.saveRoot = DefaultSaveRoot();
    bool headless = false;
    cli.add_flag("--headless", headless, "run without a window, at a fixed frame time");
    cli.add_option("--data", options.dataRoot, "level data folder")->capture_default_str();
    cli.add_option("--save", options.saveRoot, "folder for progress and preferences")
        ->capture_default_str();
    cli.add_option("--scene", options.scene, "first scene")->capture_default_str();
    cli.add_option("--frames", options.frames, "frames to run headless")->capture_default_str();
    cli.add_option("--frame-time", options.frameTime, "seconds per headless frame")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    cli.add_option("--seed", options.seed, "random seed (0: from the clock)")
        ->capture_default_str();
    cli.add_option("--trace", options.tracePath, "write a JSON-lines trace to this file");
    ScreenshotOptions screenshots;
    screenshots.AddTo(cli);
    CLI11_PARSE(cli, argc, argv);
    std::vector<ScreenshotRequest> requests;
    try {
        requests = screenshots.Requests();
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    if (!requests.empty() && !headless) {
        std::fprintf(stderr, "--screenshot needs --headless\n");
        return 1;
    }
    if (!headless) return RunWindowed(options);
    if (requests.empty()) return RunHeadless(options);
    return RunHeadlessWithScreenshots(options, std::move(requests), screenshots.width,
                                      screenshots.height);
}
