// The headless runner end to end, through the same command line as the executable: the exit
// statuses, the trace, scripted input, the hidden game, and the built-in player.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/headless_runner.h"
#include "engine/model/model.h"
#include "engine/platform/folder_lock.h"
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
    std::string Script(const std::string& text, const std::string& name = "input.txt") {
        work_.Write(name, text);
        return (work_.path() / name).string();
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
        {{"--fps", "nan"}, "--fps nan: expected a frame rate from 1 to 1000"},
        {{"--fps", "inf"}, "--fps"},
        {{"--seconds", "1e300"}, "--seconds 1e+300: expected a length above 0 and at most"},
        {{"--seconds", "nan"}, "--seconds nan"},
        {{"--input", Script("1e300 key U\n", "late.txt")}, "late.txt:1: time '1e300' is beyond"},
        {{"--frames", "10", "--seconds", "1"}, "excludes"},
        {{"--screen", "wide"}, "--screen 'wide'"},
        {{"--screen", "0x100"}, "at least 1x1"},
        {{"--levels", "-1"}, "--levels"},
        {{"--record-input", "/nonexistent/folder/input.txt"}, "cannot open the input recording"},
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
        if (c.args[0] == "--frames" || c.args[0] == "--seconds") args = c.args;
        RunResult run = Start(args, c.args[0] != "--trace");
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

TEST_F(EndToEnd, TheDemoSceneStepsThroughTheLevelsWithItsButtons) {
    // Next, Next, Previous, Previous, Previous: 1, 2, 3, 2, 1, then round to the last level.
    std::string steps;
    for (int i = 0; i < 5; ++i) {
        const char* x = i < 2 ? "405" : "135";
        steps +=
            std::to_string(1 + i) + " down " + x + " 40\n" + std::to_string(1 + i) + ".05 up\n";
    }
    RunResult run = Start(
        {"--scene", "Demo", "--screen", "540x960", "--seconds", "6.5", "--input", Script(steps)});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> shown, clicks;
    for (const Json& r : run.OfKind("demo")) shown.push_back(r["template"]);
    for (const Json& r : run.OfKind("ui.click")) clicks.push_back(r["object"]);
    EXPECT_EQ(clicks, (std::vector<std::string>{"Next Button", "Next Button", "Previous Button",
                                                "Previous Button", "Previous Button"}));
    EXPECT_EQ(shown,
              (std::vector<std::string>{"templates/levels/Level01", "templates/levels/Level02",
                                        "templates/levels/Level03", "templates/levels/Level02",
                                        "templates/levels/Level01", "templates/levels/Level20"}));
    for (const Json& r : run.OfKind("log")) EXPECT_EQ(r["level"], "info") << r.dump();
    EXPECT_TRUE(run.OfKind("level").empty());  // no level controller, nothing stored or reported
    EXPECT_TRUE(run.Reports().empty());
}

TEST_F(EndToEnd, HelpDocumentsTheOptions) {
    testing::internal::CaptureStdout();
    const int status = RunHeadlessCommandLine({"--help"}, GHOST_DATA_DIR);
    const std::string help = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    for (const char* option :
         {"--headless", "--save-dir", "--data", "--seconds", "--frames", "--fps", "--seed",
          "--screen", "--input", "--autoplay", "--record-input", "--levels", "--trace"})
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
    // The sound holds while the game is hidden.
    std::vector<std::pair<bool, int>> pauses;
    for (const Json& a : run.OfKind("audio"))
        if (a.contains("paused")) pauses.emplace_back(a["paused"], a["frame"]);
    EXPECT_EQ(pauses, (std::vector<std::pair<bool, int>>{{true, hides[0]["frame"]},
                                                         {false, hides[1]["frame"]}}));
    const Json& end = run.trace.back();
    EXPECT_EQ(end["frames"], 300);
    EXPECT_NEAR(end["t"].get<double>(), 3.0, 0.05);
}

// The built-in player wins the twenty main levels and the first round of the six repeat
// levels in a row; each win shows in the reports, the haptics and the saved progress.
TEST_F(EndToEnd, TheBuiltInPlayerWinsEveryLevelInARow) {
    constexpr int kLevels = 26;
    RunResult run = Start({"--autoplay", "--levels", std::to_string(kLevels)});
    ASSERT_EQ(run.status, 0) << run.err;

    std::vector<std::string> outcomes;
    for (const Json& o : run.OfKind("outcome")) outcomes.push_back(o["name"]);
    ASSERT_EQ(outcomes.size(), static_cast<size_t>(kLevels));
    for (size_t i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE("level " + std::to_string(i + 1));
        // Odd levels end at a door, even ones at the speaker.
        EXPECT_EQ(outcomes[i], i % 2 == 0 ? "Door passed" : "Speaker down");
    }

    std::vector<std::pair<std::string, int>> expected;
    for (int level = 1; level <= kLevels; ++level) {
        expected.emplace_back("Level Started", level);
        expected.emplace_back("Level Completed", level);
    }
    expected.emplace_back("Level Started", kLevels + 1);
    EXPECT_EQ(run.Reports(), expected);

    // A Success pattern for each win, before the next level starts.
    int wins = 0;
    bool successSinceWin = true;
    for (const Json& r : run.trace) {
        const std::string kind = r["kind"];
        if (kind == "event" && r["name"] == "LevelCompleted") {
            EXPECT_TRUE(successSinceWin) << "no Success pattern for win " << wins;
            ++wins;
            successSinceWin = false;
        } else if (kind == "haptic" && r["type"] == "Success") {
            successSinceWin = true;
        }
        EXPECT_FALSE(kind == "haptic" && r["type"] == "Failure") << r.dump();
    }
    EXPECT_EQ(wins, kLevels);
    EXPECT_TRUE(successSinceWin);

    // The labels follow the level: each level's number is shown before it is won.
    std::string label;
    int levelShown = 0;
    for (const Json& r : run.trace) {
        if (r["kind"] == "ui.text" && r.value("text", "").rfind("LEVEL ", 0) == 0 &&
            r.value("text", "").find(' ', 6) == std::string::npos)
            label = r["text"];
        if (r["kind"] == "outcome") {
            ++levelShown;
            EXPECT_EQ(label, "LEVEL " + std::to_string(levelShown));
        }
    }

    // The victory panel keeps the title of the level won while it is on screen, its fade-out
    // included: the next level's number, label and objective come once the panel has gone.
    bool panelOnScreen = false;
    std::string title;
    int panelsShown = 0;
    for (const Json& r : run.trace) {
        const std::string text = r.value("text", "");
        if (r["kind"] == "log" && text == "Victory Panel Showing") {
            panelOnScreen = true;
            ++panelsShown;
            EXPECT_EQ(title, "LEVEL " + std::to_string(panelsShown) + " COMPLETED!");
        } else if (r["kind"] == "log" && text == "Victory Panel Hidden") {
            panelOnScreen = false;
        } else if (r["kind"] == "ui.text" && r.value("object", "") == "Victory Level Text") {
            EXPECT_FALSE(panelOnScreen) << "the title changed on screen: " << r.dump();
            title = text;
        } else if (r["kind"] == "ui.text" && (r.value("object", "") == "In Game Level Text" ||
                                              r.value("object", "") == "Objective Text")) {
            EXPECT_FALSE(panelOnScreen) << "shown through the panel: " << r.dump();
        }
    }
    EXPECT_GE(panelsShown, kLevels - 1);

    // Twenty main levels, then the six repeat levels; the last win rebuilds the queue.
    std::vector<std::string> templates;
    for (const Json& l : run.OfKind("level")) templates.push_back(l["template"]);
    ASSERT_EQ(templates.size(), static_cast<size_t>(kLevels + 1));
    EXPECT_EQ(templates[0], "templates/levels/Level01");
    EXPECT_EQ(templates[19], "templates/levels/Level20");
    EXPECT_EQ(templates[20], "templates/levels/Repeat01");
    EXPECT_EQ(templates[25], "templates/levels/Repeat06");
    EXPECT_EQ(templates[26], "templates/levels/Repeat01");
    const std::string final =
        R"({"currentLevelIndex":0,"currentLevelNo":27,"levelIndicesToRepeat":[1,2,3,4,5]})";
    EXPECT_EQ(run.OfKind("save").back()["text"], final);
    EXPECT_EQ(SaveText(), final);
}

// The human player with the seeds that once left it circling the person to take or the speaker
// just out of reach (its finger a reaction late) until the run ended: each now comes to an end.
TEST_F(EndToEnd, TheHumanPlayerEndsLevelsItOnceCircled) {
    struct Case {
        int index, number, seed;
    };
    for (const Case c : {Case{1, 2, 8}, Case{2, 3, 7}, Case{3, 4, 2}, Case{5, 6, 6}}) {
        SCOPED_TRACE("level " + std::to_string(c.number) + " seed " + std::to_string(c.seed));
        fs::remove_all(save_.path() / "save");
        fs::create_directories(save_.path() / "save");
        std::ofstream(save_.path() / "save" / "level.dat")
            << "{\"currentLevelIndex\":" << c.index << ",\"currentLevelNo\":" << c.number
            << ",\"levelIndicesToRepeat\":[]}";
        RunResult run =
            Start({"--autoplay", "--human", "--seed", std::to_string(c.seed), "--levels", "1"});
        ASSERT_EQ(run.status, 0) << run.err;
        const auto outcomes = run.OfKind("outcome");
        ASSERT_EQ(outcomes.size(), 1u);
        // Well inside the run's three minutes: no lap after lap round the goal first.
        EXPECT_LT(outcomes[0]["t"].get<double>(), 60.0);
    }
}

// Level 16 reached through the development keys, agents where that leaves them: the exact
// player once lost the chain it was walking half-way to a stone and headed for the person to
// take through the cones.
TEST_F(EndToEnd, TheBuiltInPlayerKeepsToItsStoneWhenTheChainNoLongerPlans) {
    std::string keys;
    for (int level = 1; level < 16; ++level) {
        const double t = 0.3 * level;
        keys += std::to_string(t) + " key W\n" + std::to_string(t + 0.1) + " key U\n";
    }
    RunResult run =
        Start({"--screen", "540x960", "--seconds", "33", "--input", Script(keys), "--autoplay"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> outcomes;
    for (const auto& r : run.OfKind("outcome")) outcomes.push_back(r["name"]);
    EXPECT_EQ(outcomes, std::vector<std::string>{"Speaker down"});
}

// A run's input written as a script plays the same run again: here a script hides and shows
// the game and skips to level 2 with the development keys, the built-in player takes over and
// wins it, and the recording of all of it, played from a fresh save, gives the same levels,
// possessions, outcome and routes to the frame.
TEST_F(EndToEnd, ARecordedRunPlaysAgainTheSame) {
    const std::string recording = (work_.path() / "recorded.txt").string();
    const std::vector<std::string> common = {"--screen", "540x960", "--seconds", "16"};
    std::vector<std::string> args = {"--input", Script("0.2 hide\n0.6 show\n1 key W\n1.1 key U\n"),
                                     "--autoplay", "--record-input", recording};
    args.insert(args.end(), common.begin(), common.end());
    const RunResult played = Start(args);
    ASSERT_EQ(played.status, 0) << played.err;
    ASSERT_EQ(played.OfKind("outcome").size(), 1u);
    EXPECT_EQ(played.OfKind("outcome")[0]["name"], "Speaker down");
    ASSERT_FALSE(played.OfKind("possession").empty());

    std::ifstream in(recording);
    std::vector<std::string> verbs;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string time, verb;
        words >> time >> verb;
        if (time != "#" && std::find(verbs.begin(), verbs.end(), verb) == verbs.end())
            verbs.push_back(verb);
    }
    std::sort(verbs.begin(), verbs.end());
    EXPECT_EQ(verbs, (std::vector<std::string>{"down", "hide", "key", "move", "show", "up"}));

    fs::remove_all(save_.path() / "save");
    std::vector<std::string> again = {"--input", recording};
    again.insert(again.end(), common.begin(), common.end());
    const RunResult replayed = Start(again);
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    for (const char* kind : {"level", "possession", "outcome", "ghost", "agents", "ui.click"}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(replayed.OfKind(kind), played.OfKind(kind));
    }
    EXPECT_GE(played.OfKind("agents").size(), 10u);
}

// Walked into the agent on level 2 in ghost form, the ghost is caught: the fail camera, the
// failure panel, a Failure pulse, and the progress stays at level 2.
TEST_F(EndToEnd, WalkingIntoTheAgentOnLevelTwoLoses) {
    const std::string level2 =
        R"({"currentLevelIndex":1,"currentLevelNo":2,"levelIndicesToRepeat":[]})";
    fs::create_directories(save_.path() / "save");
    std::ofstream(save_.path() / "save" / "level.dat") << level2;
    // After the opening lock: turn right, walk, turn left onto the agent's beat and walk it.
    const std::string steps =
        "3.5 down 540 500\n3.52 move 1080 500\n4.52 move 540 500\n5.25 move 0 500\n"
        "6.25 move 540 500\n14 up\n";
    RunResult run = Start({"--seconds", "16", "--input", Script(steps)});
    ASSERT_EQ(run.status, 0) << run.err;

    ASSERT_EQ(run.OfKind("level").size(), 1u);
    EXPECT_EQ(run.OfKind("level")[0]["no"], 2);
    const auto outcomes = run.OfKind("outcome");
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0]["name"], "Caught");
    const int caughtAt = outcomes[0]["frame"];

    std::vector<std::string> events;
    for (const Json& e : run.OfKind("event")) events.push_back(e["name"]);
    EXPECT_NE(std::find(events.begin(), events.end(), "GhostBusted"), events.end());
    EXPECT_EQ(std::find(events.begin(), events.end(), "LevelCompleted"), events.end());

    bool failurePulse = false;
    for (const Json& h : run.OfKind("haptic"))
        if (h["type"] == "Failure" && h["frame"].get<int>() >= caughtAt) failurePulse = true;
    EXPECT_TRUE(failurePulse);
    bool failCamera = false;
    for (const Json& c : run.OfKind("camera"))
        if (c["name"] == "Fail Camera" && c["frame"].get<int>() >= caughtAt) failCamera = true;
    EXPECT_TRUE(failCamera);
    bool panelShown = false;
    for (const Json& l : run.OfKind("log"))
        if (l["text"] == "Failure Panel Shown") panelShown = true;
    EXPECT_TRUE(panelShown);
    // The alarm as the ghost is caught, the sting with the panel; the agent stamps as it
    // charges, heard from where it stands.
    std::vector<std::pair<std::string, int>> sounds;
    int stamps = 0;
    for (const Json& s : run.OfKind("sound")) {
        if (s["frame"].get<int>() < caughtAt) continue;
        if (s["name"] == "sounds/AgentFootstep")
            ++stamps;
        else
            sounds.emplace_back(s["name"], s["frame"]);
    }
    EXPECT_EQ(sounds, (std::vector<std::pair<std::string, int>>{
                          {"sounds/Alarm", caughtAt}, {"sounds/LoseSting", caughtAt + 90}}));
    EXPECT_GT(stamps, 0);

    EXPECT_EQ(SaveText(), level2);
}

