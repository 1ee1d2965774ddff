/*
 * Turns the program's arguments into a HeadlessOptions and starts what they ask for. The
 * GameCommandLine constructor ties the options to its own fields, so CLI11 fills those while it
 * parses; Finish then checks the values against each other and derives frame time, frame count and
 * first scene. RunHeadlessCommandLine does both steps inside ParseCommandLine, which turns their
 * exceptions into a message and an exit status, and goes on to a data check or a run only when
 * that returned nothing.
 */
#include "app/command_line.h"

#include "app/autoplay.h"
#include "engine/core/application.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace {

constexpr double kMaxFps = 1000;
// With --levels and no length given, a run may take this long per level before it gives up.
constexpr double kSecondsPerLevelCap = 180;

// "1080x1920" -> width and height in pixels.
void ParseScreen(const std::string& text, int& width, int& height) {
    // Splits at the first 'x'. A second one, as in "10x20x30", lands in the height part and is
    // refused there as a non-digit.
    const size_t x = text.find('x');
    auto number = [&](const std::string& part) {
        // Five digits at most keep std::stoi from overflowing, and the digits-only test also
        // refuses signs and spaces.
        if (part.empty() || part.size() > 5 ||
            part.find_first_not_of("0123456789") != std::string::npos)
            throw std::invalid_argument("--screen '" + text +
                                        "': expected WxH in pixels, like 1080x1920");
        return std::stoi(part);
    };
    if (x == std::string::npos)
        throw std::invalid_argument("--screen '" + text +
                                    "': expected WxH in pixels, like 1080x1920");
    width = number(text.substr(0, x));
    height = number(text.substr(x + 1));
    // "0x1920" passes the digit test and is only caught here.
    if (width < 1 || height < 1)
        throw std::invalid_argument("--screen '" + text + "': the size must be at least 1x1");
}

std::string NumberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

std::string GameCommandLine::DefaultSaveRoot() {
    // A variable that is set but empty counts as unset. The last fallback is relative to the
    // working directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/ghostgame";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/ghostgame";
    return "ghostgame-save";
}

// CLI11 keeps references to these fields, so this object must stay in place until `cli` has
// parsed.
GameCommandLine::GameCommandLine(CLI::App& cli, std::string defaultDataRoot) : cli_(cli) {
    // Both roots are set before their options are added, because capture_default_str copies the
    // value of that moment into the help.
    options_.dataRoot = std::move(defaultDataRoot);
    options_.saveRoot = DefaultSaveRoot();
    cli.add_flag("--headless", headless_, "run without a window, at a fixed frame rate");
    // CLI11 refuses a repeated single-value option by default; with TakeLast the last one given
    // wins.
    cli.add_option("--save-dir,--save", options_.saveRoot,
                   "the persistent data folder (progress, preferences, analytics queues)")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->capture_default_str();
    cli.add_option("--data", options_.dataRoot, "the level data folder")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->capture_default_str();
    auto* seconds = cli.add_option("--seconds", seconds_,
                                   "seconds of the run to play (in a window: stop after them)")
                        ->check(CLI::PositiveNumber);
    auto* frames =
        cli.add_option("--frames", frames_,
                       "frames to play (headless default 600; in a window: stop after them)")
            ->check(CLI::PositiveNumber);
    // With both refused at parsing, the frames-first order in Finish cannot hide a given
    // --seconds.
    seconds->excludes(frames);
    cli.add_option("--fps", fps_, "fixed frame rate of a headless run")
        ->check(CLI::Range(1.0, kMaxFps))
        ->capture_default_str();
    cli.add_option("--seed", options_.seed, "random seed (0: from the clock)")
        ->capture_default_str();
    cli.add_option("--screen", screen_, "screen size in pixels, WxH")->capture_default_str();
    cli.add_option("--input", options_.inputPath,
                   "scripted input, one step a line: 'T down X Y', 'T move X Y', 'T up', "
                   "'T key K', 'T hide', 'T show' (T: seconds of the run; X, Y: screen pixels "
                   "from the bottom-left corner)");
    cli.add_flag("--autoplay", options_.autoplay,
                 "the built-in player drives the finger (headless; with --input: once the "
                 "script's last step is played)");
    cli.add_flag("--human", options_.human,
                 "with --autoplay: the built-in player reacts late, steers unsteadily and looks "
                 "less far ahead, like a person (its wobble follows --seed)");
    cli.add_option("--record-input", options_.recordInputPath,
                   "write the run's input (the built-in player's finger, a script's steps) to "
                   "FILE as an input script for --input");
    cli.add_option("--levels", options_.levels,
                   "stop a few seconds after this many level outcomes (wins or losses)")
        ->check(CLI::PositiveNumber);
    cli.add_option("--trace", options_.tracePath,
                   "write a JSON-lines trace to FILE ('-': standard output)");
    // Zero or one value: a bare --check-data leaves checkData_ empty, so the option itself is kept
    // to tell that from no --check-data.
    checkDataOption_ =
        cli.add_option("--check-data", checkData_,
                       "read the level data folder DIR (default: --data) whole, print every "
                       "fault and exit (status 2 when there is one)")
            ->expected(0, 1);
    cli.add_option("--analytics-wait", options_.analyticsWait,
                   "at the end, wait up to S wall seconds for queued analytics to be sent")
        ->check(CLI::Range(0.0, 600.0));
    cli.add_option("--scene", options_.scene,
                   "first scene (default: 'Loader' when the data has one, else 'Game Scene')");
}

