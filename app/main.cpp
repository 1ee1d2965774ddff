// The game's executable: a window by default, or headless with optional pictures.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/command_line.h"
#include "app/headless_runner.h"
#include "app/screenshot_options.h"
#include "app/window_front_end.h"

int main(int argc, char** argv) {
    CLI::App cli{"A one-finger ghost possession game."};
    GameCommandLine line(cli, GHOST_DATA_DIR);
    ScreenshotOptions screenshots;
    screenshots.AddTo(cli);
    HeadlessOptions options;
    std::vector<ScreenshotRequest> requests;
    if (const std::optional<int> stop = ParseCommandLine(cli, [&] {
            cli.parse(argc, argv);
            options = line.Finish();
            requests = screenshots.Requests();
            screenshots.FitTo(options.screenWidth, options.screenHeight);
        }))
        return *stop;
    if (auto folder = line.checkDataFolder()) return RunDataCheck(*folder);
    const bool headless = line.headless();
    if (!requests.empty() && !headless) {
        std::fprintf(stderr, "ghostgame: --screenshot needs --headless\n");
        return kExitBadSetup;
    }
    if (!options.recordInputPath.empty() && !headless) {
        std::fprintf(stderr, "ghostgame: --record-input needs --headless\n");
        return kExitBadSetup;
    }
    if (!headless)
        return RunWindowed(options,
                           {screenshots.frameTimes, line.lengthGiven() ? options.frames : 0,
                            !screenshots.noVsync});
    if (requests.empty() && screenshots.frameTimes.empty()) {
        // The run's files are closed when it returns; what is left is memory, which the
        // system takes back at once, so nothing is freed or torn down on the way out.
        options.leaveWorldToExit = true;
        const int status = RunHeadless(options);
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return RunHeadlessWithScreenshots(options, std::move(requests), screenshots.width,
                                      screenshots.height, screenshots.frameTimes);
}
