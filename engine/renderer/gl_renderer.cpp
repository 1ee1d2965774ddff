/*
 * Draws one frame of a scene snapshot with OpenGL, or OpenGL ES, into the currently bound
 * framebuffer, and can read the picture back and write it as a PNG. Render collects the world into
 * a snapshot and Draw runs the passes over it in a fixed order: static upload, draw list, clear,
 * solids, sky, outlines, see-through things, particles, UI. The passes share one Impl that holds
 * the GL objects, the per-frame scratch lists and the lit programs picked for the frame. They also
 * share GL's own state, so each pass sets what it needs and puts back what later passes count on.
 * All of it needs a current GL context.
 */
#include "engine/renderer/gl_renderer.h"

#include <epoxy/gl.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <future>
#include <unordered_map>

#include "engine/renderer/decal_mesh.h"
#include "engine/renderer/draw_list.h"
#include "engine/renderer/gl_shaders.h"
#include "engine/renderer/meshes.h"
#include "engine/renderer/mip_chain.h"
#include "engine/renderer/particles.h"
#include "engine/renderer/program_cache.h"
#include "engine/renderer/skin_detail.h"
#include "engine/renderer/skinned_meshes.h"
#include "engine/renderer/sky_cells.h"

namespace engine::gfx {
namespace {

// Inverts by cofactors: the adjugate goes into r and is then divided by the determinant. For a
// diagonal of 2, 2, 2, 1, inv[0] is 4 and det is 8, which gives 0.5.
Mat4 Inverse(const Mat4& mat) {
    const float* m = mat.m;
    Mat4 r;
    float* inv = r.m;
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] +
             m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
             m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] +
             m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
              m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
             m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] +
             m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] -
             m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] +
              m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] -
             m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] +
              m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] -
              m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] -
             m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Reuses four cofactors already computed, so this has to come after they are filled in and
    // before the division below changes them.
    float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Only an exact zero counts as singular; the caller then gets a default Mat4 instead of
    // infinities, with no error raised.
    if (det == 0) return Mat4{};
    for (float& v : r.m) v /= det;
    return r;
}

// Plain GL names without a destructor: whoever holds a Mesh must delete its objects. The zeros
// matter, since glDelete calls ignore name 0 and a mesh that was never uploaded can go through the
// same cleanup.
struct Mesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
};

// The order of these members is part of the contract: MakeLitProgram fills the struct by position.
// A uniform that a program lacks is -1, which glUniform calls silently ignore, so shape and
// skinned programs can share one struct.
struct LitUniforms {
    GLint model, viewProj, normalMat, outlinePx, viewport, color, emission, unlit, sunDir, sunColor,
        skyAmbient, groundAmbient, pointCount, pointPos, pointColor, pointRange, cameraPos,
        fogColor, fogRange, partColor, partEmission, fourJoints;
};

// A lit program and its uniforms; the skinned ones also have their joints.
struct LitProgram {
    GLuint program = 0;
    LitUniforms u{};
    GLint joints = -1;
};

// One corner of a UI quad: position in screen pixels, then texture coordinates. The attribute
// pointers set in Build assume exactly this layout, two floats at byte 0 and two at byte 8.
struct UiVertex {
    float x, y, u, v;
};

// The UI's two programs: rectangles and text, and rings and discs.
struct UiProgram {
    GLuint program = 0;
    GLint proj = -1, color = -1, text = -1, inner = -1, fill = -1, atlas = -1;
};

// Also picks the program in UiPass: Solid and Text go through uiFlat, Ring and Disc through
// uiRound.
enum class UiMode { Solid, Text, Ring, Disc };

// A range of uiVertices drawn by one call. The fill is sent only for rings and discs; a bar has
// already had its quad narrowed by it.
struct UiBatch {
    GLint first;
    GLsizei count;
    UiMode mode;
    Color color;
    float fill;
};

// What every pass of one frame reads.
struct FrameView {
    const SceneSnapshot& scene;
    int width = 0, height = 0;  // framebuffer pixels
    Mat4 proj, viewProj;
    float pixelsPerUnit = 0;  // pixels of a unit one unit in front of the camera
};

// The height must not be zero, which Draw checks first. The result holds a reference to the scene,
// so the snapshot has to outlive it.
FrameView MakeFrameView(const SceneSnapshot& scene, int width, int height) {
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const Mat4 proj =
        Mat4::Perspective(scene.view.fieldOfView, aspect, scene.nearPlane, scene.farPlane);
    // Filled by position, in FrameView's member order. The last value turns the projection's
    // vertical scale into pixels: a scale of 2 at a height of 1000 gives 2 * 0.5 * 1000 = 1000
    // pixels for a unit at distance one.
    return {scene,
            width,
            height,
            proj,
            proj * scene.viewMatrix(),
            proj.at(1, 1) * 0.5f * static_cast<float>(height)};
}

// The font's atlas with every smaller level down to 1x1, made on the CPU (mip_chain.h).
struct BakedFont {
    std::unique_ptr<FontAtlas> font;
    std::vector<std::vector<uint8_t>> levels;  // below the atlas itself
};
// Touches no GL, which is what lets it run on a thread without a context; Font does the upload
// later.
BakedFont BakeFont(const std::string& path) {
    BakedFont baked{std::make_unique<FontAtlas>(path), {}};
    // Each side halves but stops at 1, so a 4x2 atlas yields levels of 2x1 and 1x1. Font repeats
    // the same arithmetic to recover the sizes, which are not stored, so the two must change
    // together.
    for (int w = baked.font->width(), h = baked.font->height(); w > 1 || h > 1;) {
        std::vector<uint8_t> next;
        // This may refer to the last element of levels, so it must not be used after the push_back
        // below, which can move the elements.
        const auto& level = baked.levels.empty() ? baked.font->pixels() : baked.levels.back();
        HalveImage(level.data(), w, h, next);
        baked.levels.push_back(std::move(next));
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    return baked;
}
#ifdef __EMSCRIPTEN__
// Deferred work runs inside the get() call in Font, so here the first use of the font pays for the
// whole baking.
constexpr std::launch kBakeLaunch = std::launch::deferred;  // no threads there
#else
constexpr std::launch kBakeLaunch = std::launch::async;
#endif

}  // namespace

