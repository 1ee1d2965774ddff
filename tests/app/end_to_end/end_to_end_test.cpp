// The headless runner end to end, through the same command line as the executable: the exit
// statuses, the trace, scripted input, the hidden game, and the built-in player.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "tests/support/test_world.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct RunResult {
    int status = -1;
    std::string err;
    std::vector<Json> trace;

    std::vector<Json> OfKind(const std::string& kind) const {
        std::vector<Json> out;
        for (const Json& r : trace)
            if (r.value("kind", "") == kind) out.push_back(r);
        return out;
    }
    // App events reported to the social service: (name, "level").
    std::vector<std::pair<std::string, int>> Reports() const {
        std::vector<std::pair<std::string, int>> out;
        for (const Json& r : OfKind("analytics"))
            if (r.value("event", "") == "appEvent")
                out.emplace_back(r["name"].get<std::string>(), r["params"].value("level", -1));
        return out;
    }
};

class EndToEnd : public ::testing::Test {
protected:
    // Runs headless over the shipped data and a fresh save folder, tracing to a file.
    RunResult Start(std::vector<std::string> args, bool withTrace = true) {
        std::vector<std::string> all = {"--headless", "--save-dir", save_.str() + "/save"};
        if (withTrace) {
            all.push_back("--trace");
            all.push_back(TracePath());
        }
        all.insert(all.end(), args.begin(), args.end());
        RunResult run;
        testing::internal::CaptureStderr();
        run.status = RunHeadlessCommandLine(all, GHOST_DATA_DIR);
        run.err = testing::internal::GetCapturedStderr();
        std::ifstream in(TracePath());
        for (std::string line; std::getline(in, line);) run.trace.push_back(Json::parse(line));
        return run;
    }
    std::string TracePath() const { return (work_.path() / "trace.jsonl").string(); }
    std::string Script(const std::string& text) {
        work_.Write("input.txt", text);
        return (work_.path() / "input.txt").string();
    }
    std::string SaveText() {
        std::ifstream in(save_.path() / "save" / "level.dat");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    test::TempDir save_;
    test::TempDir work_;
};

TEST_F(EndToEnd, BadSetupEndsWithStatusTwoAndOneMessage) {
    work_.Write("not-a-folder", "x");
    const std::string file = (work_.path() / "not-a-folder").string();
    struct Case {
        std::vector<std::string> args;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {{"--bogus"}, "--bogus"},
        {{"--fps", "0"}, "--fps"},
        {{"--frames", "10", "--seconds", "1"}, "excludes"},
        {{"--screen", "wide"}, "--screen 'wide'"},
        {{"--screen", "0x100"}, "at least 1x1"},
        {{"--levels", "-1"}, "--levels"},
        {{"--input", "/nonexistent/steps.txt"}, "cannot read the input script"},
        {{"--input", Script("1 up\n")}, "input.txt:1: up while the finger is already up"},
        {{"--data", "/nonexistent/data"}, "cannot read the level data"},
        {{"--save-dir", file + "/save"}, "cannot use the save folder"},
        {{"--trace", "/nonexistent/folder/trace.jsonl"}, "cannot open the trace file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), {"--frames", "1"});
        if (c.args[0] == "--frames") args = c.args;
        RunResult run = Start(args, c.args[0] != "--trace");
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

TEST_F(EndToEnd, HelpDocumentsTheOptions) {
    testing::internal::CaptureStdout();
    const int status = RunHeadlessCommandLine({"--help"}, GHOST_DATA_DIR);
    const std::string help = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    for (const char* option : {"--headless", "--save-dir", "--data", "--seconds", "--frames",
                               "--fps", "--seed", "--screen", "--input", "--levels", "--trace"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST_F(EndToEnd, AFreshStartTracesTheFirstLevelAndItsSave) {
    RunResult run = Start({"--seconds", "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_FALSE(run.trace.empty());
    for (const Json& r : run.trace) {
        ASSERT_TRUE(r.contains("t") && r.contains("frame") && r.contains("kind")) << r.dump();
    }
    const auto levels = run.OfKind("level");
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0]["no"], 1);
    EXPECT_EQ(levels[0]["index"], 0);
    EXPECT_EQ(levels[0]["template"], "templates/levels/Level01");
    const auto saves = run.OfKind("save");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0]["text"],
              R"({"currentLevelIndex":0,"currentLevelNo":1,"levelIndicesToRepeat":[]})");
    std::vector<std::string> events;
    for (const Json& e : run.OfKind("event")) events.push_back(e["name"]);
    EXPECT_EQ(events, (std::vector<std::string>{"LevelCreated", "ControllersInitialized"}));
    EXPECT_EQ(run.Reports(), (std::vector<std::pair<std::string, int>>{{"Level Started", 1}}));
    ASSERT_FALSE(run.OfKind("camera").empty());
    EXPECT_EQ(run.OfKind("camera").front()["name"], "Ghost Camera");
    EXPECT_EQ(run.trace.back()["kind"], "end");
    EXPECT_EQ(run.trace.back()["frames"], 60);
}

TEST_F(EndToEnd, HidingTheGameStopsTheGameClockUntilItIsShown) {
    RunResult run = Start({"--seconds", "5", "--input", Script("1 hide\n3 show\n")});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<Json> hides;
    for (const Json& r : run.OfKind("analytics"))
        if (r.value("event", "") == "hideGame") hides.push_back(r);
    ASSERT_EQ(hides.size(), 2u);
    EXPECT_EQ(hides[0]["isGameShown"], false);
    EXPECT_EQ(hides[1]["isGameShown"], true);
    const double hiddenAt = hides[0]["t"];
    const double shownAt = hides[1]["t"];
    EXPECT_NEAR(hiddenAt, 1.0, 0.05);
    // Two seconds of frames ran between them, but the game clock did not move.
    EXPECT_GE(hides[1]["frame"].get<int>() - hides[0]["frame"].get<int>(), 119);
    EXPECT_NEAR(shownAt, hiddenAt, 0.02);
    const Json& end = run.trace.back();
    EXPECT_EQ(end["frames"], 300);
    EXPECT_NEAR(end["t"].get<double>(), 3.0, 0.05);
}

}  // namespace
