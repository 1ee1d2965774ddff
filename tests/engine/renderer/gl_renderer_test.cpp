// Frames drawn off-screen with SDL's offscreen driver (EGL on Mesa's software renderer).

#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/data/reflection.h"
#include "engine/physics/physics_types.h"
#include "engine/physics/ragdoll.h"
#include "engine/render/clear_sight.h"
#include "engine/renderer/gl_renderer.h"
#include "engine/renderer/gl_shaders.h"
#include "engine/renderer/particles.h"
#include "engine/renderer/program_cache.h"
#include "engine/window/window.h"
#include "tests/engine/renderer/renderer_fixture.h"
#include "tests/support/offscreen_gl.h"

namespace {

using engine::Color;
using engine::Rect;
using engine::Vector3;

constexpr int kWidth = test::OffscreenGl::kWidth, kHeight = test::OffscreenGl::kHeight;

class GlRenderTest : public test::RenderSceneTest {
protected:
    void SetUp() override {
        if (!test::SharedOffscreenGl().renderer)
            GTEST_SKIP() << "no off-screen GL context: " << test::SharedOffscreenGl().failure;
        LoadRenderTest();
        world().Service<engine::gfx::ParticleSimulation>();
    }
    engine::gfx::GlRenderer& renderer() { return *test::SharedOffscreenGl().renderer; }
    // Renders the world; pixels are bottom row first, like screen positions.
    std::vector<uint8_t> Render() { return test::RenderPixels(renderer(), world()); }
    static Color At(const std::vector<uint8_t>& px, float fx, float fy) {
        EXPECT_TRUE(fx >= 0 && fx < kWidth && fy >= 0 && fy < kHeight) << fx << ", " << fy;
        const int x = std::clamp(static_cast<int>(fx), 0, kWidth - 1);
        const int y = std::clamp(static_cast<int>(fy), 0, kHeight - 1);
        const uint8_t* p = &px[(static_cast<size_t>(y) * kWidth + x) * 4];
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
    }
    // Bounds of the pixels that differ between two frames (empty rect when none).
    static Rect Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                           int* count) {
        int x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;
        *count = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                size_t i = (static_cast<size_t>(y) * kWidth + x) * 4;
                if (a[i] == b[i] && a[i + 1] == b[i + 1] && a[i + 2] == b[i + 2]) continue;
                ++*count;
                x0 = std::min(x0, x), y0 = std::min(y0, y);
                x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        if (*count == 0) return {};
        return {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1 - x0 + 1),
                static_cast<float>(y1 - y0 + 1)};
    }
    // Where a world point lands on the screen, in pixels from the bottom-left (after a render).
    engine::Vector2 Project(Vector3 p) {
        const auto& s = renderer().lastScene();
        Vector3 ndc = (s.projection() * s.viewMatrix()).TransformPoint(p);
        return {(ndc.x * 0.5f + 0.5f) * kWidth, (ndc.y * 0.5f + 0.5f) * kHeight};
    }
    static bool Near(Color a, Color b, float tolerance) {
        return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance &&
               std::fabs(a.b - b.b) <= tolerance;
    }
};

TEST_F(GlRenderTest, FrameIsNotBlankAndShowsTheSkyAndTheShapes) {
    const auto px = Render();
    std::set<uint32_t> colours;
    for (size_t i = 0; i < px.size(); i += 4 * 97)
        colours.insert(px[i] << 16 | px[i + 1] << 8 | px[i + 2]);
    EXPECT_GT(colours.size(), 50u) << "a blank or flat frame";
    for (size_t i = 3; i < px.size(); i += 4 * 101) ASSERT_EQ(px[i], 255) << "opaque picture";
    EXPECT_EQ(renderer().stats().shapes, 8) << "every shape but the sky";

    // The top row looks up into the sky: bluer than the horizon colour.
    const Color top = At(px, 10, kHeight - 1);
    EXPECT_GT(top.b, top.r) << "sky gradient towards _Color1";
    // The floor in front of the camera has the floor's green.
    const Color floor = At(px, 30, 60);
    EXPECT_GT(floor.g, floor.r);
    EXPECT_GT(floor.g, floor.b);
}

