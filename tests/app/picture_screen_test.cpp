// Pictures of a headless run show the run's own screen (--screen): a script's tap lands where
// it lands without pictures, and the picture is that screen, pixel for pixel or scaled.

#include <gtest/gtest.h>
#include <stb_image.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/reliability/game_process.h"
#include "tests/support/test_world.h"

namespace {

using Json = nlohmann::json;

struct GameRun {
    int status = -1;
    std::string err;
    std::vector<Json> trace;
};

GameRun RunGame(const test::TempDir& dir, std::vector<std::string> extra) {
    const std::string trace = dir.str() + "/trace.jsonl";
    std::vector<std::string> args = {
        "--headless", "--save-dir", dir.str() + "/save", "--trace", trace, "--seconds", "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    const reliability::FinishedRun finished =
        reliability::RunToEnd(GHOSTGAME_PATH, args, dir.str() + "/stderr.txt");
    GameRun run;
    run.status = finished.status;
    run.err = finished.err;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) run.trace.push_back(Json::parse(line));
    return run;
}

// The sound button's label after the run's taps (empty: never changed).
std::string SoundLabel(const GameRun& run) {
    std::string label;
    for (const Json& r : run.trace)
        if (r.value("kind", "") == "ui.text" && r.value("text", "").rfind("SOUND", 0) == 0)
            label = r["text"];
    return label;
}

TEST(PictureScreen, PicturesShowTheRunsScreenAndScriptedTapsLandAsWithout) {
    // The SOUND button in the top right corner of a 360x640 screen, in pixels from the
    // bottom left.
    const std::string tap = "0.5 down 310 615\n0.55 up\n";
    struct Case {
        const char* what;
        std::vector<std::string> pictureOptions;
        int width, height;  // of the picture; 0: no picture
    };
    const Case cases[] = {
        {"no pictures", {}, 0, 0},
        {"pictures at the screen's size", {}, 360, 640},
        {"pictures scaled by their width", {"--screenshot-width", "180"}, 180, 320},
        {"pictures scaled by their height", {"--screenshot-height", "1280"}, 720, 1280},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        dir.Write("tap.txt", tap);
        const std::string picture = dir.str() + "/shot.png";
        std::vector<std::string> extra = {"--screen", "360x640", "--input", dir.str() + "/tap.txt"};
        if (c.width > 0) {
            extra.insert(extra.end(), {"--screenshot", picture, "--at", "0.9"});
            extra.insert(extra.end(), c.pictureOptions.begin(), c.pictureOptions.end());
        }
        const GameRun run = RunGame(dir, extra);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(SoundLabel(run), "SOUND OFF") << "the tap missed the sound button";
        if (c.width == 0) continue;
        int w = 0, h = 0, n = 0;
        unsigned char* px = stbi_load(picture.c_str(), &w, &h, &n, 4);
        ASSERT_TRUE(px) << "cannot read " << picture;
        stbi_image_free(px);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

TEST(PictureScreen, APictureSizeOfAnotherShapeIsRefusedNamingBoth) {
    test::TempDir dir;
    const GameRun run =
        RunGame(dir, {"--screen", "360x640", "--screenshot", dir.str() + "/shot.png", "--at", "0.5",
                      "--screenshot-width", "300", "--screenshot-height", "300"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--screenshot-width 300"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("360x640"), std::string::npos) << run.err;
}

}  // namespace
