// The game's executable. Until the window front end exists it runs headless.

#include <CLI/CLI.hpp>
#include <cstdlib>

#include "app/headless_runner.h"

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
    cli.add_flag("--headless", headless, "run without a window (the only mode for now)");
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
    CLI11_PARSE(cli, argc, argv);
    return RunHeadless(options);
}
