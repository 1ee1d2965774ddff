// The game's `--frame-times FILE` log, run as the executable: one line for each rendered frame
// with its time, draw calls and triangles; a log that cannot be written fails the run at once.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/reliability/game_process.h"
#include "tests/support/test_world.h"

namespace {

using GameRun = reliability::FinishedRun;

// The child's standard error goes to a file inside `dir`, so each run needs a folder that lives
// until the run is over.
GameRun RunGame(const std::vector<std::string>& args, const test::TempDir& dir) {
    return reliability::RunToEnd(GHOSTGAME_PATH, args, dir.str() + "/stderr.txt");
}

// Fields start at -1, a value that fails the checks below, so an unset field cannot pass for a
// logged one.
struct Row {
    long frame = -1;
    double ms = -1;
    int drawCalls = -1, triangles = -1;
};

// Takes the first line as the header, then reads numbers split by any whitespace. Reading stops
// quietly at the first row that does not parse, so callers must check the row count.
std::vector<Row> ReadLog(const std::string& path, std::string& header) {
    std::ifstream in(path);
    std::getline(in, header);
    std::vector<Row> rows;
    // A row is kept only once its four numbers have been read, so a last line cut short is
    // dropped.
    for (Row r; in >> r.frame >> r.ms >> r.drawCalls >> r.triangles;) rows.push_back(r);
    return rows;
}

TEST(FrameLog, LogsEveryRenderedFrameWithItsDrawCallsAndTriangles) {
    struct Case {
        const char* what;
        std::vector<std::string> extra;
        size_t frames;
    };
    const Case cases[] = {
        {"a plain run", {"--frames", "40"}, 40},
        {"pictures taken on the way", {"--frames", "30", "--screenshot", "PIC", "--at", "0.2"}, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const std::string log = dir.str() + "/frames.tsv";
        std::vector<std::string> args = {"--headless",        "--autoplay",    "--save-dir",
                                         dir.str() + "/save", "--frame-times", log};
        // "PIC" stands in for the picture's path, which is unknown in the table because each case
        // makes its own folder.
        for (const std::string& a : c.extra) args.push_back(a == "PIC" ? dir.str() + "/p.png" : a);
        const GameRun run = RunGame(args, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        std::string header;
        const std::vector<Row> rows = ReadLog(log, header);
        EXPECT_EQ(header, "frame\tms\tdraw_calls\ttriangles");
        ASSERT_EQ(rows.size(), c.frames);
        for (size_t i = 0; i < rows.size(); ++i) {
            // Frames count from 0 without gaps or repeats: a 40-frame run logs 0 to 39, and taking
            // pictures must not add rows.
            EXPECT_EQ(rows[i].frame, static_cast<long>(i));
            EXPECT_GT(rows[i].ms, 0);
            // At least the sky and the level's floor and people.
            EXPECT_GE(rows[i].drawCalls, 3) << "frame " << i;
            EXPECT_GT(rows[i].triangles, 100) << "frame " << i;
        }
    }
}

TEST(FrameLog, AnUnwritableLogFailsTheRunNamingTheFile) {
    test::TempDir dir;
    // The parent folders do not exist, so opening the log for writing fails.
    const std::string log = dir.str() + "/no/such/folder/frames.tsv";
    const GameRun run = RunGame(
        {"--headless", "--frames", "5", "--save-dir", dir.str() + "/save", "--frame-times", log},
        dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(log), std::string::npos) << run.err;
}

}  // namespace