TEST_F(GlRenderTest, LabelTextIsDrawnWhereTheLabelIs) {
    auto* label = Find<engine::Text>("Level Label");
    auto* rect = Find<engine::RectTransform>("Level Label");
    const auto with = Render();
    label->SetText("");
    const auto without = Render();
    int count = 0;
    Rect diff = Difference(with, without, &count);
    const Rect where = rect->ScreenRect();
    EXPECT_GT(count, 400) << "the label's glyphs cover pixels";
    EXPECT_GE(diff.x, where.x);
    EXPECT_GE(diff.y, where.y);
    EXPECT_LE(diff.x + diff.width, where.x + where.width);
    EXPECT_LE(diff.y + diff.height, where.y + where.height);
    EXPECT_GT(diff.width, where.width * 0.3f) << "\"LEVEL 1\" spans much of the label";

    // Moved down the screen, the text follows.
    label->SetText("LEVEL 1");
    rect->SetAnchoredPosition({0, -900});
    const auto moved = Render();
    label->SetText("");
    const auto movedWithout = Render();
    diff = Difference(moved, movedWithout, &count);
    const Rect there = rect->ScreenRect();
    EXPECT_GT(count, 400);
    EXPECT_TRUE(there.Contains(diff.min()) && there.Contains(diff.max()));
}

TEST_F(GlRenderTest, OverrideBlocksOutlinesAndFillsShowOnScreen) {
    auto px = Render();
    const engine::Vector2 person = Project({1.5f, 1, 0});
    EXPECT_TRUE(Near(At(px, person.x, person.y), Color(0.9f, 0.35f, 0.3f), 0.35f))
        << "the capsule in its material's red";

    engine::MaterialPropertyBlock block;
    block.SetColor("_Color", Color(0.1f, 0.3f, 1.0f));
    Find<engine::SkinnedMeshRenderer>("Person")->SetPropertyBlock(block);
    px = Render();
    const Color c = At(px, person.x, person.y);
    EXPECT_GT(c.b, c.r + 0.3f) << "the override block's blue";

    // The hidden capsule behind the wall shows through in its outline's back colour.
    const engine::Vector2 hidden = Project({0, 0.6f, 7.5f});
    const Color wallOnly = [&] {
        Find<engine::Outline>("Hidden")->SetEnabled(false);
        auto p = Render();
        Find<engine::Outline>("Hidden")->SetEnabled(true);
        return At(p, hidden.x, hidden.y);
    }();
    const Color through = At(Render(), hidden.x, hidden.y);
    EXPECT_GT(through.g - through.r, wallOnly.g - wallOnly.r + 0.1f);

    // The timer ring at 65%: its right side (a quarter round) is drawn, its left (three
    // quarters) is not.
    const Rect ring = Find<engine::RectTransform>("Timer")->ScreenRect();
    auto* image = Find<engine::Image>("Timer");
    px = Render();
    image->SetColor(Color(0, 0, 0, 0));
    const auto bare = Render();
    const int y = static_cast<int>(ring.center().y);
    const int right = static_cast<int>(ring.x + ring.width * 0.92f);
    const int left = static_cast<int>(ring.x + ring.width * 0.08f);
    EXPECT_FALSE(Near(At(px, right, y), At(bare, right, y), 0.05f));
    EXPECT_TRUE(Near(At(px, left, y), At(bare, left, y), 0.01f));
}

TEST_F(GlRenderTest, ScreenshotsAreWrittenTopRowFirst) {
    const auto px = Render();
    test::TempDir dir;
    const std::string path = dir.str() + "/frame.png";
    engine::gfx::WritePng(path, kWidth, kHeight, px);
    int w = 0, h = 0, n = 0;
    unsigned char* png = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_TRUE(png) << stbi_failure_reason();
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    const size_t topRow = static_cast<size_t>(kHeight - 1) * kWidth * 4;
    EXPECT_TRUE(std::equal(png, png + kWidth * 4, px.begin() + topRow));
    stbi_image_free(png);
    EXPECT_THROW(engine::gfx::WritePng(dir.str() + "/missing/x.png", kWidth, kHeight, px),
                 engine::Error);
}

