// The renderer's parts that need no GL: what a frame shows, text layout, particles, and the
// window's coordinates and frame times.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "engine/renderer/font.h"
#include "engine/renderer/mip_chain.h"
#include "engine/renderer/particles.h"
#include "engine/renderer/program_cache.h"
#include "engine/renderer/scene_snapshot.h"
#include "engine/renderer/skin_detail.h"
#include "engine/window/frame_pacer.h"
#include "engine/window/input_feed.h"
#include "tests/engine/renderer/renderer_fixture.h"

namespace {

using engine::Color;
using engine::Rect;
using engine::Vector2;
using engine::Vector3;
using engine::gfx::ImageStyle;
using engine::gfx::SceneSnapshot;

class SnapshotTest : public test::RenderSceneTest {
protected:
    // Returns a new snapshot each time, while the collector lives as long as the test. A test that
    // changes the world and snaps again therefore also covers a collector that has already been
    // used.
    SceneSnapshot Snap() {
        SceneSnapshot s;
        collector_.Collect(world(), s);
        return s;
    }
    engine::gfx::SceneCollector collector_;
};

// Finds a shape by where its model matrix puts the local origin, to within a millimetre, and
// returns the first match or null. The pointer aims into s.shapes, so it must not be used once s
// is assigned again; the test below calls this anew after each Snap().
const engine::gfx::ShapeDraw* ShapeAt(const SceneSnapshot& s, Vector3 where) {
    for (const auto& d : s.shapes)
        if (Vector3::Distance(d.model.TransformPoint({}), where) < 1e-3f) return &d;
    return nullptr;
}

TEST_F(SnapshotTest, ShapesShowTheirEffectiveColoursOutlinesAndTheSky) {
    LoadRenderTest();
    SceneSnapshot s = Snap();
    EXPECT_TRUE(s.sky.present);
    EXPECT_EQ(s.sky.top, Color(0.25f, 0.45f, 0.85f));
    EXPECT_FLOAT_EQ(s.sky.exponent, 0.8f);
    EXPECT_EQ(ShapeAt(s, {0, 0, 0}) != nullptr, true) << "the floor";
    // The sky travels in s.sky, apart from the shapes. A shape with the sky's top colour would
    // mean the sky is also drawn as an ordinary mesh.
    for (const auto& d : s.shapes) EXPECT_NE(d.color, Color(0.25f, 0.45f, 0.85f)) << "sky drawn";

    const auto* person = ShapeAt(s, {1.5f, 1, 0});
    // Stops the test when nothing stands at the point, because the next lines read through the
    // pointer.
    ASSERT_TRUE(person);
    EXPECT_EQ(person->shape, engine::PrimitiveShape::Capsule);
    EXPECT_EQ(person->color, Color(0.9f, 0.35f, 0.3f));
    ASSERT_TRUE(person->outline);
    EXPECT_EQ(person->outline->frontColor(), Color(1, 0.9f, 0.1f));
    EXPECT_EQ(ShapeAt(s, {-1.5f, 1, 1})->outline, nullptr);

    // An override block changes one renderer; a disabled outline and a hidden object vanish.
    auto* renderer = Find<engine::SkinnedMeshRenderer>("Person");
    engine::MaterialPropertyBlock block;
    block.SetColor("_Color", Color(0, 1, 0));
    renderer->SetPropertyBlock(block);
    Find<engine::Outline>("Person")->SetEnabled(false);
    // The guard is the shape found at (-1.5, 1, 1) above, so a null result there after the next
    // Snap() shows that hiding the object took it out.
    world().FindByName("Guard")->SetActive(false);
    s = Snap();
    EXPECT_EQ(ShapeAt(s, {1.5f, 1, 0})->color, Color(0, 1, 0));
    EXPECT_EQ(ShapeAt(s, {1.5f, 1, 0})->outline, nullptr);
    EXPECT_EQ(ShapeAt(s, {-1.5f, 1, 1}), nullptr);
    // The green comes from the block alone. The shared material keeps its own colour, so other
    // renderers that use it do not change along with this one.
    EXPECT_EQ(Find<engine::SkinnedMeshRenderer>("Person")->sharedMaterial()->GetColor("_Color"),
              Color(0.9f, 0.35f, 0.3f));

    // A skinned renderer is drawn at its root bone.
    Find<engine::SkinnedMeshRenderer>("Person")->rootBone =
        &world().FindByName("Crate")->transform();
    s = Snap();
    // The person's own transform has not moved. An empty place here shows that the root bone's
    // position replaces it and does not add a second draw.
    EXPECT_EQ(ShapeAt(s, {1.5f, 1, 0}), nullptr);
    // The crate may have a shape of its own at this point, and ShapeAt would return whichever
    // comes first. The override's green, still set from above, tells the person apart, and the
    // count of 1 rules out a double draw.
    EXPECT_EQ(std::count_if(s.shapes.begin(), s.shapes.end(),
                            [](const auto& d) {
                                return d.color == Color(0, 1, 0) &&
                                       Vector3::Distance(d.model.TransformPoint({}),
                                                         {-3, 0.5f, 2}) < 1e-3f;
                            }),
              1);
}

TEST_F(SnapshotTest, CameraFollowsTheDirectorsLiveCamera) {
    LoadRenderTest();
    SceneSnapshot s = Snap();
    EXPECT_EQ(s.view.position, Vector3(0, 7, -10));
    EXPECT_FLOAT_EQ(s.view.fieldOfView, 55);
    // Priority decides which camera is live. The switch needs a frame to run before the snapshot,
    // and with no blend one frame is enough to reach the new position and field of view.
    world().FindByName("Close")->GetComponent<engine::VirtualCamera>()->SetPriority(20);
    Frames(1);
    s = Snap();
    EXPECT_EQ(s.view.position, Vector3(4, 2.5f, -3)) << "blend time 0 cuts";
    EXPECT_FLOAT_EQ(s.view.fieldOfView, 50);
    // The floor's centre is in front of the camera.
    EXPECT_GT(s.viewMatrix().TransformPoint({0, 0, 0}).z, 0);
}

TEST_F(SnapshotTest, UiFollowsRoutingOrderWithFillsAndScaledText) {
    LoadRenderTest();
    SceneSnapshot s = Snap();
    std::vector<std::string> order;
    // Names are compared in list order because a later entry is painted over an earlier one: the
    // button's label has to follow the button.
    for (const auto& d : s.ui) order.push_back(d.graphic->gameObject().name());
    const std::vector<std::string> expected = {
        "Level Label", "Objective", "Timer", "Bar Back", "Bar", "Next Button", "Next Label"};
    // The checks below pick entries by index, so they hold only for this order: 0 is the label, 2
    // the ring and 4 the bar.
    EXPECT_EQ(order, expected);
    EXPECT_EQ(s.ui[2].style, ImageStyle::Ring);
    EXPECT_FLOAT_EQ(s.ui[2].fill, 0.65f);
    EXPECT_EQ(s.ui[4].style, ImageStyle::Bar);
    EXPECT_FLOAT_EQ(s.ui[0].pixelSize, 48) << "96 canvas units at half the reference size";
    // In screen pixels from the bottom left: 70 + 400 / 2 = 270 is the middle of the 540 wide
    // screen, and the top edge at 830 + 70 = 900 lies 60 below the screen's top.
    EXPECT_EQ(s.ui[0].rect, Rect(70, 830, 400, 70));

    // Empty text, an empty fill and a transparent image draw nothing.
    Find<engine::Text>("Level Label")->SetText("");
    Find<engine::Image>("Timer")->SetFillAmount(0);
    Find<engine::Image>("Bar Back")->SetColor(Color(0, 0, 0, 0));
    s = Snap();
    // Seven graphics less the three just emptied leave four. Their objects stay active, so it is
    // the contents that keep them off the list.
    EXPECT_EQ(s.ui.size(), expected.size() - 3);
}

TEST(ImageStyleTest, SpriteNamesAndFillsPickTheShape) {
    // The name is matched without regard to case and anywhere in the text ("TimerRing", "ring"),
    // and it wins over the fill: "Circle" at 0.3 stays a disc. Without such a name the fill
    // decides, so 0.99 gives a bar and 1 a plain rectangle.
    const struct {
        const char* sprite;
        float fill;
        ImageStyle style;
    } cases[] = {{"TimerRing", 0.5f, ImageStyle::Ring},
                 {"ring", 1, ImageStyle::Ring},
                 {"Circle", 0.3f, ImageStyle::Disc},
                 {"disc_fill", 1, ImageStyle::Disc},
                 {"", 0.99f, ImageStyle::Bar},
                 {"Panel", 1, ImageStyle::Rect},
                 {"", 1, ImageStyle::Rect}};
    for (const auto& c : cases)
        EXPECT_EQ(engine::gfx::ClassifyImage(c.sprite, c.fill), c.style)
            << c.sprite << " " << c.fill;
}

// Shares one baked atlas among the tests of the suite: it is made before the first of them and
// deleted after the last. Without an installed font the pointer stays null and SetUp skips the
// test, so the test bodies can use font_ without checking it.
class FontTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string path = engine::gfx::FindDefaultFontPath();
        if (!path.empty()) font_ = new engine::gfx::FontAtlas(path);
    }
    static void TearDownTestSuite() {
        delete font_;
        font_ = nullptr;
    }
    void SetUp() override {
        if (!font_) GTEST_SKIP() << "no DejaVu Sans font installed (fonts-dejavu-core)";
    }
    static Rect Bounds(const std::vector<engine::gfx::GlyphQuad>& q) {
        // Starts inside out, so the first quad sets all four edges. An empty list would give a
        // negative size, so callers make sure there are quads first. Needs x0 <= x1 and y0 <= y1
        // in a quad, with y growing upwards.
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (const auto& g : q) {
            x0 = std::min(x0, g.x0), y0 = std::min(y0, g.y0);
            x1 = std::max(x1, g.x1), y1 = std::max(y1, g.y1);
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }
    static engine::gfx::FontAtlas* font_;
};
engine::gfx::FontAtlas* FontTest::font_ = nullptr;