// Owns the GL objects and the buffers reused between frames. Build must run once before any pass,
// and SetLitFrameUniforms once in each frame before the lit passes, because they read the program
// choice it leaves here.
struct GlRenderer::Impl {
    // The lit programs for shapes and skinned meshes, with the sun only and with point lights
    // as well (built when a frame first has point lights); the frame's choice below.
    LitProgram litSun, litPoints, skinSun, skinPoints;
    // Copies of the names held in the LitPrograms above, set anew each frame. They own nothing, so
    // the destructor must not delete them as well.
    GLuint lit = 0, skinned = 0;
    LitUniforms u{};
    LitUniforms su{};  // the skinned program's
    GLint skinJoints = -1;
    GLuint sky = 0, particles = 0;
    UiProgram uiFlat, uiRound;
    // Each model's primitives on the GPU, uploaded on first sight (keyed by the model's id, so
    // a model loaded later at the same address is not mistaken for an old one).
    SkinnedMeshes skinMeshes;
    // When off, DrawSkinRun uses detail 0 whatever the size on screen.
    bool coarseSkins = true;
    // Points into the snapshot's skinned list, so it holds good only for the frame in hand.
    // OpaquePass empties and refills it, and TransparentPass sorts and draws it.
    std::vector<const SkinnedDraw*> transparentSkinned;
    // The merged static meshes on the GPU, one per batch of the snapshot's list.
    std::vector<Mesh> batchMeshes;
    // Address of the first batch at the last sync. DrawBatch subtracts it from an item's batch
    // pointer to find the matching entry of batchMeshes.
    const StaticBatch* batchSource = nullptr;
    // Starts at a value meant to match no real revision, so the first frame goes through the sync.
    uint64_t batchRevision = UINT64_MAX;
    GLint skyInvViewProj = -1, skyCamera = -1, skyTop = -1, skyBottom = -1, skyExponent = -1;
    GLint particleViewProj = -1, particlePixels = -1;
    Mesh meshes[5][kShapeDetails];  // [shape][detail]
    GLuint skyVao = 0, skyVbo = 0, skyIbo = 0;
    SkyCells skyCells{kSkyColumns, kSkyRows};
    bool skipHiddenSky = true;
    GLuint particleVao = 0, particleVbo = 0;
    // Bytes allocated for particleVbo so far. Zero means no storage yet, so the first particles
    // drawn cause the allocation; uiCapacity works the same way.
    size_t particleCapacity = 0;
    GLuint uiVao = 0, uiVbo = 0;
    size_t uiCapacity = 0;
    GLuint atlas = 0;
    // Null until the first call of Font, which also creates the atlas texture; it doubles as the
    // flag that the upload is done.
    std::unique_ptr<FontAtlas> font;
    // Holds a result that can be taken once. If nobody took it, destroying a future from
    // std::async waits for its thread to finish.
    std::future<BakedFont> fontBaking;
    std::unique_ptr<ProgramCache> programs;

    // Eight floats for each particle: position, size, then colour with the faded alpha. Kept
    // between frames so that its memory is reused.
    std::vector<float> particleData;
    std::vector<UiVertex> uiVertices;
    std::vector<UiBatch> uiBatches;
    std::vector<GlyphQuad> glyphs;
    DrawList drawList;
    DecalMesh decals;
    Mesh decalMesh;
    size_t decalVertexBytes = 0, decalIndexBytes = 0;  // the buffers' sizes

    // Needs the context that made the objects to be current. Names still at zero, such as a decal
    // mesh no frame ever needed, are ignored by the glDelete calls.
    ~Impl() {
        // The two point light programs stay zero unless some frame had point lights.
        for (GLuint p : {litSun.program, litPoints.program, skinSun.program, skinPoints.program,
                         sky, particles, uiFlat.program, uiRound.program})
            if (p) glDeleteProgram(p);
        for (Mesh& m : batchMeshes) {
            glDeleteVertexArrays(1, &m.vao);
            glDeleteBuffers(1, &m.vbo);
            glDeleteBuffers(1, &m.ibo);
        }
        for (auto& details : meshes)
            for (Mesh& m : details) {
                glDeleteVertexArrays(1, &m.vao);
                glDeleteBuffers(1, &m.vbo);
                glDeleteBuffers(1, &m.ibo);
            }
        glDeleteVertexArrays(1, &decalMesh.vao);
        glDeleteBuffers(1, &decalMesh.vbo);
        glDeleteBuffers(1, &decalMesh.ibo);
        glDeleteVertexArrays(1, &skyVao);
        glDeleteBuffers(1, &skyVbo);
        glDeleteBuffers(1, &skyIbo);
        glDeleteVertexArrays(1, &particleVao);
        glDeleteBuffers(1, &particleVbo);
        glDeleteVertexArrays(1, &uiVao);
        glDeleteBuffers(1, &uiVbo);
        glDeleteTextures(1, &atlas);
    }