// A renderer keeping its programs in a cache folder draws the very same picture, first linking
// and writing them, then taking them from their files.
TEST_F(GlRenderTest, ProgramsFromTheCacheDrawTheSamePicture) {
    const auto reference = Render();
    test::TempDir dir;
    const std::string folder = dir.str() + "/programs";
    for (const char* round : {"compiled and written", "taken from the files"}) {
        SCOPED_TRACE(round);
        engine::gfx::GlRenderer cached({}, folder);
        if (!engine::gfx::ProgramCache(folder).enabled())
            GTEST_SKIP() << "the GL context offers no program binary formats";
        cached.Render(world(), kWidth, kHeight);
        std::vector<uint8_t> px;
        cached.ReadPixels(kWidth, kHeight, px);
        int differing = 0;
        Difference(px, reference, &differing);
        EXPECT_EQ(differing, 0);
        const engine::gfx::ProgramCacheStats& stats = cached.programCacheStats();
        const bool first = round[0] == 'c';
        EXPECT_EQ(stats.loaded > 0, !first);
        EXPECT_EQ(stats.written > 0, first);
        EXPECT_EQ(stats.rejected, 0);
    }
}

// A cache file that cannot be trusted is never used: the program is linked from its sources,
// works, and the file is written anew, so the next start takes it.
TEST_F(GlRenderTest, ADamagedStaleOrForeignProgramFileIsIgnoredAndRewritten) {
    using engine::gfx::ProgramCache;
    test::TempDir dir;
    const std::string folder = dir.str() + "/programs";
    ProgramCache first(folder);
    if (!first.enabled()) GTEST_SKIP() << "the GL context offers no program binary formats";
    const char* vs = engine::gfx::kSkyVertex;
    const char* fs = engine::gfx::kSkyFragment;
    glDeleteProgram(first.Link(vs, fs, "sky"));
    const std::string path = first.PathFor("sky");
    const auto read = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string sound = read();
    ASSERT_FALSE(sound.empty());
    const uint64_t sources = ProgramCache::SourceHash(vs, fs, "", "");
    const auto binary = engine::gfx::DecodeProgramFile(sound, first.driver(), sources);
    ASSERT_TRUE(binary.has_value());
    engine::gfx::ProgramBinary garbage = *binary;
    for (uint8_t& b : garbage.bytes) b = static_cast<uint8_t>(b * 31 + 7);

    std::string flipped = sound;
    flipped[sound.size() / 2 + 40] ^= 0x5a;
    struct Case {
        const char* what;
        std::string file;
    };
    const Case cases[] = {
        {"damaged", flipped},
        {"cut short", sound.substr(0, sound.size() / 2)},
        {"another driver's", engine::gfx::EncodeProgramFile("Other\nDriver\n9", sources, *binary)},
        {"from other sources",
         engine::gfx::EncodeProgramFile(first.driver(), sources ^ 1, *binary)},
        {"refused by the driver", engine::gfx::EncodeProgramFile(first.driver(), sources, garbage)},
        {"not a program file", "hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.file;
        ProgramCache cache(folder);
        const GLuint program = cache.Link(vs, fs, "sky");
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        EXPECT_TRUE(linked);
        EXPECT_NE(glGetUniformLocation(program, "uTop"), -1);
        glDeleteProgram(program);
        EXPECT_EQ(cache.stats().rejected, 1);
        EXPECT_EQ(cache.stats().loaded, 0);
        EXPECT_EQ(cache.stats().written, 1);
        ProgramCache next(folder);
        glDeleteProgram(next.Link(vs, fs, "sky"));
        EXPECT_EQ(next.stats().loaded, 1);
    }
    // Written whole or not at all: no temporary files are left beside it.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++files;
        EXPECT_EQ(entry.path().extension(), ".bin") << entry.path();
    }
    EXPECT_EQ(files, 1);
}

// The speaker of the shipped levels (a capsule body with its ragdoll, a lectern beside it) seen
// from the side: punched from the front, it ends lying on the floor behind where it stood.
class SpeakerFallPictureTest : public test::RenderSceneTest {
protected:
    void SetUp() override {
        if (!test::SharedOffscreenGl().renderer)
            GTEST_SKIP() << "no off-screen GL context: " << test::SharedOffscreenGl().failure;
        engine::RegisterPhysicsTypes();
        world().Service<engine::Screen>().SetSize(kWidth, kHeight);
        world().LoadSceneNow("Speaker Fall");
        Frames(1);
    }
    // Bounds of the speaker's red pixels.
    Rect SpeakerPixels() {
        auto& gl = *test::SharedOffscreenGl().renderer;
        gl.Render(world(), kWidth, kHeight);
        std::vector<uint8_t> px;
        gl.ReadPixels(kWidth, kHeight, px);
        int x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* p = &px[(static_cast<size_t>(y) * kWidth + x) * 4];
                if (p[0] < 90 || p[1] > p[0] / 2 || p[2] > p[0] / 2) continue;
                x0 = std::min(x0, x), y0 = std::min(y0, y);
                x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        if (x1 < 0) return {};
        return {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1 - x0 + 1),
                static_cast<float>(y1 - y0 + 1)};
    }
};