// A world-space canvas stands at its object: centred on the object's projected point, sized by
// its metres and the distance, and drawn before (under) every screen-space canvas.
TEST_F(SnapshotTest, WorldCanvasesStandAtTheirObjectsUnderTheScreenPanels) {
    // The fixture's constructor points dataRoot at the stored test scenes. This test brings its
    // scene as text, so the root moves to data_'s own folder before the world is first asked for.
    config_.dataRoot = data_.path().string();
    world().Service<engine::Screen>().SetSize(540, 960);
    LoadScene(R"([
      {"name": "Director", "components": [{"type": "CameraDirector"}]},
      {"name": "Cam", "position": [0, 0, -10], "components": [
        {"type": "VirtualCamera", "fieldOfView": 60}]},
      {"name": "Panel Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Panel", "components": [{"type": "RectTransform", "sizeDelta": [400, 400]},
                                         {"type": "Image", "color": [0, 0, 0, 1]}]}]},
      {"name": "Near", "position": [0, 0, 0], "components": [
        {"type": "Canvas", "referenceResolution": [100, 100], "worldSpace": true,
         "worldHeight": 1}], "children": [
        {"name": "Near Ring", "components": [{"type": "RectTransform", "sizeDelta": [50, 50]},
                                             {"type": "Image", "sprite": "Ring"}]}]},
      {"name": "Far", "position": [2, 1, 10], "components": [
        {"type": "Canvas", "referenceResolution": [100, 100], "worldSpace": true,
         "worldHeight": 1}], "children": [
        {"name": "Far Ring", "components": [{"type": "RectTransform", "sizeDelta": [50, 50]},
                                            {"type": "Image", "sprite": "Ring"}]}]},
      {"name": "Behind", "position": [0, 0, -20], "components": [
        {"type": "Canvas", "worldSpace": true}], "children": [
        {"name": "Behind Ring", "components": [{"type": "RectTransform"},
                                               {"type": "Image"}]}]}])");
    Frames(1);
    const SceneSnapshot s = Snap();
    std::vector<std::string> order;
    for (const auto& d : s.ui) order.push_back(d.graphic->gameObject().name());
    // Farthest first, so that nearer canvases cover farther ones: Far is 20 m from the camera at z
    // = -10, Near is 10 m. The ring at z = -20 is behind the camera and must be missing
    // altogether.
    EXPECT_EQ(order, (std::vector<std::string>{"Far Ring", "Near Ring", "Panel"}));
    // 10 m away a 60 degree view is 11.55 m high: half a metre is 960 * 0.5 / 11.55 pixels.
    const float pixelsPerMetre10 = 960.0f / (2 * std::tan(30 * engine::Mathf::Deg2Rad) * 10);
    const auto& far = s.ui[0];
    const auto& near = s.ui[1];
    EXPECT_NEAR(near.rect.center().x, 270, 0.5f);
    EXPECT_NEAR(near.rect.center().y, 480, 0.5f);
    // The canvas is 100 units high and 1 m tall in the world, so the 50 unit ring is half a metre:
    // 0.5 * 83.14 = 41.6 pixels.
    EXPECT_NEAR(near.rect.width, 0.5f * pixelsPerMetre10, 0.5f);
    EXPECT_NEAR(far.rect.width, near.rect.width / 2, 0.5f);
    // At 20 m a metre covers half as many pixels, 41.6, which is why the scale is divided by 2.
    // The offset of 2 m then puts the centre at 270 + 83.1 = 353.1, and 1 m up gives 480 + 41.6 =
    // 521.6.
    EXPECT_NEAR(far.rect.center().x, 270 + 2 * pixelsPerMetre10 / 2, 0.5f);
    EXPECT_NEAR(far.rect.center().y, 480 + 1 * pixelsPerMetre10 / 2, 0.5f);
    EXPECT_EQ(near.style, ImageStyle::Ring);
}

