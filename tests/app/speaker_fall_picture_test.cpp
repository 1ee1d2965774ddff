// The speaker's fall as the player sees it: the shipped level 2 played by the built-in player,
// pictured by the game's own follow camera as the bodyguard walks up to the speaker, and by the
// win's side camera just before the victory panel covers the stage.

#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/reliability/game_process.h"
#include "tests/support/test_world.h"

namespace {

using Json = nlohmann::json;

constexpr int kWidth = 540, kHeight = 960, kFps = 60;

struct Box {
    int x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;  // screen pixels, y down
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
    bool empty() const { return x1 < 0; }
    void Add(const Box& b) {
        x0 = std::min(x0, b.x0), y0 = std::min(y0, b.y0);
        x1 = std::max(x1, b.x1), y1 = std::max(y1, b.y1);
    }
    bool Meets(const Box& b) const { return x0 <= b.x1 && b.x0 <= x1 && y0 <= b.y1 && b.y0 <= y1; }
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << b.width() << "x" << b.height() << " at (" << b.x0 << ", " << b.y0 << ")";
}

// The level starts at level 2 from a fresh save; returns the trace.
std::vector<Json> PlayLevelTwo(const test::TempDir& dir, std::vector<std::string> extra) {
    std::filesystem::create_directories(dir.path() / "save");
    std::ofstream(dir.path() / "save" / "level.dat")
        << R"({"currentLevelIndex":1,"currentLevelNo":2,"levelIndicesToRepeat":[]})";
    const std::string trace = dir.str() + "/trace.jsonl";
    std::vector<std::string> args = {"--headless", "--autoplay", "--save-dir", dir.str() + "/save",
                                     "--screen",   "540x960",    "--fps",      std::to_string(kFps),
                                     "--trace",    trace};
    args.insert(args.end(), extra.begin(), extra.end());
    const reliability::FinishedRun run =
        reliability::RunToEnd(GHOSTGAME_PATH, args, dir.str() + "/stderr.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<Json> records;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) records.push_back(Json::parse(line));
    return records;
}

// The frame of the first record of `kind` whose `key` is `value`, or -1.
int FirstFrame(const std::vector<Json>& trace, const std::string& kind, const std::string& key,
               const std::string& value) {
    for (const Json& r : trace)
        if (r.value("kind", "") == kind && r.value(key, "") == value) return r["frame"];
    return -1;
}

// The run's time of a frame (pictures are taken on the run's clock; a win's slow motion holds
// the game clock back).
std::string AtFrame(int frame) {
    return std::to_string((frame + 0.5) / kFps);
}

// The speaker's suit: a dim blue grey (the bodyguard's suit is near black, the stage and the
// floor are lighter).
bool IsSuit(const unsigned char* p) {
    const int r = p[0], g = p[1], b = p[2];
    return r > 28 && r < 120 && b > r + 12 && b > g + 8 && b - r < 60;
}

// Boxes of the suit-coloured patches that touch neither side of the screen (walls do), leaving
// out specks.
constexpr int kFewestPixels = 20;
std::vector<Box> SuitPatches(const std::string& path) {
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 4);
    EXPECT_TRUE(px) << "cannot read " << path;
    if (!px) return {};
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    std::vector<char> seen(static_cast<size_t>(w) * h, 0);
    std::vector<Box> patches;
    std::vector<int> stack;
    for (int start = 0; start < w * h; ++start) {
        if (seen[start] || !IsSuit(px + 4 * start)) continue;
        Box box;
        int pixels = 0;
        seen[start] = 1;
        stack.push_back(start);
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            const int x = i % w, y = i / w;
            box.Add({x, y, x, y});
            ++pixels;
            const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& q : next) {
                if (q[0] < 0 || q[0] >= w || q[1] < 0 || q[1] >= h) continue;
                const int j = q[1] * w + q[0];
                if (seen[j] || !IsSuit(px + 4 * j)) continue;
                seen[j] = 1;
                stack.push_back(j);
            }
        }
        if (box.x0 > 0 && box.x1 < w - 1 && pixels >= kFewestPixels) patches.push_back(box);
    }
    stbi_image_free(px);
    return patches;
}

TEST(SpeakerFallPicture, TheSpeakerLiesLowAndWideAfterTheHitInTheGamesOwnView) {
    test::TempDir first;
    const std::vector<Json> played = PlayLevelTwo(first, {"--seconds", "20"});
    const int down = FirstFrame(played, "outcome", "name", "Speaker down");
    const int panel = FirstFrame(played, "log", "text", "Victory Panel Showing");
    const int sideView = FirstFrame(played, "camera", "name", "Speaker Camera");
    ASSERT_GT(down, kFps / 2) << "the built-in player did not take the speaker down";
    ASSERT_GT(panel, down + kFps) << "the victory panel covers the stage before the fall is over";
    ASSERT_GE(sideView, down) << "the win shows no side view of the stage";
    ASSERT_LE(sideView, down + 2) << "the side view comes late";

    // The same run again (the game steps at a fixed frame time), pictured this time.
    test::TempDir second;
    const std::string standingPic = second.str() + "/standing.png";
    const std::string lyingPic = second.str() + "/lying.png";
    const std::vector<Json> pictured = PlayLevelTwo(
        second, {"--frames", std::to_string(panel + 10), "--screenshot", standingPic, "--at",
                 AtFrame(down - kFps / 2), "--screenshot", lyingPic, "--at", AtFrame(panel - 2)});
    ASSERT_EQ(FirstFrame(pictured, "outcome", "name", "Speaker down"), down);

    // Standing: the tallest narrow patch of suit.
    Box standing;
    for (const Box& b : SuitPatches(standingPic))
        if (b.height() > 1.5 * b.width() && b.height() > standing.height()) standing = b;
    ASSERT_FALSE(standing.empty()) << "no upright speaker in " << standingPic;

    // Lying, seen side on: the suit's patches in the middle of the picture make one long, flat
    // shape in its lower half, bigger than the standing speaker was from behind the bodyguard.
    Box lying;
    const Box middle{kWidth / 8, kHeight / 4, kWidth * 7 / 8, kHeight * 7 / 8};
    for (const Box& b : SuitPatches(lyingPic))
        if (b.Meets(middle)) lying.Add(b);
    ASSERT_FALSE(lying.empty()) << "the speaker is not in " << lyingPic;
    EXPECT_GT(lying.width(), 2.5 * lying.height())
        << "not lying: standing " << standing << ", after the hit " << lying;
    EXPECT_GT(lying.width(), 1.5 * standing.height())
        << "too far off to see: standing " << standing << ", after the hit " << lying;
    EXPECT_GT(lying.y0, kHeight / 2) << "not on the floor: " << lying;
}

}  // namespace