TEST_F(SpeakerFallPictureTest, PunchedSpeakerLiesLowAndWide) {
    const Rect standing = SpeakerPixels();
    ASSERT_GT(standing.width, 0) << "the speaker is not on screen";
    EXPECT_GT(standing.height, 1.5f * standing.width) << "upright before the punch";

    // The punch comes from in front of the speaker (who faces -Z).
    engine::GameObject* speaker = world().FindByName("Speaker");
    ASSERT_TRUE(speaker);
    engine::Transform* hipAt = speaker->transform().Find("Speaker Hip");
    ASSERT_TRUE(hipAt);
    engine::GameObject* hip = &hipAt->gameObject();
    hip->GetComponent<engine::Ragdoll>()->Push({0, 0, 3});
    hip->SetActive(true);
    Frames(180);

    const Rect lying = SpeakerPixels();
    ASSERT_GT(lying.width, 0) << "the speaker left the screen";
    EXPECT_GT(lying.width, 1.5f * lying.height) << "still upright after the punch";
    EXPECT_LT(lying.y + lying.height, standing.y + 0.5f * standing.height)
        << "its top is not below the middle of where it stood";
    EXPECT_LE(lying.y, standing.y + 2) << "floating above the floor";
    // Away from the punch, onto the open floor behind it.
    EXPECT_GT(speaker->transform().Find("Speaker Body")->position().z, 18.5f);
}

// A point light brightens the floor near it, per pixel: the floor's flat faces are lit per
// vertex for the sun, so the light's pool needs the per-pixel program that point lights bring.
TEST_F(GlRenderTest, APointLightLightsAPoolOnTheFloor) {
    const auto before = Render();
    const engine::Vector2 near = Project({-1, 0.01f, -1});
    const engine::Vector2 far = Project({1.5f, 0.01f, -2.5f});
    auto& lamp = world().CreateObject("Lamp");
    lamp.transform().SetPosition({-1, 0.6f, -1});
    auto& light = lamp.AddComponent<engine::Light>();
    light.type = engine::LightType::Point;
    light.color = Color(1, 0.6f, 0.2f);
    light.range = 2.5f;
    Frames(1);
    const auto after = Render();
    const Color litNear = At(after, near.x, near.y), darkNear = At(before, near.x, near.y);
    EXPECT_GT(litNear.r, darkNear.r + 0.15f) << "the floor under the lamp";
    EXPECT_TRUE(Near(At(after, far.x, far.y), At(before, far.x, far.y), 0.02f))
        << "the floor beyond its range";
}

// The renderer against pictures of the same scene drawn by the renderer it replaced, which lit
// every pixel and drew finer meshes (data/reference, 540x960). Every pixel lies within a small
// difference of some reference pixel beside it (coarser meshes move silhouettes by under a
// pixel), and few pixels differ at all. GHOST_WRITE_REFERENCE=DIR writes the pictures instead.
TEST_F(GlRenderTest, PicturesStayCloseToTheReferenceRenderer) {
    struct Case {
        const char* name;
        const char* camera;  // raised above the others; nullptr: the scene's own
        int frames;
    };
    const Case cases[] = {{"overview", nullptr, 30}, {"close", "Close", 90}};
    const char* write = std::getenv("GHOST_WRITE_REFERENCE");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.camera) Find<engine::VirtualCamera>(c.camera)->SetPriority(20);
        Frames(c.frames);
        const std::vector<uint8_t> px = Render();
        const std::string file = std::string(c.name) + ".png";
        if (write) {
            engine::gfx::WritePng(std::string(write) + "/" + file, kWidth, kHeight, px);
            continue;
        }
        const std::string path = std::string(GHOST_TEST_DATA_DIR) + "/reference/" + file;
        int w = 0, h = 0, n = 0;
        unsigned char* ref = stbi_load(path.c_str(), &w, &h, &n, 4);
        ASSERT_TRUE(ref) << path << ": " << stbi_failure_reason();
        ASSERT_EQ(w, kWidth);
        ASSERT_EQ(h, kHeight);
        // The reference is stored top row first, the frame bottom row first.
        auto refAt = [&](int x, int y, int ch) {
            x = std::clamp(x, 0, kWidth - 1);
            y = std::clamp(y, 0, kHeight - 1);
            return static_cast<int>(
                ref[(static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 4 + ch]);
        };
        int worst = 0, differing = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* p = &px[(static_cast<size_t>(y) * kWidth + x) * 4];
                int direct = 0, nearest = 255;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        int d = 0;
                        for (int ch = 0; ch < 3; ++ch)
                            d = std::max(d, std::abs(p[ch] - refAt(x + dx, y + dy, ch)));
                        nearest = std::min(nearest, d);
                        if (dx == 0 && dy == 0) direct = d;
                    }
                worst = std::max(worst, nearest);
                if (direct > 4) ++differing;
            }
        stbi_image_free(ref);
        EXPECT_LE(worst, 16) << "the largest difference to a neighbouring reference pixel";
        EXPECT_LT(differing, kWidth * kHeight / 100) << "pixels more than 4/255 apart";
        std::printf("%s: worst %d/255, %d pixels more than 4/255 apart\n", c.name, worst,
                    differing);
    }
}