// Short scripted plays of the shipped levels, each with the outcomes it must reach and what the
// trace must show of where the player went.
struct Scenario {
    const char* name;
    int index, number;  // the stored progress the run starts from
    const char* steps;
    int seconds;
    std::vector<std::string> outcomes;
    std::function<void(const RunResult&)> check;
};

// The ghost's traced positions as (t, x, z).
std::vector<std::array<double, 3>> GhostTrack(const RunResult& run) {
    std::vector<std::array<double, 3>> out;
    for (const Json& r : run.OfKind("ghost"))
        out.push_back(
            {r["t"].get<double>(), r["position"][0].get<double>(), r["position"][2].get<double>()});
    return out;
}

// Whether a label showed `text` during the run.
bool Shown(const RunResult& run, const std::string& text) {
    for (const Json& r : run.OfKind("ui.text"))
        if (r.value("text", "") == text) return true;
    return false;
}

// The first `type` haptic pulse at or after `from` seconds, or -1.
double FirstPulse(const RunResult& run, const std::string& type, double from) {
    for (const Json& h : run.OfKind("haptic"))
        if (h["type"] == type && h["t"].get<double>() >= from) return h["t"].get<double>();
    return -1;
}

TEST_F(EndToEnd, ScriptedPlaysReachTheirOutcomes) {
    const std::vector<Scenario> scenarios = {
        // Walking level 1's ghost at the east wall and then along it to the south wall: the
        // walls stop it, and it never leaves the room (8 m each side, 8 m behind the start).
        {"walk-off",
         0,
         1,
         "0.5 down 540 500\n0.52 move 1080 500\n1.52 move 540 500\n6 move 1080 500\n"
         "7 move 540 500\n14 up\n",
         14,
         {},
         [](const RunResult& run) {
             const auto track = GhostTrack(run);
             for (const auto& [t, x, z] : track) {
                 SCOPED_TRACE(t);
                 EXPECT_LT(std::fabs(x), 7.6);
                 EXPECT_GT(z, -7.6);
             }
             ASSERT_FALSE(track.empty());
             EXPECT_GT(track.back()[1], 7.4);  // pressed into the corner
             EXPECT_LT(track.back()[2], -7.4);
         }},
        // Carrying a civilian to the door on level 3: the guard refuses it.
        {"door refused",
         2,
         3,
         "3.2 down 540 500\n3.22 move 0 500\n3.575 move 540 500\n9.5 move 1080 500\n"
         "9.75 move 540 500\n18 up\n",
         16,
         {"Door refused"},
         [](const RunResult& run) {
             ASSERT_EQ(run.OfKind("possession").size(), 1u);
             EXPECT_EQ(run.OfKind("possession")[0]["person"], "Civilian 1");
             bool panel = false;
             for (const Json& l : run.OfKind("log")) panel |= l["text"] == "Failure Panel Shown";
             EXPECT_TRUE(panel);
             EXPECT_TRUE(Shown(run, "Only the bodyguard may pass"));
             EXPECT_FALSE(Shown(run, "Caught!"));
         }},
        // Walked onto level 2's agent in ghost form: caught, and the panel says so.
        {"caught",
         1,
         2,
         "3.5 down 540 500\n3.52 move 1080 500\n4.52 move 540 500\n5.25 move 0 500\n"
         "6.25 move 540 500\n14 up\n",
         12,
         {"Caught"},
         [](const RunResult& run) {
             EXPECT_TRUE(Shown(run, "Caught!"));
             EXPECT_FALSE(Shown(run, "Only the bodyguard may pass"));
         }},
        // A civilian ridden far from level 6's bouncer: no punch comes, and the ride's time
        // runs out six seconds after the body was taken.
        {"bouncer far away",
         5,
         6,
         "3.2 down 540 500\n3.22 move 1080 500\n3.662 move 540 500\n5.9 up\n",
         18,
         {},
         [](const RunResult& run) {
             ASSERT_EQ(run.OfKind("possession").size(), 1u);
             const double taken = run.OfKind("possession")[0]["t"];
             const double fell = FirstPulse(run, "MediumImpact", taken);
             EXPECT_NEAR(fell, taken + 6.87, 0.2);
             for (const Json& a : run.trace)
                 EXPECT_FALSE(a.value("kind", "") == "animator.state" &&
                              a.value("state", "") == "Punch")
                     << a.dump();
         }},
        // A civilian of level 6 ridden onto the first agent's beat and left standing there as
        // the agent walks up: the ride runs out beside the agent, and the ghost that comes out
        // in its reach is caught in that frame.
        {"ride ends at the agent",
         5,
         6,
         "3.2 down 540 500\n3.22 move 1080 500\n3.662 move 540 500\n5.9 up\n"
         "8.5 down 540 500\n8.52 move 1080 500\n8.909 move 540 500\n12 up\n",
         18,
         {"Caught"},
         [](const RunResult& run) {
             ASSERT_EQ(run.OfKind("possession").size(), 1u);
             const double taken = run.OfKind("possession")[0]["t"];
             const double fell = FirstPulse(run, "MediumImpact", taken);
             EXPECT_GT(fell, taken + 6);
             EXPECT_NEAR(run.OfKind("outcome")[0]["t"].get<double>(), fell, 1e-6);
             EXPECT_TRUE(Shown(run, "Caught!"));
         }},
        // A press during level 2's opening lock: nothing moves until the lock ends, then the
        // finger still down walks the ghost on.
        {"press during the intro",
         1,
         2,
         "1.0 down 540 500\n6 up\n",
         7,
         {},
         [](const RunResult& run) {
             for (const auto& [t, x, z] : GhostTrack(run)) {
                 SCOPED_TRACE(t);
                 if (t < 2.95) {
                     EXPECT_NEAR(z, 0, 1e-4);
                 }
                 if (t > 4.95 && t < 5.05) {
                     EXPECT_GT(z, 4.0);
                 }
             }
         }},
    };
    for (const Scenario& c : scenarios) {
        SCOPED_TRACE(c.name);
        fs::remove_all(save_.path() / "save");
        fs::create_directories(save_.path() / "save");
        std::ofstream(save_.path() / "save" / "level.dat")
            << "{\"currentLevelIndex\":" << c.index << ",\"currentLevelNo\":" << c.number
            << ",\"levelIndicesToRepeat\":[]}";
        RunResult run = Start({"--seconds", std::to_string(c.seconds), "--input", Script(c.steps)});
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<std::string> outcomes;
        for (const Json& o : run.OfKind("outcome")) outcomes.push_back(o["name"]);
        EXPECT_EQ(outcomes, c.outcomes);
        // Once a second of game time.
        const auto track = GhostTrack(run);
        EXPECT_GE(track.size(), static_cast<size_t>(c.seconds));
        for (size_t i = 1; i < track.size(); ++i)
            EXPECT_NEAR(track[i][0] - track[i - 1][0], 1.0, 0.02);
        c.check(run);
    }
}