    // Creates everything that does not depend on a scene. The program cache comes first because
    // every link goes through it, and the font is only started here, not waited for.
    void Build(const std::string& fontPath, const std::string& programFolder) {
        programs = std::make_unique<ProgramCache>(programFolder);
        litSun = MakeLitProgram(kLitVertex, "lit", "");
        skinSun = MakeLitProgram(kSkinnedVertex, "skinned", "");
        sky = programs->Link(kSkyVertex, kSkyFragment, "sky");
        particles = programs->Link(kParticleVertex, kParticleFragment, "particles");
        uiFlat = MakeUiProgram(kUiFlatFragment, "ui");
        uiRound = MakeUiProgram(kUiRoundFragment, "ui rings");
        auto loc = [](GLuint p, const char* n) { return glGetUniformLocation(p, n); };
        skyInvViewProj = loc(sky, "uInvViewProj");
        skyCamera = loc(sky, "uCameraPos");
        skyTop = loc(sky, "uTop");
        skyBottom = loc(sky, "uBottom");
        skyExponent = loc(sky, "uExponent");
        particleViewProj = loc(particles, "uViewProj");
        particlePixels = loc(particles, "uPixelsPerUnit");

        const PrimitiveShape shapes[5] = {PrimitiveShape::Box, PrimitiveShape::Sphere,
                                          PrimitiveShape::Capsule, PrimitiveShape::Cylinder,
                                          PrimitiveShape::Plane};
        // The enum's value is the row in meshes, here and in DrawShape, so the values of these
        // five shapes must stay within 0 to 4.
        for (PrimitiveShape s : shapes)
            for (int detail = 0; detail < kShapeDetails; ++detail)
                UploadMesh(BuildShapeMesh(s, detail), meshes[static_cast<int>(s)][detail]);
        BuildSkyGrid();

        // The vertex array records which buffer is bound when glVertexAttribPointer is called, so
        // the buffer must be bound first. It has no storage yet; allocating later under the same
        // name keeps this setup valid.
        glGenVertexArrays(1, &particleVao);
        glBindVertexArray(particleVao);
        glGenBuffers(1, &particleVbo);
        glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
        glEnableVertexAttribArray(0);
        // A stride of 32 bytes: attribute 0 takes position and size, attribute 1 takes the colour
        // from byte 16. ParticlePass must append its floats in this order.
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float),
                              reinterpret_cast<void*>(4 * sizeof(float)));

        glGenVertexArrays(1, &uiVao);
        glBindVertexArray(uiVao);
        glGenBuffers(1, &uiVbo);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                              reinterpret_cast<void*>(2 * sizeof(float)));
        // Leaves no vertex array bound, so a later element buffer binding cannot end up recorded
        // in the UI's.
        glBindVertexArray(0);

        // The path is copied into the task, so the caller's string may go away. An exception
        // thrown while baking does not show here but comes out of get() in Font.
        fontBaking = std::async(kBakeLaunch, BakeFont, fontPath);

        // Starting room for 256 particles and 512 quads of six vertices; the vectors still grow
        // past that.
        particleData.reserve(8 * 256);
        uiVertices.reserve(6 * 512);
        uiBatches.reserve(64);
        glyphs.reserve(256);
        transparentSkinned.reserve(64);
    }

    // The font, once baked (on a thread of its own since the renderer was made) and uploaded.
    FontAtlas& Font() {
        if (font) return *font;
        // Blocks until the baking is done, or does it now where the launch is deferred. It also
        // empties the future, so the early return above is what keeps get() from being called
        // twice.
        BakedFont baked = fontBaking.get();
        font = std::move(baked.font);
        glGenTextures(1, &atlas);
        glBindTexture(GL_TEXTURE_2D, atlas);
        // The atlas has one byte per pixel, and GL by default expects rows padded to four bytes. A
        // level 2 pixels wide would then be read with 4 bytes a row, past the end of its data.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        int w = font->width(), h = font->height();
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE,
                     font->pixels().data());
        // Entry l is mip level l + 1, as level 0 is the atlas itself; the size is halved before
        // each upload to match.
        for (size_t l = 0; l < baked.levels.size(); ++l) {
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
            glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(l + 1), GL_R8, w, h, 0, GL_RED,
                         GL_UNSIGNED_BYTE, baked.levels[l].data());
        }
        // This filter needs every level down to 1x1 to be present; with a gap the texture is
        // incomplete and does not sample as intended.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return *font;
    }

    // One skinned renderer's primitives follow one another in the snapshot with the same
    // joints: the end of the run that starts at `i`.
    static size_t SkinRunEnd(const SceneSnapshot& scene, size_t i) {
        size_t end = i + 1;
        // Equal joints and an equal model both have to hold. With firstJoint values 0, 0, 0, 24
        // for one model, the run from 0 ends at 3, so a second character using that model starts a
        // run of its own.
        while (end < scene.skinned.size() &&
               scene.skinned[end].firstJoint == scene.skinned[i].firstJoint &&
               scene.skinned[end].model == scene.skinned[i].model)
            ++end;
        return end;
    }

    // Whether the run [i, end) is every primitive of its model, all solid, few enough to be
    // drawn in one call.
    bool DrawnWhole(const SceneSnapshot& scene, size_t i, size_t end) {
        const SkinnedDraw& d = scene.skinned[i];
        // Only the count is compared, relying on a run to hold each primitive at most once. The
        // mesh's own flag says whether it may be drawn in one call at all.
        if (end - i != d.model->primitives.size() || !skinMeshes.Get(*d.model).drawnWhole)
            return false;
        // The same 0.999 limit as in OpaquePass: one see-through primitive makes the whole run
        // fall back to separate draws.
        for (size_t k = i; k < end; ++k)
            if (scene.skinned[k].color.a < 0.999f) return false;
        return true;
    }

    // Sends the joint matrices unless the previous draw already used the same ones. The caller
    // keeps `uploaded`, starting each pass at UINT32_MAX for none, and must have the skinned
    // program bound, since glUniform writes to the current program.
    void UploadJoints(const SkinnedDraw& d, const SceneSnapshot& scene, uint32_t& uploaded) {
        if (uploaded == d.firstJoint) return;
        glUniformMatrix4fv(skinJoints, static_cast<GLsizei>(d.model->joints.size()), GL_FALSE,
                           scene.joints[d.firstJoint].m);
        uploaded = d.firstJoint;
    }

    // The lit colours of the draws [i, end) in the skinned program's list, by primitive.
    void UploadPartColors(const SceneSnapshot& scene, size_t i, size_t end) {
        // Zeroed because primitives missing from the range leave gaps that are sent too. With
        // primitives 0 and 2, three entries go up and entry 1 stays black.
        float colors[kMaxSkinParts * 3] = {}, emissions[kMaxSkinParts * 3] = {};
        int parts = 0;
        for (size_t k = i; k < end; ++k) {
            const SkinnedDraw& d = scene.skinned[k];
            // The remainder keeps a large primitive index inside the fixed arrays.
            const int part = d.primitive % kMaxSkinParts;
            const float c[3] = {d.color.r, d.color.g, d.color.b};
            const float e[3] = {d.emission.r, d.emission.g, d.emission.b};
            for (int ch = 0; ch < 3; ++ch)
                colors[part * 3 + ch] = c[ch], emissions[part * 3 + ch] = e[ch];
            // The highest slot used plus one, not the number of draws, because the lists are
            // indexed by primitive.
            parts = std::max(parts, part + 1);
        }
        glUniform3fv(su.partColor, parts, colors);
        glUniform3fv(su.partEmission, parts, emissions);
    }

    // Draws the run of one skinned renderer that starts at `i`, whole when it can, else its
    // primitives for which `draw` holds one by one, at the detail its size on screen asks.
    template <class Filter>
    void DrawSkinRun(const SceneSnapshot& scene, size_t i, size_t end, uint32_t& uploaded,
                     RenderStats& stats, Filter draw) {
        const SkinnedDraw& first = scene.skinned[i];
        // The joints, the flag below and the vertex array serve the whole run, so they are set
        // once before either way of drawing. The skinned program must already be bound.
        UploadJoints(first, scene, uploaded);
        const SkinnedModelMesh& mesh = skinMeshes.Get(*first.model);
        const int detail = coarseSkins ? mesh.DetailFor(drawList.skinnedPixels(i)) : 0;
        glUniform1i(su.fourJoints, mesh.fourJoints ? 1 : 0);
        glBindVertexArray(mesh.vao);
        // The filter is not asked on this path. That works because a run drawn whole is entirely
        // solid, and both passes over solid meshes filter for just that.
        if (DrawnWhole(scene, i, end)) {
            DrawSkinRange(mesh.whole[detail], stats);
            return;
        }
        for (size_t k = i; k < end; ++k)
            if (draw(scene.skinned[k]))
                DrawSkinRange(mesh.Primitive(scene.skinned[k].primitive, detail), stats);
    }

    // Expects the mesh's vertex array to be bound. GL wants the start as a byte offset into the
    // element buffer, so a first index of 300 becomes 1200.
    void DrawSkinRange(const SkinnedModelMesh::Range& r, RenderStats& stats) {
        glDrawElements(GL_TRIANGLES, r.count, GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(static_cast<size_t>(r.first) * sizeof(uint32_t)));
        ++stats.drawCalls;
        stats.triangles += r.count / 3;
    }

    // Links a vertex shader with the shared lit fragment shader and looks its uniforms up. The
    // defines make the variants: an empty string for sun only, kPointLights for the others.
    LitProgram MakeLitProgram(const char* vertex, const char* name, const char* defines) {
        LitProgram p;
        p.program = programs->Link(vertex, kLitFragment, name, defines, kLitVertexLighting);
        auto loc = [&](const char* n) { return glGetUniformLocation(p.program, n); };
        // Positional: the names must stay in the order of LitUniforms' members. All members are
        // GLint, so a swapped pair would still compile and would send values to the wrong uniform.
        p.u = {loc("uModel"),        loc("uViewProj"),  loc("uNormalMat"),  loc("uOutlinePx"),
               loc("uViewport"),     loc("uColor"),     loc("uEmission"),   loc("uUnlit"),
               loc("uSunDir"),       loc("uSunColor"),  loc("uSkyAmbient"), loc("uGroundAmbient"),
               loc("uPointCount"),   loc("uPointPos"),  loc("uPointColor"), loc("uPointRange"),
               loc("uCameraPos"),    loc("uFogColor"),  loc("uFogRange"),   loc("uPartColor"),
               loc("uPartEmission"), loc("uFourJoints")};
        p.joints = loc("uJoints");
        return p;
    }

    // Screen cells of the sky's grid, across and up (portrait screens are taller).
    static constexpr int kSkyColumns = 12, kSkyRows = 20;

    // Makes the fixed corners and an index buffer that SkyPass refills each frame. The 12 by 20
    // cells have 13 * 21 = 273 corners, well within 16-bit indices.
    void BuildSkyGrid() {
        std::vector<float> ndc;
        // The corners are stored by their number in skyCells, because the indices SkyPass uploads
        // refer to that numbering.
        for (int i = 0; i < (kSkyColumns + 1) * (kSkyRows + 1); ++i) {
            const Vector2 p = skyCells.CornerNdc(i);
            ndc.insert(ndc.end(), {p.x, p.y});
        }
        glGenVertexArrays(1, &skyVao);
        glBindVertexArray(skyVao);
        glGenBuffers(1, &skyVbo);
        glBindBuffer(GL_ARRAY_BUFFER, skyVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ndc.size() * sizeof(float)),
                     ndc.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
        glGenBuffers(1, &skyIbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, skyIbo);
        // Room for all 240 cells at six indices each, 1440 indices or 2880 bytes. No data yet:
        // SkyPass writes only the cells it wants.
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(kSkyColumns * kSkyRows * 6 * sizeof(uint16_t)),
                     nullptr, GL_DYNAMIC_DRAW);
    }

    // Both UI programs are looked up for the same six uniforms. Those a shader does not use come
    // back as -1, and setting them does nothing, so UiPass can set the atlas on both without
    // asking.
    UiProgram MakeUiProgram(const char* fragment, const char* name) {
        UiProgram p;
        p.program = programs->Link(kUiVertex, fragment, name);
        auto loc = [&](const char* n) { return glGetUniformLocation(p.program, n); };
        p.proj = loc("uProj");
        p.color = loc("uColor");
        p.text = loc("uText");
        p.inner = loc("uInner");
        p.fill = loc("uFill");
        p.atlas = loc("uAtlas");
        return p;
    }

    // A mesh's vertex array and buffers, left bound, laid out as MeshVertex.
    static void MakeMeshArrays(Mesh& m) {
        glGenVertexArrays(1, &m.vao);
        glBindVertexArray(m.vao);
        glGenBuffers(1, &m.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glGenBuffers(1, &m.ibo);
        // The element buffer binding is stored in the vertex array, so it must be made while m.vao
        // is bound. From then on, binding the vertex array brings its index buffer along.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
        // Three attributes of three floats at bytes 0, 12 and 24, so MeshVertex has to begin with
        // nine packed floats in that order.
        for (int a = 0; a < 3; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribPointer(a, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                                  reinterpret_cast<void*>(a * 3 * sizeof(float)));
        }
    }

    // For a mesh that has no GL objects yet, since MakeMeshArrays overwrites the names. The
    // indices here are 16 bits wide, which DrawShape's GL_UNSIGNED_SHORT must match; batches and
    // decals use 32 bits.
    static void UploadMesh(const MeshData& data, Mesh& m) {
        MakeMeshArrays(m);
        glBufferData(GL_ARRAY_BUFFER, data.vertices.size() * sizeof(MeshVertex),
                     data.vertices.data(), GL_STATIC_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, data.indices.size() * sizeof(uint16_t),
                     data.indices.data(), GL_STATIC_DRAW);
        m.count = static_cast<GLsizei>(data.indices.size());
    }

    // Sets only what follows from the shape's transform. Colour, emission and outline width are
    // the caller's to set beforehand, which lets the solid, see-through and outline passes all use
    // it with `lit` bound.
    void DrawShape(const DrawItem& item, RenderStats& stats) {
        const ShapeDraw& s = *item.shape;
        glUniformMatrix4fv(u.model, 1, GL_FALSE, s.model.m);
        float n[9];
        NormalMatrix(s.model, n);
        glUniformMatrix3fv(u.normalMat, 1, GL_FALSE, n);
        const Mesh& m = meshes[static_cast<int>(s.shape)][item.detail];
        glBindVertexArray(m.vao);
        glDrawElements(GL_TRIANGLES, m.count, GL_UNSIGNED_SHORT, nullptr);
        ++stats.drawCalls;
        stats.triangles += m.count / 3;
    }

    // A merged static mesh, or the piece of it the item names: its vertices are in the world.
    void DrawBatch(const DrawItem& item, RenderStats& stats) {
        const StaticBatch& b = *item.batch;
        // Works only if the item points into the very list SyncBatches last saw, so the sync must
        // come before the draw list is drawn.
        const size_t index = static_cast<size_t>(&b - batchSource);
        if (index >= batchMeshes.size()) return;
        static const Mat4 identity;
        static const float normal[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        glUniformMatrix4fv(u.model, 1, GL_FALSE, identity.m);
        glUniformMatrix3fv(u.normalMat, 1, GL_FALSE, normal);
        // The opacity comes from the item and not from the batch's own colour.
        glUniform4f(u.color, b.color.r, b.color.g, b.color.b, item.alpha);
        glUniform3f(u.emission, b.emission.r, b.emission.g, b.emission.b);
        glBindVertexArray(batchMeshes[index].vao);
        // A count above zero names a piece of the index buffer; zero means the whole batch at the
        // item's detail. A first index of 36 becomes byte offset 144 below.
        const uint32_t first = item.count > 0 ? item.first : b.first[item.detail];
        const GLsizei count =
            static_cast<GLsizei>(item.count > 0 ? item.count : b.count[item.detail]);
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(first * sizeof(uint32_t)));
        ++stats.drawCalls;
        ++stats.shapes;
        stats.triangles += count / 3;
    }

    // Uploads the merged static meshes whenever they changed.
    void SyncBatches(const SceneSnapshot& scene) {
        const std::vector<StaticBatch>* batches = scene.staticBatches;
        // A missing list and an empty one both become null, so they compare as equal.
        const StaticBatch* source = batches && !batches->empty() ? batches->data() : nullptr;
        // Contents edited in place keep the same address, so only a new staticRevision gets them
        // uploaded again.
        if (source == batchSource && scene.staticRevision == batchRevision) return;
        batchSource = source;
        batchRevision = scene.staticRevision;
        const size_t n = batches ? batches->size() : 0;
        // Surplus meshes are dropped from the back; the remaining ones keep their GL names and
        // just get new data.
        while (batchMeshes.size() > n) {
            Mesh& m = batchMeshes.back();
            glDeleteVertexArrays(1, &m.vao);
            glDeleteBuffers(1, &m.vbo);
            glDeleteBuffers(1, &m.ibo);
            batchMeshes.pop_back();
        }
        for (size_t i = 0; i < n; ++i) {
            const StaticBatch& b = (*batches)[i];
            if (i == batchMeshes.size()) MakeMeshArrays(batchMeshes.emplace_back());
            // Taken after the line above, because adding an element may move the whole vector.
            Mesh& m = batchMeshes[i];
            // Binding the vertex array also selects its index buffer for the second upload. The
            // array buffer is not part of that state, so it has to be bound by hand.
            glBindVertexArray(m.vao);
            glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
            glBufferData(GL_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(b.vertices.size() * sizeof(MeshVertex)),
                         b.vertices.data(), GL_STATIC_DRAW);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(b.indices.size() * sizeof(uint32_t)),
                         b.indices.data(), GL_STATIC_DRAW);
            m.count = static_cast<GLsizei>(b.indices.size());
        }
        glBindVertexArray(0);
    }

    // Clears colour and depth; the alpha channel is then masked so the picture stays opaque.
    void BeginFrame(const FrameView& f) {
        glViewport(0, 0, f.width, f.height);
        glDisable(GL_SCISSOR_TEST);
        // glClear obeys the write masks and the scissor box. With depth writes still off from an
        // earlier draw, the depth buffer would keep its old contents.
        glDepthMask(GL_TRUE);
        // The sky's bottom colour is also the fog colour, and it is what shows wherever neither a
        // shape nor a sky cell is drawn.
        const Color& bottom = f.scene.sky.bottom;
        glClearColor(bottom.r, bottom.g, bottom.b, 1);
        glClearDepthf(1);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // From here on the blended passes leave alpha at the 1 just cleared; EndFrame lifts the
        // mask.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    }

    // Puts back the alpha writes, blending and vertex array, so that what is drawn next does not
    // inherit this frame's settings.
    void EndFrame() {
        glBindVertexArray(0);
        glDisable(GL_BLEND);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }

    // Drawn after the solid shapes, at the far plane behind the depth test, so only the
    // pixels nothing covers are shaded; cells a large still face covers whole are left out.
    void SkyPass(const FrameView& f, RenderStats& stats) {
        const Mat4 inv = Inverse(f.viewProj);
        // Passing no batches turns the hiding off, so skipHiddenSky works here without a second
        // path. The faded list goes along with them.
        skyCells.Build(f.viewProj, inv, f.scene.view.position, f.scene.nearPlane, f.scene.farPlane,
                       skipHiddenSky ? f.scene.staticBatches : nullptr, &drawList.faded());
        // Returns before any state is changed, so there is nothing to restore.
        if (skyCells.indices().empty()) return;
        glEnable(GL_DEPTH_TEST);
        // The depth buffer was cleared to 1, the depth of the far plane. GL_LESS would reject the
        // sky on exactly the empty pixels it is meant to fill.
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glUseProgram(sky);
        glUniformMatrix4fv(skyInvViewProj, 1, GL_FALSE, inv.m);
        const Vector3& eye = f.scene.view.position;
        glUniform3f(skyCamera, eye.x, eye.y, eye.z);
        const SkyDraw& s = f.scene.sky;
        glUniform4f(skyTop, s.top.r, s.top.g, s.top.b, 1);
        glUniform4f(skyBottom, s.bottom.r, s.bottom.g, s.bottom.b, 1);
        glUniform1f(skyExponent, s.exponent);
        glBindVertexArray(skyVao);
        const std::vector<uint16_t>& cells = skyCells.indices();
        // Goes into the index buffer that belongs to skyVao, so the vertex array must be bound
        // first. Only the front of the buffer is replaced, and the draw below uses just that many
        // indices.
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0,
                        static_cast<GLsizeiptr>(cells.size() * sizeof(uint16_t)), cells.data());
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cells.size()), GL_UNSIGNED_SHORT,
                       nullptr);
        // Later passes and the next clear expect depth writes to be on.
        glDepthMask(GL_TRUE);
        ++stats.drawCalls;
        stats.triangles += static_cast<int>(cells.size() / 3);
    }

    // Chooses the lit programs for the frame's lights and sets their camera and light uniforms,
    // the same for every lit pass of the frame.
    void SetLitFrameUniforms(const FrameView& f) {
        const bool points = f.scene.lights.pointCount > 0;
        // The pair is built together, so testing one is enough. The first frame with point lights
        // pays for linking both.
        if (points && !litPoints.program) {
            litPoints = MakeLitProgram(kLitVertex, "lit with point lights", kPointLights);
            skinPoints = MakeLitProgram(kSkinnedVertex, "skinned with point lights", kPointLights);
        }
        const LitProgram& shapes = points ? litPoints : litSun;
        const LitProgram& skins = points ? skinPoints : skinSun;
        // Locations belong to a program, so the name and its uniforms must always be switched
        // together.
        lit = shapes.program, u = shapes.u;
        skinned = skins.program, su = skins.u, skinJoints = skins.joints;
        SetLitFrameUniforms(f, lit, u);
        SetLitFrameUniforms(f, skinned, su);
    }
    static constexpr const char* kPointLights = "#define POINT_LIGHTS 1\n";

    // Fills one program; the parameter u hides the member of the same name, so that this serves
    // the skinned program too. It leaves that program bound.
    void SetLitFrameUniforms(const FrameView& f, GLuint program, const LitUniforms& u) {
        glUseProgram(program);
        glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, f.viewProj.m);
        glUniform2f(u.viewport, static_cast<float>(f.width), static_cast<float>(f.height));
        // Uniform values stay in a program between frames, so every frame starts with the outline
        // and the unlit mode off.
        glUniform1f(u.outlinePx, 0);
        glUniform1i(u.unlit, 0);
        const LightSetup& l = f.scene.lights;
        glUniform3f(u.sunDir, l.direction.x, l.direction.y, l.direction.z);
        // The sun's colour is scaled down before it is sent: a channel of 0.8 arrives as 0.6.
        glUniform3f(u.sunColor, l.color.r * 0.75f, l.color.g * 0.75f, l.color.b * 0.75f);
        // A fixed grey-blue moved by a weight of 0.25 towards the sky's top colour, so the ambient
        // light follows the scene's sky only in part.
        const Color skyAmbient = Color::Lerp(Color{0.55f, 0.58f, 0.62f}, f.scene.sky.top, 0.25f);
        glUniform3f(u.skyAmbient, skyAmbient.r, skyAmbient.g, skyAmbient.b);
        glUniform3f(u.groundAmbient, 0.30f, 0.29f, 0.28f);
        glUniform1i(u.pointCount, l.pointCount);
        // Room for four lights of three floats each, so pointCount must be at most 4.
        float pp[12], pc[12];
        for (int i = 0; i < l.pointCount; ++i) {
            pp[i * 3] = l.pointPosition[i].x, pp[i * 3 + 1] = l.pointPosition[i].y,
                   pp[i * 3 + 2] = l.pointPosition[i].z;
            pc[i * 3] = l.pointColor[i].r, pc[i * 3 + 1] = l.pointColor[i].g,
                   pc[i * 3 + 2] = l.pointColor[i].b;
        }
        // With no lights the arrays above hold nothing, so they are not sent.
        if (l.pointCount > 0) {
            glUniform3fv(u.pointPos, l.pointCount, pp);
            glUniform3fv(u.pointColor, l.pointCount, pc);
            glUniform1fv(u.pointRange, l.pointCount, l.pointRange);
        }
        const Vector3& eye = f.scene.view.position;
        glUniform3f(u.cameraPos, eye.x, eye.y, eye.z);
        const SkyDraw& sky = f.scene.sky;
        glUniform3f(u.fogColor, sky.bottom.r, sky.bottom.g, sky.bottom.b);
        // Keeps the fog's end beyond its start even for equal or reversed values: 50 and 50 goes
        // up as 50 and 50.01.
        glUniform2f(u.fogRange, sky.fogStart, std::max(sky.fogEnd, sky.fogStart + 0.01f));
    }

    // Depth test on, back faces culled, as every lit pass draws.
    void LitState() {
        // Run at the start of a lit pass because others change this state: the sky turns culling
        // off and the outlines flip it. Blending and depth writes are left to the caller, which
        // sets them afterwards.
        glUseProgram(lit);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);  // outward triangles turn clockwise on screen in these axes
        glCullFace(GL_BACK);
    }

    // The solid shapes in the draw list's order, then the solid skinned meshes; sets the
    // see-through skinned ones aside and tells whether anything solid has an outline.
    bool OpaquePass(const FrameView& f, RenderStats& stats) {
        LitState();
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        // Covers what the draw list knows; the skinned draws are added below as they are met. Draw
        // skips the whole outline pass when the result is false.
        bool anyOutline = drawList.anyOutline();
        for (const DrawItem& item : drawList.solid()) {
            if (item.batch) {
                DrawBatch(item, stats);
                continue;
            }
            const ShapeDraw& s = *item.shape;
            // Alpha is sent as 1 because this list is drawn without blending.
            glUniform4f(u.color, s.color.r, s.color.g, s.color.b, 1);
            glUniform3f(u.emission, s.emission.r, s.emission.g, s.emission.b);
            DrawShape(item, stats);
            ++stats.shapes;
        }
        // Done before the early return, so a frame without skinned meshes cannot leave the last
        // frame's pointers for TransparentPass.
        transparentSkinned.clear();
        if (f.scene.skinned.empty()) return anyOutline;
        glUseProgram(skinned);
        // White, as each primitive's colour comes from the part lists. The outline and see-through
        // draws put other values here, so it is set again each frame.
        glUniform4f(su.color, 1, 1, 1, 1);
        uint32_t uploaded = UINT32_MAX;
        const SceneSnapshot& scene = f.scene;
        // Steps run by run: `end` is set inside the body and becomes the next `i`, also when the
        // run is skipped by continue.
        for (size_t i = 0, end = 0; i < scene.skinned.size(); i = end) {
            end = SkinRunEnd(scene, i);
            // Asked once, for the first draw of the run, and the answer stands for all its
            // primitives. A hidden run adds nothing to the see-through list either.
            if (!drawList.skinnedVisible(i)) continue;
            // Sorts the primitives into the two kinds and counts the solid ones. The counting is
            // apart from the drawing, since a whole run can be a single call.
            for (size_t k = i; k < end; ++k) {
                const SkinnedDraw& d = scene.skinned[k];
                if (d.color.a < 0.999f)
                    transparentSkinned.push_back(&d);
                else
                    ++stats.shapes, anyOutline = anyOutline || d.outline;
            }
            UploadPartColors(scene, i, end);
            DrawSkinRun(scene, i, end, uploaded, stats,
                        [](const SkinnedDraw& d) { return d.color.a >= 0.999f; });
        }
        // The passes that follow set uniforms of the shape program, so it is bound again.
        glUseProgram(lit);
        return anyOutline;
    }

    // The outline of the solid skinned draws: `front` the rim, else the hidden part.
    void OutlineSkinned(const FrameView& f, bool front, RenderStats& stats) {
        if (f.scene.skinned.empty()) return;
        glUseProgram(skinned);
        glUniform1i(su.unlit, 1);
        uint32_t uploaded = UINT32_MAX;
        const SceneSnapshot& scene = f.scene;
        for (size_t i = 0, end = 0; i < scene.skinned.size(); i = end) {
            end = SkinRunEnd(scene, i);
            // The outline of the run's first draw is used for all its solid primitives.
            const Outline* outline = scene.skinned[i].outline;
            if (!drawList.skinnedVisible(i) || !outline) continue;
            const Color c = front ? outline->frontColor() : outline->backColor();
            // The rim needs a width and the hidden part needs a visible colour; a run that lacks
            // the one in question is skipped for this half only.
            if (front ? outline->width() <= 0 : c.a <= 0) continue;
            glUniform4f(su.color, c.r, c.g, c.b, c.a);
            glUniform1f(su.outlinePx, front ? outline->width() : 0.0f);
            DrawSkinRun(scene, i, end, uploaded, stats,
                        [](const SkinnedDraw& d) { return d.color.a >= 0.999f; });
        }
        // TransparentPass uses this same program later in the frame and would otherwise draw its
        // meshes unlit.
        glUniform1f(su.outlinePx, 0);
        glUniform1i(su.unlit, 0);
        glUseProgram(lit);
    }

    void OutlinePass(const FrameView& f, RenderStats& stats) {
        LitState();
        glUniform1i(u.unlit, 1);
        // Where something hides the object: its front faces behind the depth, in the back
        // colour.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        // Passes only where the depth buffer already holds something nearer, that is, where the
        // object is covered. It therefore needs the finished depth of OpaquePass, and writes none
        // itself.
        glDepthFunc(GL_GREATER);
        for (const DrawItem& item : drawList.solid()) {
            // Merged batches carry no shape and so never get an outline here.
            if (!item.shape || !item.shape->outline) continue;
            const ShapeDraw& s = *item.shape;
            const Color c = s.outline->backColor();
            if (c.a <= 0) continue;
            glUniform4f(u.color, c.r, c.g, c.b, c.a);
            DrawShape(item, stats);
        }
        OutlineSkinned(f, false, stats);
        // Where it is seen: the back faces of a hull pushed out by the width, as a rim.
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LEQUAL);
        // With front faces culled, only the far side of the widened hull is left. The object's own
        // nearer depth hides that too, except for the strip beyond its silhouette.
        glCullFace(GL_FRONT);
        for (const DrawItem& item : drawList.solid()) {
            if (!item.shape || !item.shape->outline) continue;
            const ShapeDraw& s = *item.shape;
            if (s.outline->width() <= 0) continue;
            const Color c = s.outline->frontColor();
            glUniform4f(u.color, c.r, c.g, c.b, c.a);
            glUniform1f(u.outlinePx, s.outline->width());
            DrawShape(item, stats);
        }
        // Must come before OutlineSkinned, which switches programs: the reset would otherwise not
        // be certain to reach the shape program.
        glUniform1f(u.outlinePx, 0);
        OutlineSkinned(f, true, stats);
        glCullFace(GL_BACK);
        // OutlineSkinned returns with `lit` bound in every case, so this reaches the program whose
        // flag was set at the top.
        glUniform1i(u.unlit, 0);
    }

    // The see-through shapes OpaquePass set aside, far to near, after the decals.
    void TransparentPass(const FrameView& f, RenderStats& stats) {
        // Order matters because blended draws write no depth: whatever comes later is laid over
        // what is there. The skinned meshes are sorted among themselves and drawn after all
        // see-through shapes.
        DecalShapes(stats);
        TransparentShapes(stats);
        if (transparentSkinned.empty()) return;
        std::sort(
            transparentSkinned.begin(), transparentSkinned.end(),
            [](const SkinnedDraw* a, const SkinnedDraw* b) { return a->viewDepth > b->viewDepth; });
        LitState();
        glUseProgram(skinned);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        uint32_t uploaded = UINT32_MAX;
        for (const SkinnedDraw* d : transparentSkinned) {
            // The pointers lead into the snapshot's own list, so the difference is the draw's
            // index there.
            const size_t i = static_cast<size_t>(d - f.scene.skinned.data());
            // The part lists hold only red, green and blue, so the opacity travels in this
            // uniform.
            glUniform4f(su.color, 1, 1, 1, d->color.a);
            UploadPartColors(f.scene, i, i + 1);
            // A range of one draw: the sort may have pulled the primitives of a run apart, so each
            // is drawn by itself. Its alpha is below the solid limit, so it is never taken as
            // whole and the filter is used.
            DrawSkinRun(f.scene, i, i + 1, uploaded, stats,
                        [d](const SkinnedDraw& other) { return &other == d; });
            ++stats.shapes;
        }
        glDepthMask(GL_TRUE);
        glUseProgram(lit);
    }

    // Grows a dynamic buffer to hold `bytes` (only ever growing), then fills it.
    static void FillBuffer(GLenum target, const void* data, size_t bytes, size_t& capacity) {
        if (bytes > capacity) {
            // At least doubling keeps reallocations rare. A request for 1200 bytes with 1000
            // allocated makes 2000; the first request, from zero, gets just what it asks for. The
            // buffer must be bound to the target and own this capacity.
            capacity = std::max(bytes, capacity * 2);
            glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_DYNAMIC_DRAW);
        }
        glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
    }

    // The frame's decals, merged into one mesh in the world: one draw for each look.
    void DecalShapes(RenderStats& stats) {
        decals.Build(drawList.decals());
        if (decals.looks().empty()) return;
        // Made by the first frame that has decals, then kept; only the contents change.
        if (!decalMesh.vao) MakeMeshArrays(decalMesh);
        // Also selects the decals' index buffer, so both fills below reach the right buffers.
        // LitState does not touch the vertex array, so it stays bound for the draws.
        glBindVertexArray(decalMesh.vao);
        glBindBuffer(GL_ARRAY_BUFFER, decalMesh.vbo);
        FillBuffer(GL_ARRAY_BUFFER, decals.vertices().data(),
                   decals.vertices().size() * sizeof(MeshVertex), decalVertexBytes);
        FillBuffer(GL_ELEMENT_ARRAY_BUFFER, decals.indices().data(),
                   decals.indices().size() * sizeof(uint32_t), decalIndexBytes);
        LitState();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Decals are tested against depth but leave none, so they hide nothing drawn after them.
        glDepthMask(GL_FALSE);
        static const Mat4 identity;
        static const float normal[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        glUniformMatrix4fv(u.model, 1, GL_FALSE, identity.m);
        glUniformMatrix3fv(u.normalMat, 1, GL_FALSE, normal);
        for (const DecalMesh::Look& l : decals.looks()) {
            glUniform4f(u.color, l.color.r, l.color.g, l.color.b, l.color.a);
            glUniform3f(u.emission, l.emission.r, l.emission.g, l.emission.b);
            // The looks share one pair of buffers, each taking its own stretch of the indices, so
            // only colours change between calls.
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(l.count), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(l.first * sizeof(uint32_t)));
            ++stats.drawCalls;
            stats.shapes += l.shapes;
            stats.triangles += static_cast<int>(l.count / 3);
        }
        glDepthMask(GL_TRUE);
    }

    // The see-through shapes, far to near as the draw list has them.
    void TransparentShapes(RenderStats& stats) {
        if (drawList.seeThrough().empty()) return;
        LitState();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // With depth writes on, a near pane could hide a farther one drawn after it. Drawing far
        // to near is what makes the blending come out right.
        glDepthMask(GL_FALSE);
        for (const DrawItem& item : drawList.seeThrough()) {
            if (item.batch) {
                DrawBatch(item, stats);
                continue;
            }
            const ShapeDraw& s = *item.shape;
            // The item's own fade multiplies the shape's opacity: 0.5 faded by half gives 0.25.
            // DrawBatch uses the item's value alone.
            glUniform4f(u.color, s.color.r, s.color.g, s.color.b, s.color.a * item.alpha);
            glUniform3f(u.emission, s.emission.r, s.emission.g, s.emission.b);
            DrawShape(item, stats);
            ++stats.shapes;
        }
        glDepthMask(GL_TRUE);
    }

    // Rebuilds the vertex data from the simulation each frame and draws one point per particle, in
    // the simulation's order and unsorted. Particles are hidden by solid things but do not hide
    // one another.
    void ParticlePass(const FrameView& f, const ParticleSimulation& sim, RenderStats& stats) {
        if (sim.particleCount() == 0) return;
        particleData.clear();
        sim.ForEach([&](const Particle& p) {
            // The opacity falls evenly with age: at 1.5 of a lifetime of 2 it is 0.25. The clamp
            // keeps an overdue particle at 0 instead of a negative alpha.
            const float fade = 1.0f - Mathf::Clamp01(p.age / p.lifetime);
            particleData.insert(particleData.end(),
                                {p.position.x, p.position.y, p.position.z, p.size, p.color.r,
                                 p.color.g, p.color.b, p.color.a * fade});
        });
        const size_t count = particleData.size() / 8;
        glBindVertexArray(particleVao);
        glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
        const size_t bytes = particleData.size() * sizeof(float);
        // Grows as FillBuffer does, at least doubling, and never shrinks.
        if (bytes > particleCapacity) {
            particleCapacity = std::max(bytes, particleCapacity * 2);
            glBufferData(GL_ARRAY_BUFFER, particleCapacity, nullptr, GL_DYNAMIC_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, particleData.data());
        glUseProgram(particles);
        glUniformMatrix4fv(particleViewProj, 1, GL_FALSE, f.viewProj.m);
        glUniform1f(particlePixels, f.pixelsPerUnit);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(count));
        glDepthMask(GL_TRUE);
        ++stats.drawCalls;
        stats.particles = static_cast<int>(count);
    }

    // Lays the labels and images out as quads, one draw per element.
    void BuildUiBatches(const SceneSnapshot& scene, RenderStats& stats) {
        uiVertices.clear();
        uiBatches.clear();
        for (const UiDraw& d : scene.ui) {
            // Counted in vertices, not quads, as glDrawArrays wants it.
            const GLint first = static_cast<GLint>(uiVertices.size());
            UiMode mode = UiMode::Solid;
            if (d.text) {
                glyphs.clear();
                Font().Layout(d.text->text(), d.pixelSize, d.rect, glyphs);
                for (const GlyphQuad& q : glyphs)
                    AddUiQuad(q.x0, q.y0, q.x1, q.y1, q.s0, q.t0, q.s1, q.t1);
                stats.glyphs += static_cast<int>(glyphs.size());
                mode = UiMode::Text;
            } else {
                Rect r = d.rect;
                // A bar is a plain rectangle cut short from the right: 200 wide with a fill of
                // 0.25 becomes 50.
                if (d.style == ImageStyle::Bar) r.width *= d.fill;
                mode = d.style == ImageStyle::Ring   ? UiMode::Ring
                       : d.style == ImageStyle::Disc ? UiMode::Disc
                                                     : UiMode::Solid;
                const float s1 = mode == UiMode::Solid ? 0 : 1;  // a solid quad reads one texel
                AddUiQuad(r.x, r.y, r.x + r.width, r.y + r.height, 0, 0, s1, s1);
            }
            const GLsizei count = static_cast<GLsizei>(uiVertices.size()) - first;
            // An empty label, or one without glyphs, adds no vertices and gets no draw. The
            // batches keep the snapshot's order, so later elements cover earlier ones.
            if (count > 0) uiBatches.push_back({first, count, mode, d.color, d.fill});
        }
    }

    // The UI in screen pixels, the screen's size mapped onto the framebuffer. Nothing is
    // clipped to the safe area: panels cover the whole screen, and what a finger must reach
    // is laid out inside the safe area by the level data.
    void UiPass(const FrameView& f, RenderStats& stats) {
        const SceneSnapshot& scene = f.scene;
        BuildUiBatches(scene, stats);
        if (uiBatches.empty()) return;
        // Labels have already forced the upload, but a screen with only rectangles has not, and
        // the flat program samples the atlas as well.
        Font();  // the atlas is bound below
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glBindVertexArray(uiVao);
        glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
        const size_t bytes = uiVertices.size() * sizeof(UiVertex);
        if (bytes > uiCapacity) {
            uiCapacity = std::max(bytes, uiCapacity * 2);
            glBufferData(GL_ARRAY_BUFFER, uiCapacity, nullptr, GL_DYNAMIC_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, uiVertices.data());
        // Uses the snapshot's screen size, not the framebuffer's. On a 400 wide screen shown in an
        // 800 pixel framebuffer, x = 400 is still the right edge.
        const Mat4 ortho =
            Mat4::Ortho(static_cast<float>(scene.width), static_cast<float>(scene.height));
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, atlas);
        // A uniform goes to the program in use, so each must be bound in turn to get the
        // projection and the atlas's texture unit.
        for (const UiProgram* p : {&uiFlat, &uiRound}) {
            glUseProgram(p->program);
            glUniformMatrix4fv(p->proj, 1, GL_FALSE, ortho.m);
            glUniform1i(p->atlas, 0);
        }
        // Null makes the first batch bind its program; after that a switch happens only when the
        // kind of element changes.
        const UiProgram* current = nullptr;
        for (const UiBatch& b : uiBatches) {
            const bool round = b.mode == UiMode::Ring || b.mode == UiMode::Disc;
            const UiProgram& p = round ? uiRound : uiFlat;
            if (current != &p) glUseProgram(p.program);
            current = &p;
            glUniform4f(p.color, b.color.r, b.color.g, b.color.b, b.color.a);
            if (round) {
                // The two round modes share one program, and this value is what tells them apart:
                // a ring gets a positive inner radius, a disc a negative one.
                glUniform1f(p.inner, b.mode == UiMode::Ring ? 0.68f : -1.0f);
                glUniform1f(p.fill, b.fill);
            } else {
                glUniform1f(p.text, b.mode == UiMode::Text ? 1.0f : 0.0f);
            }
            glDrawArrays(GL_TRIANGLES, b.first, b.count);
            ++stats.drawCalls;
            stats.triangles += b.count / 3;
        }
    }

    // Two triangles that share the diagonal from (x0, y0) to (x1, y1), six vertices without
    // indices. Their winding does not matter, as UiPass turns culling off.
    void AddUiQuad(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1) {
        uiVertices.insert(uiVertices.end(), {{x0, y0, s0, t0},
                                             {x1, y0, s1, t0},
                                             {x1, y1, s1, t1},
                                             {x0, y0, s0, t0},
                                             {x1, y1, s1, t1},
                                             {x0, y1, s0, t1}});
    }
};

