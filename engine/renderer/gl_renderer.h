#pragma once

// Draws a world with OpenGL ES 3.0 into the current framebuffer: the sky gradient, the lit
// shapes in their colours, the outlines (the front colour as a rim where the object is seen,
// the back colour over it where something hides it), see-through shapes back to front, the
// particles as round points and the UI in screen space, clipped to the safe area. The data
// conventions it reads are those of SceneSnapshot (scene_snapshot.h).
//
// Needs a current GL context (OpenGL ES 3.0, or a desktop context that runs GLSL ES 3.00) for
// its whole life. Steady-state frames reuse their buffers.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/world.h"
#include "engine/renderer/font.h"
#include "engine/renderer/scene_snapshot.h"

namespace engine::gfx {

struct ProgramCacheStats;

class RenderError : public Error {
public:
    using Error::Error;
};

struct RenderStats {
    int drawCalls = 0;
    int triangles = 0;
    int shapes = 0;
    int particles = 0;
    int glyphs = 0;
    int culled = 0;  // shapes, merged meshes and skinned primitives left out as out of view
};

class GlRenderer {
public:
    // Builds the shaders and meshes; the font atlas is baked on a thread of its own meanwhile
    // and taken at the first text drawn (where a font file that cannot be read throws). Throws
    // RenderError when the context cannot run them or no font is named (`fontPath` empty:
    // FindDefaultFontPath()). With a `programCacheFolder` (see program_cache.h) linked
    // programs are kept there for later runs.
    explicit GlRenderer(std::string fontPath = {}, std::string programCacheFolder = {});
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Collects the world's scene and draws it into a framebuffer of width x height pixels
    // (the screen service's size maps onto it).
    void Render(World& world, int width, int height);
    void Draw(const SceneSnapshot& scene, const class ParticleSimulation* particles, int width,
              int height);

    // Waits until the GL has drawn everything asked of it (for timing frames).
    void Finish() const;

    // The framebuffer's pixels, RGBA, bottom row first.
    void ReadPixels(int width, int height, std::vector<uint8_t>& rgba) const;

    // Merging the shapes marked StaticGeometry into a few meshes (on by default); off, every
    // shape is drawn on its own.
    void SetStaticBatching(bool on) { collector_.SetStaticBatching(on); }
    const StaticBatcher& staticBatcher() const { return collector_.staticBatcher(); }
    // Drawing skinned models small on screen with their coarser versions (on by default); off,
    // always with their own.
    void SetCoarseSkins(bool on);
    // Leaving out the sky's cells that a large still face covers whole (on by default; see
    // sky_cells.h); off, the whole sky is drawn behind the depth test.
    void SetHiddenSkySkipped(bool on);
    // The sky's cells left out in the last frame.
    int hiddenSkyCells() const;

    const SceneSnapshot& lastScene() const { return scene_; }
    const RenderStats& stats() const { return stats_; }
    const char* glVersion() const;
    const ProgramCacheStats& programCacheStats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    SceneCollector collector_;
    SceneSnapshot scene_;
    RenderStats stats_;
};

// Writes RGBA pixels given bottom row first (as GL reads them) to a PNG, top row first.
// Throws engine::Error naming the file when it cannot be written.
void WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace engine::gfx