// A changing model drawn, its vertices rewritten in place: the next frame shows them where
// they are now, however far from where they were (culling measures them again), and a frame
// drawn before the model says so shows the old ones.
TEST_F(GlRenderTest, AChangingModelShowsItsVerticesWhereTheyWereLastMoved) {
    engine::Model model;
    model.changing = true;
    model.joints.push_back({"Mark", -1, {}});
    model.inverseBind.push_back(engine::gfx::Mat4{});
    engine::ModelPrimitive& p = model.primitives.emplace_back();
    p.color = Color{0.1f, 0.2f, 1};
    p.unlit = true;
    p.vertices.resize(4);
    p.indices = {0, 1, 2, 0, 2, 3};
    // The renderer stands out of view; its square lies flat on the floor around (x, z) in the
    // world, winding as the model's outward faces do.
    constexpr float kAway = -20;
    auto square = [&](float x, float z) {
        const float corners[4][2] = {{-0.4f, -0.3f}, {-0.4f, 0.3f}, {0.4f, 0.3f}, {0.4f, -0.3f}};
        for (int i = 0; i < 4; ++i) {
            engine::SkinVertex& v = p.vertices[static_cast<size_t>(i)];
            v = {};
            v.position[0] = x - kAway + corners[i][0];
            v.position[1] = 0.02f;
            v.position[2] = z + corners[i][1];
            v.normal[1] = 1;
            v.weights[0] = 1;
        }
    };
    square(kAway, -1.3f);
    engine::GameObject& go = world().CreateObject("Mark");
    go.transform().SetPosition({kAway, 0, 0});
    auto& r = go.AddComponent<engine::SkinnedMeshRenderer>();
    r.model = &model;
    r.BindBones();
    auto blue = [](Color c) { return c.b > 0.8f && c.r < 0.4f && c.g < 0.4f; };
    auto px = Render();
    const engine::Vector2 left = Project({-1.8f, 0, -1.3f}), right = Project({1.8f, 0, -1.3f});
    ASSERT_FALSE(blue(At(px, left.x, left.y)));
    ASSERT_FALSE(blue(At(px, right.x, right.y)));

    square(-1.8f, -1.3f);
    model.VerticesChanged();
    px = Render();
    EXPECT_TRUE(blue(At(px, left.x, left.y))) << "moved into view";
    square(1.8f, -1.3f);
    px = Render();
    EXPECT_TRUE(blue(At(px, left.x, left.y))) << "drawn from the vertices last sent";
    model.VerticesChanged();
    for (int frame = 0; frame < 2; ++frame) {
        px = Render();
        EXPECT_FALSE(blue(At(px, left.x, left.y))) << "frame " << frame;
        EXPECT_TRUE(blue(At(px, right.x, right.y))) << "frame " << frame;
    }
    world().DestroyImmediate(go);
}

// Turns its object a little every frame: a behaviour that moves what is below it.
class TestSpinner : public engine::Behaviour {
public:
    void Update() override { transform().Rotate({0, 2, 0}); }
};