// The GL context must be current already. Throws RenderError if it is too old or no font is found,
// before anything is built.
GlRenderer::GlRenderer(std::string fontPath, std::string programCacheFolder)
    : impl_(std::make_unique<Impl>()) {
    const int version = epoxy_gl_version();
    const bool es = !epoxy_is_desktop_gl();
    // The version is ten times the major number plus the minor: desktop 3.2 reads as 32 and is
    // refused, while ES 3.0 reads as 30 and passes.
    if (version < (es ? 30 : 33))
        throw RenderError("the GL context (" + std::string(glVersion()) +
                          ") is older than OpenGL ES 3.0");
    if (fontPath.empty()) fontPath = FindDefaultFontPath();
    if (fontPath.empty())
        throw RenderError(
            "no UI font found: install fonts-dejavu-core or set GHOST_FONT to a .ttf file");
    impl_->Build(fontPath, programCacheFolder);
    // Desktop GL takes the point size from the vertex shader only when this is on; ES does so
    // without asking. The particles are drawn as points and depend on it.
    if (!es) glEnable(GL_PROGRAM_POINT_SIZE);
}

// Defined here and not in a header because deleting the unique_ptr needs Impl's full definition.
GlRenderer::~GlRenderer() = default;

// The reference points into the renderer and must not be kept beyond its life.
const ProgramCacheStats& GlRenderer::programCacheStats() const {
    return impl_->programs->stats();
}