TEST_F(FontTest, LabelsAreCentredAndWrappedInsideTheirRectangle) {
    std::vector<engine::gfx::GlyphQuad> quads;
    const Rect rect{100, 200, 300, 100};
    font_->Layout("LEVEL 1", 40, rect, quads);
    // The text has seven characters, but the space makes no quad. The assertion also guards
    // Bounds, which needs at least one.
    ASSERT_EQ(quads.size(), 6u) << "one quad per visible glyph";
    Rect b = Bounds(quads);
    EXPECT_NEAR(b.center().x, rect.center().x, 2);
    // Bounds measures the glyph quads and not the line box, so centring is checked to within a few
    // pixels: 2 across, 8 up and down.
    EXPECT_NEAR(b.center().y, rect.center().y, 8);
    EXPECT_GT(b.height, 20);

    // Too wide for one line: broken at spaces, every line inside the width, stacked downwards.
    quads.clear();
    font_->Layout("Possess the right person and reach the door", 40, rect, quads);
    b = Bounds(quads);
    EXPECT_GE(b.x, rect.x - 1);
    EXPECT_LE(b.x + b.width, rect.x + rect.width + 1);
    // More than 100 pixels is also more than the rectangle's height. Text that does not fit is not
    // cut off; it sticks out above and below, still centred on the rectangle.
    EXPECT_GT(b.height, 2.5f * 40) << "three lines or more";
    EXPECT_NEAR(b.center().y, rect.center().y, 12);

    // Unknown and malformed characters show as '?', and a newline breaks the line.
    quads.clear();
    // The three bytes E4 B8 80 are one well-formed character that the atlas lacks, and FF can
    // never occur in UTF-8. Each gives a single quad, so with the 'a' there are three; the newline
    // gives none.
    font_->Layout("a\xE4\xB8\x80\n\xFF", 40, rect, quads);
    EXPECT_EQ(quads.size(), 3u);
    // With y growing upwards, the bottom of the first line must be above the top of the second;
    // one pixel of overlap is allowed.
    EXPECT_GT(quads[0].y0, quads[2].y1 - 1) << "the second line is below the first";
}