// The moments of a door level and a speaker level, each answered by its sound in the frame it
// happens (or, for the jingle, with the victory panel 1.5 s later).
TEST_F(EndToEnd, EachMomentOfALevelPlaysItsSoundInItsFrame) {
    RunResult run = Start({"--autoplay", "--levels", "2"});
    ASSERT_EQ(run.status, 0) << run.err;
    auto firstFrame = [&](const std::string& kind, const std::string& name, int after) {
        for (const Json& r : run.trace)
            if (r["kind"] == kind && r.value("name", "") == name && r["frame"].get<int>() > after)
                return r["frame"].get<int>();
        return -1;
    };
    auto levelFrame = [&](int no) {
        for (const Json& l : run.OfKind("level"))
            if (l["no"] == no) return l["frame"].get<int>();
        return -1;
    };
    std::vector<std::pair<std::string, int>> sounds;
    for (const Json& s : run.OfKind("sound"))
        if (s["name"] != "sounds/Footstep" && s["name"] != "sounds/AgentFootstep")
            sounds.emplace_back(s["name"], s["frame"]);

    const int level2 = levelFrame(2);
    ASSERT_GT(level2, 0);
    const int chime1 = firstFrame("event", "CorrectPersonPossesed", 0);
    const int door = firstFrame("outcome", "Door passed", 0);
    const int won1 = firstFrame("event", "LevelCompleted", 0);
    const int chime2 = firstFrame("event", "CorrectPersonPossesed", level2);
    const int speaker = firstFrame("outcome", "Speaker down", level2);
    const int won2 = firstFrame("event", "LevelCompleted", level2);
    const int whoosh1 = firstFrame("sound", "sounds/Whoosh", 0);
    const int whoosh2 = firstFrame("sound", "sounds/Whoosh", level2);
    // The whoosh starts with the possession, about three seconds before the person is taken.
    EXPECT_GT(whoosh1, chime1 - 200);
    EXPECT_LT(whoosh1, chime1);
    EXPECT_GT(whoosh2, chime2 - 200);
    EXPECT_LT(whoosh2, chime2);
    // Delays run on the game clock, which the win's slow motion slows: the frame a delay ends
    // in is the first whose game time has reached it.
    auto after = [&](int frame, double seconds) {
        double t0 = -1;
        for (const Json& r : run.trace) {
            const int f = r["frame"].get<int>();
            if (f == frame && t0 < 0) t0 = r["t"].get<double>();
            if (t0 >= 0 && f > frame && r["t"].get<double>() >= t0 + seconds - 1e-6) return f;
        }
        return -1;
    };
    const std::vector<std::pair<std::string, int>> expected = {
        {"sounds/MusicOffice", levelFrame(1) + 1},
        {"sounds/Whoosh", whoosh1},
        {"sounds/Chime", chime1},
        {"sounds/DoorThud", door},
        {"sounds/WinJingle", after(won1, 1.5)},
        {"sounds/Click", level2},         // the NEXT button
        {"sounds/MusicRooftop", level2},  // level 2 is on a roof
        {"sounds/Whoosh", whoosh2},
        {"sounds/Chime", chime2},
        {"sounds/Punch", speaker},
        {"sounds/SpeakerFall", after(speaker, 0.2)},  // the speaker's fall waits 0.2 s
        {"sounds/WinJingle", after(won2, 1.5)},
    };
    EXPECT_EQ(
        std::vector(sounds.begin(), sounds.begin() + std::min(sounds.size(), expected.size())),
        expected);

    // Footsteps while the correct person walks to the door: in the frames the ridden walk
    // clip's own time reaches its steps (counted from the ridden state's start), each foot in
    // turn, leaning its way.
    const auto model = engine::Model::Load(
        std::string(GHOST_DATA_DIR) + "/models/CorrectPerson.glb", "CorrectPerson.glb");
    const engine::AnimationClip& walk = *model->FindClip("RiddenWalk");
    ASSERT_EQ(walk.events.size(), 2u);
    std::string person;
    for (const Json& p : run.OfKind("possession"))
        if (p["correct"] == true && person.empty()) person = p["person"];
    double ridden = -1;
    for (const Json& a : run.OfKind("animator.state"))
        if (a["object"] == person && a["state"] == "Ridden" && a["frame"] < door && ridden < 0)
            ridden = a["t"];
    ASSERT_GE(ridden, 0) << person;
    std::vector<Json> steps;
    for (const Json& s : run.OfKind("sound"))
        if (s["name"] == "sounds/Footstep" && s["frame"] > chime1 && s["frame"] < door)
            steps.push_back(s);
    EXPECT_GE(steps.size(), 4u);
    for (size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE("step at frame " + std::to_string(steps[k]["frame"].get<int>()));
        const double into = std::fmod(steps[k]["t"].get<double>() - ridden, walk.length);
        const engine::ClipEvent* reached = nullptr;
        for (const engine::ClipEvent& e : walk.events)
            if (into >= e.time - 1e-3 && into < e.time + 1.0 / 60 + 1e-3) reached = &e;
        ASSERT_NE(reached, nullptr) << into << " s into the clip";
        EXPECT_NEAR(steps[k]["pan"].get<double>(), 0.15 * reached->value, 1e-4);
        if (k > 0) {
            EXPECT_NE(steps[k]["pan"], steps[k - 1]["pan"]) << "the other foot";
        }
    }
}