// Takes effect at the next Draw.
void GlRenderer::SetHiddenSkySkipped(bool on) {
    impl_->skipHiddenSky = on;
}

// Tells about the last frame that reached the sky pass; a Draw with an empty size leaves the
// number as it was.
int GlRenderer::hiddenSkyCells() const {
    return impl_->skyCells.hidden();
}

const char* GlRenderer::glVersion() const {
    const GLubyte* v = glGetString(GL_VERSION);
    return v ? reinterpret_cast<const char*>(v) : "unknown";
}

void GlRenderer::SetCoarseSkins(bool on) {
    impl_->coarseSkins = on;
}

// The snapshot is a member that is filled again on each call. A world without a particle service
// gives a null pointer, and Draw then leaves the particles out.
void GlRenderer::Render(World& world, int width, int height) {
    collector_.Collect(world, scene_);
    Draw(scene_, world.FindService<ParticleSimulation>(), width, height);
}

void GlRenderer::Draw(const SceneSnapshot& scene, const ParticleSimulation* sim, int width,
                      int height) {
    // Cleared before the size check, so a call that draws nothing also reports nothing.
    stats_ = {};
    // A minimised window can have no area, and the aspect ratio divides by the height.
    if (width <= 0 || height <= 0) return;
    Impl& g = *impl_;
    const FrameView frame = MakeFrameView(scene, width, height);
    // Before the passes, because DrawBatch finds its meshes through the list address stored here.
    g.SyncBatches(scene);
    g.drawList.Build(scene, frame.viewProj, frame.pixelsPerUnit);
    stats_.culled = g.drawList.culled();
    g.BeginFrame(frame);
    g.SetLitFrameUniforms(frame);
    const bool anyOutline = g.OpaquePass(frame, stats_);
    // The sky must come before everything blended. See-through shapes and particles write no
    // depth, so a sky drawn after them would paint over them wherever nothing solid lies behind.
    g.SkyPass(frame, stats_);
    if (anyOutline) g.OutlinePass(frame, stats_);
    g.TransparentPass(frame, stats_);
    if (sim) g.ParticlePass(frame, *sim, stats_);
    // Last, since it turns the depth test off and lays its elements over the finished scene.
    g.UiPass(frame, stats_);
    g.EndFrame();
}

// Blocks until the GPU has carried out all the commands given so far.
void GlRenderer::Finish() const {
    glFinish();
}

// Reads the framebuffer bound for reading. GL delivers the bottom row first, which WritePng takes
// into account.
void GlRenderer::ReadPixels(int width, int height, std::vector<uint8_t>& rgba) const {
    // The cast comes first so that the product is computed in size_t and not in int. Four bytes a
    // pixel: 1920 by 1080 takes 8,294,400.
    rgba.resize(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glFinish();
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
}

void WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    // A buffer longer than needed is accepted; a shorter one is refused because the writer would
    // read past its end.
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4)
        throw Error("no picture to write to " + path);
    // PNG rows run from the top down and GL's from the bottom up. The flag is global to
    // stb_image_write, so other writers on other threads would see it too.
    stbi_flip_vertically_on_write(1);
    const int ok = stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4);
    // Put back before the result is checked, so a failed write does not leave the flag on for the
    // next user.
    stbi_flip_vertically_on_write(0);
    if (!ok) throw Error("cannot write the picture " + path);
}

}  // namespace engine::gfx