// The web build ships the font cut to the atlas's characters (tools/fontsubset): it must bake
// the same atlas and lay text out the same way as the whole font.
// The atlas is only as tall as its glyphs need (it is uploaded with every level at start-up),
// and every glyph, the widest and the lowest included, lies inside it whole.
TEST_F(FontTest, TheAtlasIsAsShortAsItsGlyphsAllow) {
    EXPECT_EQ(font_->width(), 1024);
    EXPECT_LE(font_->height(), 512);
    // True only for a power of two: 512 & 511 is 0, while 384 & 383 is 256.
    EXPECT_EQ(font_->height() & (font_->height() - 1), 0) << font_->height();
    std::string all;
    for (char c = 32; c < 127; ++c) all += c;
    all += "\u00e9\u00c0\u00ff\u2026\u20ac\u2605\u2713\u2192\uFFFD";
    std::vector<engine::gfx::GlyphQuad> quads;
    font_->Layout(all, 48, {0, 0, 0, 0}, quads);
    // ASCII 32 to 126 is 95 characters, of which the space draws nothing. More than 95 quads
    // therefore means that some of the nine added characters were laid out too.
    ASSERT_GT(quads.size(), 95u);
    int lowest = 0;
    for (const auto& q : quads) {
        for (float t : {q.t0, q.t1}) EXPECT_TRUE(t >= 0 && t <= 1) << t;
        // Turns the texture coordinate back into a row of the atlas. If the lowest row were in the
        // upper half, as row 200 of 512 would be, an atlas of half the height would have held the
        // glyphs.
        lowest = std::max(lowest, static_cast<int>(std::max(q.t0, q.t1) * font_->height()));
    }
    // Not a size too big either: the glyphs reach into the atlas's lower half.
    EXPECT_GT(lowest, font_->height() / 2);
}