HeadlessOptions GameCommandLine::Finish() const {
    // A copy, so options_ stays as parsed and the method can be const.
    HeadlessOptions o = options_;
    // The range checks above let NaN through (every comparison with it is false).
    if (!(fps_ >= 1 && fps_ <= kMaxFps))
        throw std::invalid_argument("--fps " + NumberText(fps_) +
                                    ": expected a frame rate from 1 to " + NumberText(kMaxFps));
    // Zero stands for "not given". NaN differs from 0 and fails both comparisons, so it is refused
    // too.
    if (seconds_ != 0 && !(seconds_ > 0 && seconds_ <= kMaxRunSeconds))
        throw std::invalid_argument("--seconds " + NumberText(seconds_) +
                                    ": expected a length above 0 and at most " +
                                    NumberText(kMaxRunSeconds) + " (ten days)");
    o.frameTime = static_cast<float>(1.0 / fps_);
    ParseScreen(screen_, o.screenWidth, o.screenHeight);
    if (frames_ > 0) {
        o.frames = frames_;
    } else if (seconds_ > 0) {
        // The small subtraction stops rounding noise from adding a frame: 1.1 s at 100 fps
        // multiplies to 110.00000000000001, which ceil alone would make 111. A real fraction still
        // rounds up, so 0.01 s at 60 fps is 0.6 and gives 1 frame.
        o.frames = static_cast<uint64_t>(std::ceil(seconds_ * fps_ - 1e-9));
    } else if (o.levels > 0) {
        // Two levels at 60 fps give 180 * 2 * 60 = 21600 frames. When no length and no level count
        // is given, o.frames keeps its default.
        o.frames = static_cast<uint64_t>(std::ceil(kSecondsPerLevelCap * o.levels * fps_));
    }
    if (o.dataRoot.empty()) throw std::invalid_argument("--data: the level data folder is empty");
    // Every front end boots a named scene: the loader when the data has one.
    if (o.scene.empty()) {
        std::error_code ec;
        // The error_code overload returns false for a missing folder instead of throwing.
        const bool loader = std::filesystem::is_regular_file(
            std::filesystem::path(o.dataRoot) / "scenes/Loader.json", ec);
        o.scene = loader ? "Loader" : "Game Scene";
    }
    if (o.saveRoot.empty()) throw std::invalid_argument("--save-dir: the save folder is empty");
    if (o.human && !o.autoplay) throw std::invalid_argument("--human needs --autoplay");
    // Comes after frameTime is set, since the player is built with it.
    if (o.autoplay) UseBuiltInPlayer(o);
    return o;
}

std::optional<std::string> GameCommandLine::checkDataFolder() const {
    if (checkDataOption_->count() == 0) return std::nullopt;
    return checkData_.empty() ? options_.dataRoot : checkData_;
}

// Reads frameTime, human and seed at once to build the player, so changing them afterwards has no
// effect on it.
void UseBuiltInPlayer(HeadlessOptions& o) {
    o.autoplay = true;
    // The player feeds the pointer before every frame, like a finger would.
    auto player = std::make_shared<AutoPlayer>(
        o.frameTime, o.human ? AutoPlayer::Style::Human(o.seed) : AutoPlayer::Style{});
    // An earlier hook is kept and run first, so calling this adds to beforeBoot instead of
    // dropping what was there.
    auto before = o.beforeBoot;
    // The captured shared_ptr keeps the player alive as long as a hook refers to it; copies of the
    // options share that one player.
    o.beforeBoot = [player, before](engine::Application& app) {
        if (before) before(app);
        app.beforeFrame = [player](engine::World& world) { player->BeforeFrame(world); };
    };
}

int RunHeadlessCommandLine(const std::vector<std::string>& args,
                           const std::string& defaultDataRoot) {
    CLI::App cli{"A one-finger ghost possession game."};
    cli.name("ghostgame");
    GameCommandLine line(cli, defaultDataRoot);
    HeadlessOptions options;
    const std::optional<int> stop = ParseCommandLine(cli, [&] {
        // CLI11's vector overload takes the arguments last first.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        cli.parse(reversed);
        // Inside the callback, so what Finish throws is reported like a parse error.
        options = line.Finish();
    });
    if (stop) return *stop;
    // The check replaces the run, but Finish has already passed by now: a bad --screen ends the
    // program before the check.
    if (auto folder = line.checkDataFolder()) return RunDataCheck(*folder);
    return RunHeadless(options);
}

std::optional<int> ParseCommandLine(CLI::App& cli, const std::function<void()>& parse) {
    try {
        parse();
    } catch (const CLI::CallForHelp&) {
        // CallForHelp derives from ParseError, so its clause has to stand before that one, or
        // asking for help would end as an error.
        std::printf("%s", cli.help().c_str());
        return kExitOk;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "ghostgame: %s (see --help)\n", e.what());
        return kExitBadSetup;
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "ghostgame: %s\n", e.what());
        return kExitBadSetup;
    }
    return std::nullopt;
}