// A room marked StaticGeometry (floor, walls, a crate, a pillar, a ball, a crate far off),
// with a kinematic body's door leaf, a spinning blade and an outlined box inside it, and one
// box outside it.
class StaticBatchTest : public test::RenderSceneTest {
protected:
    void SetUp() override {
        if (!test::SharedOffscreenGl().renderer)
            GTEST_SKIP() << "no off-screen GL context: " << test::SharedOffscreenGl().failure;
        engine::RegisterPhysicsTypes();
        engine::TypeRegistry::Global().Register<TestSpinner, engine::Behaviour>("TestSpinner");
        world().Service<engine::Screen>().SetSize(kWidth, kHeight);
        world().LoadSceneNow("Static Test");
        Frames(1);
    }
    void TearDown() override {
        if (test::SharedOffscreenGl().renderer)
            test::SharedOffscreenGl().renderer->SetStaticBatching(true);
    }
    engine::gfx::GlRenderer& renderer() { return *test::SharedOffscreenGl().renderer; }
    std::vector<uint8_t> Render(bool batched) {
        renderer().SetStaticBatching(batched);
        renderer().Render(world(), kWidth, kHeight);
        std::vector<uint8_t> px;
        renderer().ReadPixels(kWidth, kHeight, px);
        return px;
    }
    bool Batched(const char* name) {
        auto* r = Find<engine::MeshRenderer>(name);
        EXPECT_TRUE(r) << name;
        return r && r->inStaticBatch();
    }
    // The largest channel difference, and how many pixels differ by more than 2/255.
    static std::pair<int, int> Compare(const std::vector<uint8_t>& a,
                                       const std::vector<uint8_t>& b) {
        int worst = 0, differing = 0;
        for (size_t i = 0; i < a.size(); i += 4) {
            int d = 0;
            for (int ch = 0; ch < 3; ++ch) d = std::max(d, std::abs(a[i + ch] - b[i + ch]));
            worst = std::max(worst, d);
            if (d > 2) ++differing;
        }
        return {worst, differing};
    }
    void ExpectSamePicture(const std::vector<uint8_t>& batched,
                           const std::vector<uint8_t>& single) {
        const auto [worst, differing] = Compare(batched, single);
        EXPECT_LE(worst, 4) << "the largest difference, merged against drawn one by one";
        EXPECT_LT(differing, kWidth * kHeight / 2000) << "pixels more than 2/255 apart";
        std::printf("merged against one by one: worst %d/255, %d pixels more than 2/255 apart\n",
                    worst, differing);
    }
};

TEST_F(StaticBatchTest, StillShapesMergeAndWhatMayMoveStaysOnItsOwn) {
    Render(false);
    const int singleDraws = renderer().stats().drawCalls;
    Render(true);
    for (const char* still : {"Floor", "Back Wall", "Side Wall", "Crate", "Pillar", "Ball"})
        EXPECT_TRUE(Batched(still)) << still;
    EXPECT_FALSE(Batched("Leaf")) << "below a rigid body";
    EXPECT_FALSE(Batched("Blade")) << "below a behaviour that runs every frame";
    EXPECT_FALSE(Batched("Outlined")) << "its outline is drawn round it alone";
    EXPECT_FALSE(Batched("Loose")) << "not marked";
    // The floor and the long walls each in a batch of their own size; the wall-coloured pillar
    // and the far crate in their regions' batches, the crate's out of view; suit and skin.
    const auto& batches = renderer().staticBatcher().batches();
    EXPECT_EQ(batches.size(), 6u);
    EXPECT_EQ(renderer().stats().culled, 1);
    EXPECT_LT(renderer().stats().drawCalls, singleDraws);
    // Turning it off gives every shape back.
    Render(false);
    EXPECT_FALSE(Batched("Floor"));
    EXPECT_TRUE(renderer().staticBatcher().batches().empty());
}

TEST_F(StaticBatchTest, AMergedFrameLooksLikeOneDrawnShapeByShape) {
    Frames(10);
    const auto single = Render(false);
    const auto batched = Render(true);
    ExpectSamePicture(batched, single);
    EXPECT_TRUE(Batched("Back Wall"));
}

// The sky's cells the floor and walls cover whole are left out, and nothing shows it: the same
// picture to the last bit, from above and from a low view with more sky.
TEST_F(StaticBatchTest, TheSkyBehindTheFloorAndWallsIsLeftOutUnseen) {
    for (const float pitch : {30.0f, 5.0f}) {
        SCOPED_TRACE(pitch);
        Find<engine::VirtualCamera>("View")->transform().SetRotation(
            engine::Quaternion::Euler(pitch, 0, 0));
        Frames(2);
        renderer().SetHiddenSkySkipped(false);
        const auto whole = Render(true);
        EXPECT_EQ(renderer().hiddenSkyCells(), 0);
        renderer().SetHiddenSkySkipped(true);
        const auto skipped = Render(true);
        EXPECT_GT(renderer().hiddenSkyCells(), 12 * 20 / 4);
        EXPECT_EQ(Compare(whole, skipped).first, 0) << "the largest difference";
    }
}