TEST_F(FontTest, TheCutFontBakesTheSameAtlasAsTheWholeFont) {
    const std::string cutPath = std::string(GHOST_DATA_DIR) + "/../web/fonts/GhostText.ttf";
    engine::gfx::FontAtlas cut(cutPath);
    ASSERT_EQ(cut.width(), font_->width());
    ASSERT_EQ(cut.height(), font_->height());
    // Compared inside EXPECT_TRUE, so a failure prints the message and not a run of pixel values.
    // The sizes are asserted first, because equal bytes mean the same picture only at equal width.
    EXPECT_TRUE(cut.pixels() == font_->pixels()) << "the atlas pixels differ";
    const Rect rect{0, 0, 400, 300};
    // The second text is split before the 5 because a hex escape takes every hex digit that
    // follows it: written in one piece, \xAC5 would be read as a single, too large value.
    for (const char* text : {"LEVEL 1 COMPLETED!",
                             "Caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x82\xAC"
                             "5 \xE2\x86\x92 \xE2\x9C\x93",
                             "\xC3\x85ngstr\xC3\xB6m \xC2\xBD\xC3\x97\xC3\xB7 ~{|}"}) {
        std::vector<engine::gfx::GlyphQuad> whole, part;
        font_->Layout(text, 37, rect, whole);
        cut.Layout(text, 37, rect, part);
        ASSERT_EQ(whole.size(), part.size()) << text;
        for (size_t i = 0; i < whole.size(); ++i) {
            EXPECT_FLOAT_EQ(whole[i].x0, part[i].x0) << text << " glyph " << i;
            EXPECT_FLOAT_EQ(whole[i].y1, part[i].y1) << text << " glyph " << i;
            EXPECT_FLOAT_EQ(whole[i].s0, part[i].s0) << text << " glyph " << i;
            EXPECT_FLOAT_EQ(whole[i].t1, part[i].t1) << text << " glyph " << i;
        }
    }
}

TEST(MipChainTest, EachLevelAveragesTheBlocksItCovers) {
    struct Case {
        const char* what;
        int width, height;
        std::vector<uint8_t> pixels, next;
    };
    // A block's mean is rounded to the nearest: 0 + 255 + 255 + 0 = 510 gives 127.5 and so 128,
    // and 62 / 4 = 15.5 gives 16. A side is halved rounding down but never goes below 1, so an
    // image one pixel wide or high averages pairs, and a single pixel is passed on as it is.
    const Case cases[] = {
        {"2x2 blocks, rounded", 4, 2, {0, 255, 10, 11, 255, 0, 20, 21}, {128, 16}},
        {"an odd width leaves its last column out", 3, 2, {0, 0, 90, 0, 0, 30}, {0}},
        {"a single column pairs its rows", 1, 4, {0, 100, 200, 200}, {50, 200}},
        {"a single row", 4, 1, {0, 100, 200, 200}, {50, 200}},
        {"down to one pixel", 1, 1, {77}, {77}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> out;
        engine::gfx::HalveImage(c.pixels.data(), c.width, c.height, out);
        EXPECT_EQ(out, c.next);
    }
}

TEST(ProgramFileTest, OnlyAWholeFileOfTheSameDriverAndSourcesIsTakenBack) {
    using engine::gfx::DecodeProgramFile;
    using engine::gfx::EncodeProgramFile;
    const std::string driver = "Vendor\nRenderer 1\nES 3.0 v22";
    const uint64_t sources = 0x1234abcd5678ef00ull;
    engine::gfx::ProgramBinary binary{0x8741, {}};
    // Cut to a byte, i * 7 takes all 256 values within the first 256 steps, so zero bytes,
    // newlines and high bytes all have to survive the round trip.
    for (int i = 0; i < 300; ++i) binary.bytes.push_back(static_cast<uint8_t>(i * 7));
    const std::string file = EncodeProgramFile(driver, sources, binary);

    const auto back = DecodeProgramFile(file, driver, sources);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->format, binary.format);
    EXPECT_EQ(back->bytes, binary.bytes);

    // One flipped bit leaves the file's length and the given driver and sources as they were, so
    // only a check over the contents can notice it.
    std::string flipped = file;
    flipped[file.size() - 10] ^= 0x20;
    std::string badMagic = file;
    badMagic[0] = 'X';
    const std::string hugeSize = [&] {
        // The driver line's length claims more than the file holds.
        std::string f = file;
        // These bytes belong to the driver text's length. The decoder has to compare such a length
        // with what the file holds before it reads that far.
        f[8] = static_cast<char>(0xff), f[9] = static_cast<char>(0xff);
        return f;
    }();
    struct Case {
        const char* what;
        std::string file, driver;
        uint64_t sources;
    };
    // Each row departs in one respect from the call accepted above, so a refusal can be traced to
    // that one check. The last row is well formed but carries no program bytes, which counts as no
    // program.
    const Case cases[] = {
        {"a byte of the binary damaged", flipped, driver, sources},
        {"cut short", file.substr(0, file.size() - 1), driver, sources},
        {"cut inside the header", file.substr(0, 20), driver, sources},
        {"a byte too many", file + "x", driver, sources},
        {"another driver's", file, "Vendor\nRenderer 2\nES 3.0 v22", sources},
        {"a newer driver version", file, "Vendor\nRenderer 1\nES 3.0 v23", sources},
        {"other sources (stale)", file, driver, sources + 1},
        {"not a program file", badMagic, driver, sources},
        {"a length beyond the file", hugeSize, driver, sources},
        {"empty", "", driver, sources},
        {"no binary in it", EncodeProgramFile(driver, sources, {0x8741, {}}), driver, sources},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(DecodeProgramFile(c.file, c.driver, c.sources).has_value());
    }
}

