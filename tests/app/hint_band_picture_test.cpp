// The hints below the ghost as a phone shows them: the longest ones (level 16's, which wraps,
// and level 2's, which fits one line) keep clear of their band's ends, however the band is set
// in the shipped scene.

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

constexpr int kWidth = 540, kHeight = 960;

// The object named `name` anywhere in the scene's object tree, or null.
const Json* FindObject(const Json& objects, const std::string& name) {
    for (const Json& o : objects) {
        if (o.value("name", "") == name) return &o;
        if (o.contains("children"))
            if (const Json* found = FindObject(o["children"], name)) return found;
    }
    return nullptr;
}

const Json& RectOf(const Json& object) {
    for (const Json& c : object["components"])
        if (c.value("type", "") == "RectTransform") return c;
    throw std::runtime_error(object.value("name", "") + " has no RectTransform");
}

// The band's left and right edges in the picture's pixels, from the shipped scene: centred,
// its width in canvas units of a 1080-wide reference.
std::pair<int, int> BandColumns() {
    std::ifstream in(std::string(GHOST_DATA_DIR) + "/scenes/Game Scene.json");
    const Json scene = Json::parse(in);
    const Json* area = FindObject(scene["objects"], "Tutorial Area");
    EXPECT_NE(area, nullptr);
    if (!area) return {0, kWidth};
    const float width = RectOf(*area)["sizeDelta"][0].get<float>() * kWidth / 1080.0f;
    return {static_cast<int>(kWidth / 2 - width / 2), static_cast<int>(kWidth / 2 + width / 2)};
}

struct Ink {
    int x0 = kWidth, x1 = -1;
};

// The white text's columns within the band's columns, over the rows the band covers.
Ink TextColumns(const std::string& path, std::pair<int, int> band) {
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 4);
    EXPECT_TRUE(px) << "cannot read " << path;
    if (!px) return {};
    Ink ink;
    // The band stands 75 to 175 pixels above the bottom of a 960-high screen.
    for (int y = kHeight - 175; y < kHeight - 75; ++y)
        for (int x = std::max(0, band.first); x < std::min(w, band.second); ++x) {
            const unsigned char* p = px + 4 * (y * w + x);
            if (p[0] > 215 && p[1] > 215 && p[2] > 215) {
                ink.x0 = std::min(ink.x0, x);
                ink.x1 = std::max(ink.x1, x);
            }
        }
    stbi_image_free(px);
    return ink;
}

TEST(HintBandPicture, LongHintsKeepClearOfTheBandsEnds) {
    struct Case {
        int index, number;
        double at;  // seconds: a second after the hint opens
        const char* hint;
    };
    const std::pair<int, int> band = BandColumns();
    for (const Case& c : {Case{15, 16, 5.0, "Hop from person to person before each ride ends!"},
                          Case{1, 2, 6.0, "Don't get caught while you're a ghost "}}) {
        SCOPED_TRACE(c.number);
        test::TempDir dir;
        std::filesystem::create_directories(dir.path() / "save");
        std::ofstream(dir.path() / "save" / "level.dat")
            << R"({"currentLevelIndex":)" << c.index << R"(,"currentLevelNo":)" << c.number
            << R"(,"levelIndicesToRepeat":[]})";
        const std::string picture = dir.str() + "/hint.png";
        const std::string trace = dir.str() + "/trace.jsonl";
        const reliability::FinishedRun run = reliability::RunToEnd(
            GHOSTGAME_PATH,
            {"--headless", "--autoplay", "--save-dir", dir.str() + "/save", "--screen", "540x960",
             "--seconds", std::to_string(c.at + 0.2), "--trace", trace, "--screenshot", picture,
             "--at", std::to_string(c.at)},
            dir.str() + "/stderr.txt");
        ASSERT_EQ(run.status, 0) << run.err;
        bool shown = false;
        std::ifstream in(trace);
        for (std::string line; std::getline(in, line);) {
            const Json r = Json::parse(line);
            shown |= r.value("kind", "") == "ui.text" && r.value("text", "") == c.hint &&
                     r["t"].get<double>() < c.at - 0.5;
        }
        ASSERT_TRUE(shown) << "the hint was not up in time for the picture";
        const Ink ink = TextColumns(picture, band);
        ASSERT_GE(ink.x1, 0) << "no text in the band";
        constexpr int kMargin = 8;
        EXPECT_GE(ink.x0, band.first + kMargin) << "band " << band.first << "-" << band.second;
        EXPECT_LE(ink.x1, band.second - kMargin) << "band " << band.first << "-" << band.second;
    }
}

}  // namespace