// The sound button turns the sound off; the setting is kept in the preferences, so the next
// start is silent (the music goes on muted) until the button turns it on again.
TEST_F(EndToEnd, TheSoundSettingIsKeptAcrossARestart) {
    // The button sits in the top right corner; input is in pixels from the bottom left.
    const std::string tap = Script("0.5 down 935 1845\n0.55 up\n");
    auto effects = [](const RunResult& run) {
        std::vector<std::string> names;
        for (const Json& s : run.OfKind("sound"))
            if (s["bus"] == "effects") names.push_back(s["name"]);
        return names;
    };
    auto labels = [](const RunResult& run) {
        std::vector<std::string> texts;
        for (const Json& t : run.OfKind("ui.text"))
            if (t.value("text", "").rfind("SOUND", 0) == 0) texts.push_back(t["text"]);
        return texts;
    };
    auto stored = [&] {
        std::ifstream in(save_.path() / "save" / "preferences.json");
        return Json::parse(in, nullptr, false).value("SoundEnabled", -1);
    };

    RunResult off = Start({"--seconds", "1", "--input", tap});
    ASSERT_EQ(off.status, 0) << off.err;
    EXPECT_EQ(stored(), 0);
    EXPECT_EQ(labels(off), (std::vector<std::string>{"SOUND OFF"}));
    EXPECT_TRUE(effects(off).empty());  // the click of a button that mutes is not heard

    RunResult silent = Start({"--autoplay", "--levels", "1"});
    ASSERT_EQ(silent.status, 0) << silent.err;
    EXPECT_EQ(labels(silent), (std::vector<std::string>{"SOUND OFF"}));
    EXPECT_TRUE(effects(silent).empty());
    ASSERT_FALSE(silent.OfKind("sound").empty());
    EXPECT_EQ(silent.OfKind("sound")[0]["name"], "sounds/MusicOffice");
    ASSERT_FALSE(silent.OfKind("audio").empty());
    EXPECT_EQ(silent.OfKind("audio")[0]["muted"], true);

    RunResult on = Start({"--seconds", "1", "--input", tap});
    ASSERT_EQ(on.status, 0) << on.err;
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(effects(on), (std::vector<std::string>{"sounds/Click"}));
    EXPECT_EQ(labels(on), (std::vector<std::string>{"SOUND OFF", "SOUND ON"}));
}

}  // namespace