TEST(ProgramFileTest, TheFolderIsTheUsersCacheAndNeverARelativePath) {
    struct Case {
        const char* what;
        const char* xdg;  // null: unset
        const char* home;
        std::string expected;
    };
    // Only an absolute XDG_CACHE_HOME is used; unset, empty and relative values fall back to
    // .cache under HOME. When HOME is empty as well, the result is an empty path and not one
    // relative to the working directory.
    const Case cases[] = {
        {"the cache home", "/tmp/c", "/home/p", "/tmp/c/ghostgame/programs"},
        {"unset: under home", nullptr, "/home/p", "/home/p/.cache/ghostgame/programs"},
        {"empty: under home", "", "/home/p", "/home/p/.cache/ghostgame/programs"},
        {"relative: ignored", "data", "/home/p", "/home/p/.cache/ghostgame/programs"},
        {"nothing usable", "cache", "", ""},
    };
    const char* savedXdg = std::getenv("XDG_CACHE_HOME");
    const char* savedHome = std::getenv("HOME");
    // The values are copied because setenv may invalidate what getenv returned. Afterwards the old
    // pointers serve only to tell whether a variable was set at all.
    const std::string xdgBefore = savedXdg ? savedXdg : "", homeBefore = savedHome ? savedHome : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.xdg)
            setenv("XDG_CACHE_HOME", c.xdg, 1);
        else
            unsetenv("XDG_CACHE_HOME");
        setenv("HOME", c.home, 1);
        // An expectation and not an assertion: an assertion would leave the function on failure
        // and skip the restoring below, and later tests in this process would see the changed
        // environment.
        EXPECT_EQ(engine::gfx::DefaultProgramCacheFolder(), c.expected);
    }
    if (savedXdg)
        setenv("XDG_CACHE_HOME", xdgBefore.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
    if (savedHome)
        setenv("HOME", homeBefore.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST(Utf8Test, DecodesAndRejectsMalformedBytes) {
    // Two bytes traced: C3 gives 3 and A9 gives 0x29, so 3 * 64 + 41 = 233 = 0xE9. A broken
    // sequence costs one replacement character and does not swallow the next byte: after E2 the 28
    // is still read as '(', and the stray A1 is replaced by itself.
    const struct {
        std::string text;
        std::vector<uint32_t> codes;
    } cases[] = {{"Az", {'A', 'z'}},         {"\xC3\xA9", {0xE9}},
                 {"\xE2\x80\xA6", {0x2026}}, {"\xF0\x9F\x98\x80", {0x1F600}},
                 {"\xC3", {0xFFFD}},         {"\xE2\x28\xA1", {0xFFFD, '(', 0xFFFD}},
                 {"\x80x", {0xFFFD, 'x'}}};
    for (const auto& c : cases) {
        std::vector<uint32_t> got;
        // The loop has no step of its own, since NextCodepoint moves i. It must advance by at
        // least one byte even on malformed input, or this would never end.
        for (size_t i = 0; i < c.text.size();) got.push_back(engine::gfx::NextCodepoint(c.text, i));
        EXPECT_EQ(got, c.codes) << c.text;
    }
}

class ParticleTest : public test::WorldTest {
protected:
    void SetUp() override { engine::RegisterRenderTypes(); }
    // Mean distance of the particles from a point.
    float MeanDistance(Vector3 p) {
        float sum = 0;
        int n = 0;
        world().Service<engine::gfx::ParticleSimulation>().ForEach(
            [&](const engine::gfx::Particle& q) {
                sum += Vector3::Distance(q.position, p);
                ++n;
            });
        // With no particle alive the result is 0 and not a division by zero, so a 0 does not show
        // that particles sit on the point.
        return n ? sum / n : 0;
    }
    // Puts the field 3 m from the effect at the origin, well inside its range of 10. The gravity
    // is the one thing that differs between calls, so two runs can be compared by it.
    void LoadEffect(float gravity) {
        LoadScene(R"([
          {"name": "Field", "position": [3, 0, 0], "components": [
            {"type": "ParticleSystemForceField", "endRange": 10, "gravity": )" +
                  std::to_string(gravity) + R"(}]},
          {"name": "Fx", "components": [{"type": "ParticleSystem",
            "main": {"startSpeed": 0.5, "startLifetime": 3}}]}])");
        // The result is dropped. The call makes sure the world has its simulation before the
        // caller runs the first frames.
        world().Service<engine::gfx::ParticleSimulation>();
    }
};

TEST_F(ParticleTest, FieldsPullParticlesAndHiddenEffectsLoseThem) {
    LoadEffect(0);
    Frames(60);
    auto& sim = world().Service<engine::gfx::ParticleSimulation>();
    const size_t alive = sim.particleCount();
    // The 60 frames make up about one second and a particle lives for 3, so none has died yet and
    // the count equals one second of emission.
    EXPECT_NEAR(static_cast<float>(alive), engine::gfx::ParticleSimulation::kEmissionRate, 2);
    const float drift = MeanDistance({3, 0, 0});

    // A new world for each run; particles and fields left from the run before would change the
    // mean.
    world_.reset();
    LoadEffect(6);
    Frames(60);
    EXPECT_LT(MeanDistance({3, 0, 0}), drift - 0.5f) << "pulled towards the field";

    // External forces off: the field no longer acts.
    world_.reset();
    LoadEffect(6);
    world().FindByName("Fx")->GetComponent<engine::ParticleSystem>()->externalForces().enabled =
        false;
    Frames(60);
    // The pulled run had to be more than 0.5 nearer than the drift and this one must stay within
    // 0.3 of it, so the two outcomes cannot be mistaken for each other.
    EXPECT_NEAR(MeanDistance({3, 0, 0}), drift, 0.3f);

    world().FindByName("Fx")->SetActive(false);
    // One frame after hiding is enough: the particles are dropped at once and do not live out
    // their 3 seconds.
    Frames(1);
    EXPECT_EQ(world().Service<engine::gfx::ParticleSimulation>().particleCount(), 0u);
}

TEST_F(ParticleTest, ShowingParticlesLeavesTheGameRandomSequenceAlone) {
    LoadEffect(1);
    Frames(30);
    // Taken after 30 frames with particles and compared with the same draw after 30 frames of an
    // empty world. The two agree only if both worlds start the sequence alike and the simulation
    // draws its random numbers from elsewhere.
    const float a = engine::Random::value();
    world_.reset();
    LoadScene("[]");
    Frames(30);
    EXPECT_EQ(engine::Random::value(), a);
}

TEST(WindowCoordinatesTest, WindowPointsBecomeScreenPixelsFromTheBottomLeft) {
    // The point is scaled from window size to pixel size and then turned upside down. On the
    // high-density display 200 * 1920 / 960 = 400 pixels from the top becomes 1920 - 400 = 1520
    // from the bottom.
    const struct {
        float x, y;
        int ww, wh, pw, ph;
        Vector2 screen;
    } cases[] = {{0, 0, 540, 960, 540, 960, {0, 960}},
                 {540, 960, 540, 960, 540, 960, {540, 0}},
                 {100, 200, 540, 960, 540, 960, {100, 760}},
                 {100, 200, 540, 960, 1080, 1920, {200, 1520}}};  // high-density display
    for (const auto& c : cases)
        EXPECT_EQ(engine::window::WindowToScreen(c.x, c.y, c.ww, c.wh, c.pw, c.ph), c.screen);
}

TEST(FramePacerTest, FrameTimesAreMeasuredAndStallsClamped) {
    using namespace std::chrono_literals;
    engine::window::FramePacer pacer(60, 0.1f, false);
    const auto t0 = engine::window::FramePacer::Clock::now();
    EXPECT_NEAR(pacer.NextAt(t0), 1.0f / 60, 1e-4f) << "the first frame takes the target time";
    EXPECT_NEAR(pacer.NextAt(t0 + 20ms), 0.02f, 1e-4f);
    EXPECT_FLOAT_EQ(pacer.NextAt(t0 + 5s), 0.1f);
    // The clamp shortens only the reported time; the pacer still remembers the real moment. Asked
    // again at t0 + 5s it finds nothing elapsed, so one stall is not paid back over several
    // frames.
    EXPECT_FLOAT_EQ(pacer.NextAt(t0 + 5s), 0.0f);
}

// A ball of 24 x 16 quads, one metre across, as a model's primitive.
engine::ModelPrimitive Ball() {
    engine::ModelPrimitive p;
    // Both loops below include their end, giving 17 rows of 25 vertices, 425 in all. The last
    // column repeats the first one's positions, and each pole is a whole row of vertices at one
    // point.
    const int seg = 24, rings = 16;
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s <= seg; ++s) {
            const float phi = engine::Mathf::PI * r / rings,
                        theta = 2 * engine::Mathf::PI * s / seg;
            engine::SkinVertex v{};
            const float n[3] = {std::sin(phi) * std::cos(theta), std::cos(phi),
                                std::sin(phi) * std::sin(theta)};
            for (int a = 0; a < 3; ++a) v.position[a] = n[a] * 0.5f, v.normal[a] = n[a];
            v.weights[0] = 1;
            p.vertices.push_back(v);
        }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < seg; ++s) {
            // A row is 25 vertices long, so the first quad has a = 0, b = 1, c = 25, d = 26 and
            // yields the triangles 0, 25, 1 and 1, 25, 26. The largest index is 424, well within
            // 16 bits.
            const uint16_t a = static_cast<uint16_t>(r * (seg + 1) + s), b = a + 1;
            const uint16_t c = static_cast<uint16_t>(a + seg + 1), d = c + 1;
            p.indices.insert(p.indices.end(), {a, c, b, b, c, d});
        }
    return p;
}

TEST(SkinDetailTest, CoarserDetailsDropTrianglesAndKeepTheModelsVertices) {
    const engine::ModelPrimitive ball = Ball();
    EXPECT_EQ(engine::gfx::ClusteredIndices(ball, 0), ball.indices) << "detail 0 is the model's";
    size_t previous = ball.indices.size();
    for (int d = 1; d < engine::gfx::kClusteredDetails; ++d) {
        SCOPED_TRACE(d);
        const auto coarse = engine::gfx::ClusteredIndices(ball, engine::gfx::SkinDetailCell(d));
        ASSERT_EQ(coarse.size() % 3, 0u);
        EXPECT_LT(coarse.size(), previous);
        // The ball has 24 * 16 * 6 = 2304 indices, so every detail must keep more than 115, which
        // is at least 39 triangles.
        EXPECT_GT(coarse.size(), ball.indices.size() / 20) << "the ball still has a shape";
        for (size_t t = 0; t < coarse.size(); t += 3) {
            // Indices still refer to the model's own vertex list, so a coarser detail can be drawn
            // from the same vertices.
            EXPECT_LT(coarse[t], ball.vertices.size());
            EXPECT_NE(coarse[t], coarse[t + 1]) << "a collapsed triangle kept";
            EXPECT_NE(coarse[t + 1], coarse[t + 2]);
            EXPECT_NE(coarse[t], coarse[t + 2]);
        }
        previous = coarse.size();
        // Drawn only while a cell measures about a pixel or less, and smaller than the finer.
        const float pixels = engine::gfx::ClusteredDetailPixels(d);
        // Pixels per unit of length times the cell's length is the cell's size on screen, which
        // must not exceed 1.5 pixels. The limits also have to fall strictly from one detail to the
        // next, or a coarser one would never get its turn.
        EXPECT_LE(pixels * engine::gfx::SkinDetailCell(d), 1.5f);
        if (d > 1) {
            EXPECT_LT(pixels, engine::gfx::ClusteredDetailPixels(d - 1));
        }
    }
}

}  // namespace