TEST_F(StaticBatchTest, AShapeMovedOrHiddenAfterAllLeavesTheMergedMesh) {
    Render(true);
    ASSERT_TRUE(Batched("Crate"));
    engine::GameObject* pillar = world().FindByName("Pillar");
    world().FindByName("Crate")->transform().SetPosition({2, 0.5f, 3});
    pillar->SetActive(false);
    Frames(1);
    const auto batched = Render(true);
    EXPECT_FALSE(Batched("Crate")) << "it moved: drawn on its own from now on";
    EXPECT_TRUE(pillar->GetComponent<engine::MeshRenderer>()->inStaticBatch())
        << "still part of its batch, left out of its mesh";
    EXPECT_EQ(renderer().staticBatcher().moved(), 1);
    const auto single = Render(false);
    ExpectSamePicture(batched, single);
    // Shown again, it is back in the merged mesh where it stood.
    pillar->SetActive(true);
    Frames(1);
    const auto shown = Render(true);
    ExpectSamePicture(shown, Render(false));
}

// A renderer that merged the room and is gone leaves its marks on the shapes (its world may
// be gone first at exit); they must not hide anything from the next renderer.
TEST_F(StaticBatchTest, ARendererGoneLeavesNoShapeHiddenFromTheNext) {
    const auto before = Render(false);
    const int draws = renderer().stats().drawCalls;
    {
        engine::gfx::GlRenderer first;
        first.Render(world(), kWidth, kHeight);
        ASSERT_FALSE(first.staticBatcher().batches().empty());
        EXPECT_TRUE(first.staticBatcher().Holds(*Find<engine::MeshRenderer>("Floor")));
        EXPECT_FALSE(renderer().staticBatcher().Holds(*Find<engine::MeshRenderer>("Floor")));
    }
    const auto after = Render(false);
    EXPECT_EQ(renderer().stats().drawCalls, draws) << "every shape drawn on its own";
    const auto [worst, differing] = Compare(after, before);
    EXPECT_EQ(worst, 0);
    EXPECT_EQ(differing, 0);
    // Merging again, this renderer takes the shapes over.
    Render(true);
    EXPECT_TRUE(renderer().staticBatcher().Holds(*Find<engine::MeshRenderer>("Floor")));
    EXPECT_LT(renderer().stats().drawCalls, draws);
}

// Shadow discs on the floor, some overlapping each other or a crate, in two looks, one out of
// view: as decals they take one draw for each look and look as when drawn one by one.
TEST_F(StaticBatchTest, DecalsOfALookTakeOneDrawAndLookTheSame) {
    struct Disc {
        Vector3 at;
        float size;
        Color color;
    };
    const Color shadow{0, 0, 0, 0.3f}, glow{0.9f, 0.2f, 0.1f, 0.5f};
    const Disc discs[] = {{{0, 0.02f, 0}, 1.0f, shadow},     {{0.4f, 0.02f, 0.2f}, 0.9f, shadow},
                          {{-1.5f, 0.02f, 1}, 1.2f, shadow}, {{2, 0.02f, 3}, 1.3f, shadow},
                          {{1, 0.03f, -1}, 0.8f, glow},      {{1.3f, 0.03f, -0.8f}, 0.8f, glow},
                          {{0, 0.02f, -400}, 1.0f, shadow}};
    std::vector<engine::MeshRenderer*> renderers;
    for (const Disc& d : discs) {
        engine::GameObject& go = world().CreateObject("Disc");
        go.transform().SetPosition(d.at);
        go.transform().SetLocalScale({d.size, 0.005f, d.size});
        auto& r = go.AddComponent<engine::MeshRenderer>();
        r.shape = engine::PrimitiveShape::Cylinder;
        engine::MaterialPropertyBlock block;
        block.SetColor("_Color", d.color);
        r.SetPropertyBlock(block);
        renderers.push_back(&r);
    }
    Frames(1);
    auto render = [&](bool decal) {
        for (engine::MeshRenderer* r : renderers) r->decal = decal;
        return Render(true);
    };
    const auto single = render(false);
    const engine::gfx::RenderStats separate = renderer().stats();
    const auto merged = render(true);
    const engine::gfx::RenderStats together = renderer().stats();
    EXPECT_EQ(separate.culled, together.culled);
    EXPECT_EQ(separate.drawCalls - together.drawCalls, 6 - 2) << "six in view, two looks";
    EXPECT_EQ(separate.shapes, together.shapes);
    EXPECT_EQ(separate.triangles, together.triangles) << "each at the detail it had alone";
    const auto [worst, differing] = Compare(merged, single);
    EXPECT_LE(worst, 2) << "the largest difference, merged against drawn one by one";
    EXPECT_EQ(differing, 0);
    std::printf("decals merged against one by one: worst %d/255\n", worst);
    // They are drawn at all: without them thousands of pixels change.
    for (engine::MeshRenderer* r : renderers) r->gameObject().SetActive(false);
    Frames(1);
    EXPECT_GT(Compare(merged, Render(true)).second, 5000);
}