namespace {

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two games writing one folder mixed their saves and queues: the second one is turned away.
TEST_F(EndToEnd, ASecondGameOnTheSameSaveFolderIsRefused) {
    const fs::path folder = save_.path() / "save";
    fs::create_directories(folder);
    {
        engine::FolderLock first(folder.string());
        RunResult run = Start({"--frames", "2"});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(
            run.err.find("the save folder '" + folder.string() + "' is in use by another game"),
            std::string::npos)
            << run.err;
        EXPECT_FALSE(fs::exists(folder / "level.dat"));
    }
    EXPECT_EQ(Start({"--frames", "2"}).status, 0);
}

// Links planted where the game writes its temporary files would have sent the writes to their
// targets; the game replaces such links with files of its own.
TEST_F(EndToEnd, LinksPlantedAsTemporaryFilesAreNeverFollowed) {
    const fs::path folder = save_.path() / "save";
    fs::create_directories(folder);
    work_.Write("victim.txt", "keep me");
    for (const char* planted : {"level.dat.tmp", ".ghostgame-write-test.tmp"})
        fs::create_symlink(work_.path() / "victim.txt", folder / planted);
    RunResult run = Start({"--frames", "2"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(work_.path() / "victim.txt"), "keep me");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "level.dat")));
    EXPECT_EQ(fs::status(folder / "level.dat").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    for (const char* planted : {"level.dat.tmp", ".ghostgame-write-test.tmp"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder / planted))) << planted;
}

