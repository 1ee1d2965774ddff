#include "engine/renderer/draw_list.h"

#include <algorithm>
#include <cmath>

#include "engine/renderer/meshes.h"

namespace engine::gfx {
namespace {

struct Plane {
    float x, y, z, w;
};

// The six planes of the view volume, pointing inwards, normalised (from the rows of viewProj).
void FrustumPlanes(const Mat4& m, Plane out[6]) {
    auto row = [&](int r) { return Plane{m.at(r, 0), m.at(r, 1), m.at(r, 2), m.at(r, 3)}; };
    const Plane w = row(3);
    for (int axis = 0; axis < 3; ++axis) {
        const Plane a = row(axis);
        out[axis * 2] = {w.x + a.x, w.y + a.y, w.z + a.z, w.w + a.w};
        out[axis * 2 + 1] = {w.x - a.x, w.y - a.y, w.z - a.z, w.w - a.w};
    }
    for (int i = 0; i < 6; ++i) {
        Plane& p = out[i];
        const float len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        if (len > 0) p = {p.x / len, p.y / len, p.z / len, p.w / len};
    }
}

// The largest stretch the model matrix gives any direction (the longest basis column).
float LargestScale(const Mat4& m) {
    float best = 0;
    for (int c = 0; c < 3; ++c) {
        const float x = m.at(0, c), y = m.at(1, c), z = m.at(2, c);
        best = std::max(best, x * x + y * y + z * z);
    }
    return std::sqrt(best);
}

}  // namespace

void DrawList::Build(const SceneSnapshot& scene, const Mat4& viewProj, float pixelsPerUnit) {
    solid_.clear();
    seeThrough_.clear();
    anyOutline_ = false;
    culled_ = 0;
    Plane planes[6];
    FrustumPlanes(viewProj, planes);
    for (const ShapeDraw& s : scene.shapes) {
        const Vector3 centre{s.model.at(0, 3), s.model.at(1, 3), s.model.at(2, 3)};
        // A little room for the outline hull pushed out beyond the shape.
        const float radius = ShapeBoundingRadius(s.shape) * LargestScale(s.model) * 1.05f;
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
        if (s.color.a < 0.999f) {
            item.sortKey = s.viewDepth;
            seeThrough_.push_back(item);
        } else {
            item.sortKey = s.viewDepth + radius;
            anyOutline_ = anyOutline_ || s.outline;
            solid_.push_back(item);
        }
    }
    std::sort(solid_.begin(), solid_.end(),
              [](const DrawItem& a, const DrawItem& b) { return a.sortKey < b.sortKey; });
    std::sort(seeThrough_.begin(), seeThrough_.end(),
              [](const DrawItem& a, const DrawItem& b) { return a.sortKey > b.sortKey; });
}

}  // namespace engine::gfx
