/*
 * Sorts a scene snapshot into solid, see-through and decal lists, and records a size on screen for
 * each skinned mesh. Build takes the frustum planes from viewProj, tests bounding spheres against
 * them, picks details, then hands the static batches to AddBatches, which splits those with faded
 * members through AddBatchAroundFaded. Sorting comes last, once all three sources have filled the
 * lists. The items point into the snapshot and its batches, so both must outlive the list's use.
 */
#include "engine/renderer/draw_list.h"

#include <algorithm>
#include <cmath>

#include "engine/renderer/meshes.h"

namespace engine::gfx {
namespace {

using Plane = DrawList::Plane;

// The six planes of the view volume, pointing inwards, normalised (from the rows of viewProj).
void FrustumPlanes(const Mat4& m, Plane out[6]) {
    auto row = [&](int r) { return Plane{m.at(r, 0), m.at(r, 1), m.at(r, 2), m.at(r, 3)}; };
    const Plane w = row(3);
    // A clip-space point is inside when -w <= x <= w, and likewise for y and z, so row w plus and
    // minus each axis row gives the two planes that bound that axis.
    for (int axis = 0; axis < 3; ++axis) {
        const Plane a = row(axis);
        out[axis * 2] = {w.x + a.x, w.y + a.y, w.z + a.z, w.w + a.w};
        out[axis * 2 + 1] = {w.x - a.x, w.y - a.y, w.z - a.z, w.w - a.w};
    }
    // With a normal of length 1 a plane's value is a distance in world units, which the culling
    // tests compare with a sphere's radius.
    for (int i = 0; i < 6; ++i) {
        Plane& p = out[i];
        const float len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        if (len > 0) p = {p.x / len, p.y / len, p.z / len, p.w / len};
    }
}

}  // namespace

// Walks the batches and the faded parts together with one cursor that moves forward, so
// scene.fadedParts must be ordered by batch.
void DrawList::AddBatches(const std::vector<StaticBatch>& batches, const SceneSnapshot& scene,
                          const Mat4& viewProj, float pixelsPerUnit, const Plane planes[6]) {
    const SceneSnapshot::FadedPart* faded = scene.fadedParts.data();
    const SceneSnapshot::FadedPart* const fadedEnd = faded + scene.fadedParts.size();
    for (uint32_t index = 0; index < batches.size(); ++index) {
        const StaticBatch& b = batches[index];
        while (faded != fadedEnd && faded->batch < index) ++faded;
        const SceneSnapshot::FadedPart* fadedFirst = faded;
        while (faded != fadedEnd && faded->batch == index) ++faded;
        // Skipped after the cursor has passed this batch's faded parts, and so are culled batches.
        if (b.empty()) continue;
        const Vector3& c = b.centre;
        bool outside = false;
        for (int i = 0; i < 6; ++i) {
            const Plane& p = planes[i];
            outside = outside || p.x * c.x + p.y * c.y + p.z * c.z + p.w < -b.radius;
        }
        if (outside) {
            ++culled_;
            continue;
        }
        // Clip w is the distance along the view direction.
        const float viewDepth = viewProj.at(3, 0) * c.x + viewProj.at(3, 1) * c.y +
                                viewProj.at(3, 2) * c.z + viewProj.at(3, 3);
        DrawItem item;
        item.batch = &b;
        item.sortKey = viewDepth + b.radius;
        // The nearest point of the sphere sets the detail; the near plane keeps the depth from
        // reaching zero or below when the camera is inside the sphere.
        item.detail = b.Detail(pixelsPerUnit, std::max(viewDepth - b.radius, scene.nearPlane));
        if (fadedFirst != faded)
            AddBatchAroundFaded(item, fadedFirst, faded, viewProj);
        else
            solid_.push_back(item);
    }
}

// Cuts the index range around the faded members, which must come in the order of their indices.
// With a batch of indices 0 to 30 and a faded part at 12 of length 6, it adds solid 0 to 12,
// see-through 12 to 18 and solid 18 to 30.
void DrawList::AddBatchAroundFaded(const DrawItem& whole, const SceneSnapshot::FadedPart* first,
                                   const SceneSnapshot::FadedPart* last, const Mat4& viewProj) {
    const StaticBatch& b = *whole.batch;
    const int d = whole.detail;
    uint32_t from = b.first[d];  // the start of the solid piece still to add
    auto solidTo = [&](uint32_t end) {
        // Neighbouring faded parts leave nothing between them. An empty piece must not be added,
        // since a count of 0 means the whole mesh to whoever draws it.
        if (end <= from) return;
        DrawItem piece = whole;
        piece.first = from;
        piece.count = end - from;
        solid_.push_back(piece);
    };
    for (const SceneSnapshot::FadedPart* f = first; f != last; ++f) {
        if (f->part >= b.parts.size()) continue;
        const StaticBatch::Part& p = b.parts[f->part];
        solidTo(p.first[d]);
        from = p.first[d] + p.count[d];
        DrawItem faded = whole;
        faded.first = p.first[d];
        faded.count = p.count[d];
        faded.alpha = f->alpha;
        // Keyed by the member's own centre rather than the batch's, so it sorts properly among the
        // other see-through shapes.
        faded.sortKey = viewProj.at(3, 0) * p.centre.x + viewProj.at(3, 1) * p.centre.y +
                        viewProj.at(3, 2) * p.centre.z + viewProj.at(3, 3);
        if (faded.count > 0) seeThrough_.push_back(faded);
        faded_.push_back({&b, f->part});
    }
    solidTo(b.first[d] + b.count[d]);
}

void DrawList::Build(const SceneSnapshot& scene, const Mat4& viewProj, float pixelsPerUnit) {
    solid_.clear();
    seeThrough_.clear();
    decals_.clear();
    faded_.clear();
    anyOutline_ = false;
    culled_ = 0;
    Plane planes[6];
    FrustumPlanes(viewProj, planes);
    for (const ShapeDraw& s : scene.shapes) {
        const Vector3 centre{s.model.at(0, 3), s.model.at(1, 3), s.model.at(2, 3)};
        // A little room for the outline hull pushed out beyond the shape.
        const float radius = ShapeWorldRadius(s.shape, s.model);
        bool outside = false;
        for (const Plane& p : planes)
            outside = outside || p.x * centre.x + p.y * centre.y + p.z * centre.z + p.w < -radius;
        if (outside) {
            ++culled_;
            continue;
        }
        DrawItem item{&s, 0, 0};
        const float depth = std::max(s.viewDepth - radius, scene.nearPlane);
        item.detail = ShapeMeshDetail(s.shape, radius * pixelsPerUnit / depth);
        // Tested before alpha, so an opaque decal goes to the decals too. Outlines count towards
        // anyOutline_ on solid shapes alone.
        if (s.decal) {
            item.sortKey = s.viewDepth;
            decals_.push_back(item);
        } else if (s.color.a < 0.999f) {
            item.sortKey = s.viewDepth;
            seeThrough_.push_back(item);
        } else {
            item.sortKey = s.viewDepth + radius;
            anyOutline_ = anyOutline_ || s.outline;
            solid_.push_back(item);
        }
    }
    skinnedPixels_.resize(scene.skinned.size());
    for (size_t i = 0; i < scene.skinned.size(); ++i) {
        const SkinnedDraw& d = scene.skinned[i];
        bool outside = false;
        for (const Plane& p : planes)
            outside =
                outside || p.x * d.centre.x + p.y * d.centre.y + p.z * d.centre.z + p.w < -d.radius;
        if (outside) ++culled_;
        const float depth = std::max(d.viewDepth - d.radius, scene.nearPlane);
        // Pixels at the sphere's nearest depth: extent 2 at 500 pixels per unit, with view depth
        // 12 and radius 2, gives 2 * 500 / 10 = 100. The -1 is what skinnedVisible tests for.
        skinnedPixels_[i] = outside ? -1.0f : d.extent * pixelsPerUnit / depth;
    }
    if (scene.staticBatches)
        AddBatches(*scene.staticBatches, scene, viewProj, pixelsPerUnit, planes);
    std::sort(solid_.begin(), solid_.end(),
              [](const DrawItem& a, const DrawItem& b) { return a.sortKey < b.sortKey; });
    auto farFirst = [](const DrawItem& a, const DrawItem& b) { return a.sortKey > b.sortKey; };
    std::sort(seeThrough_.begin(), seeThrough_.end(), farFirst);
    std::sort(decals_.begin(), decals_.end(), farFirst);
}

}  // namespace engine::gfx