// A save that fails during play keeps the record in memory and is retried; a run that ends
// with it still unsaved says so and does not report success.
TEST_F(EndToEnd, ARunThatEndsWithUnsavedProgressSaysSoWithStatusOne) {
    const fs::path folder = save_.path() / "save";
    HeadlessOptions o;
    o.dataRoot = GHOST_DATA_DIR;
    o.saveRoot = folder.string();
    o.scene = "Loader";
    o.tracePath = TracePath();
    o.frames = 240;
    o.inputPath = Script("2 key W\n");
    bool blocked = false;
    o.afterFrame = [&](engine::World&) {
        // A folder where the temporary file goes makes every later save fail.
        if (!blocked) blocked = fs::create_directory(folder / "level.dat.tmp");
        return true;
    };
    testing::internal::CaptureStderr();
    const int status = RunHeadless(o);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("ghostgame: progress not saved: '" + (folder / "level.dat").string() +
                       "' could not be written"),
              std::string::npos)
        << err;
    EXPECT_NE(ReadFile(TracePath()).find("\"kind\":\"end\""), std::string::npos);
    // The folder in the way was the only fault.
    fs::remove(folder / "level.dat.tmp");
    o.afterFrame = nullptr;
    o.frames = 2;
    o.inputPath.clear();
    EXPECT_EQ(RunHeadless(o), 0);
}

}  // namespace