// Small pieces far apart (floor shadows across a level): by region they take a batch each;
// marked whole-level they share one mesh, drawn even where the view leaves out the region.
TEST_F(StaticBatchTest, AWholeLevelGroupMergesItsPiecesAcrossRegions) {
    Render(true);
    const size_t before = renderer().staticBatcher().batches().size();
    size_t added[2] = {};
    for (const bool whole : {false, true}) {
        engine::GameObject& group = world().CreateObject(whole ? "Whole" : "By Region");
        group.AddComponent<engine::StaticGeometry>().wholeLevel = whole;
        for (const float x : {-70.0f, 70.0f}) {
            engine::GameObject& piece = world().CreateObject("Piece", &group.transform());
            piece.transform().SetPosition({x, 0.01f, 40});
            piece.transform().SetLocalScale({1, 0.001f, 1});
            piece.AddComponent<engine::MeshRenderer>().shape = engine::PrimitiveShape::Cylinder;
        }
        Frames(1);
        Render(true);
        added[whole] = renderer().staticBatcher().batches().size() - before;
        for (engine::Transform* t : group.transform().children())
            EXPECT_TRUE(t->gameObject().GetComponent<engine::MeshRenderer>()->inStaticBatch());
        world().DestroyImmediate(group);
    }
    EXPECT_EQ(added[0], 2u) << "one batch for each region";
    EXPECT_EQ(added[1], 1u) << "one mesh for the whole level";
}

// What stands between the view and a ClearSight's object is drawn see-through while it is in the
// way: a merged crate (its batch drawn around it) and the back wall with the sky behind it. The
// frame looks the same merged and shape by shape, and the same with the sky's hidden cells left
// out or not (the faded wall hides none).
TEST_F(StaticBatchTest, WhatStandsInTheWayOfAClearSightIsSeenThrough) {
    struct Case {
        const char* name;
        const char* inTheWay;
        Vector3 at;  // the object kept in sight
        float pitch;
    };
    const Case cases[] = {{"behind the crate", "Crate", {-3.3f, 0, 2.7f}, 30},
                          {"behind the back wall", "Back Wall", {0, 0, 10.5f}, 5}};
    engine::GameObject& kept = world().CreateObject("Kept In Sight");
    auto& sight = kept.AddComponent<engine::ClearSight>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Find<engine::VirtualCamera>("View")->transform().SetRotation(
            engine::Quaternion::Euler(c.pitch, 0, 0));
        kept.transform().SetPosition(c.at);
        Frames(2);
        sight.SetEnabled(false);
        const auto solid = Render(true);
        sight.SetEnabled(true);
        const auto through = Render(true);
        EXPECT_TRUE(Batched(c.inTheWay));
        EXPECT_GT(Compare(solid, through).second, 400) << "nothing is seen through";
        ExpectSamePicture(through, Render(false));
        renderer().SetHiddenSkySkipped(false);
        const auto wholeSky = Render(true);
        renderer().SetHiddenSkySkipped(true);
        EXPECT_EQ(Compare(wholeSky, through).first, 0) << "the sky left out behind it";
        // Away from it, nothing is in the way.
        kept.transform().SetPosition({2, 0, -4});
        Frames(1);
        sight.SetEnabled(false);
        const auto clear = Render(true);
        sight.SetEnabled(true);
        EXPECT_EQ(Compare(clear, Render(true)).first, 0);
    }
}

}  // namespace
