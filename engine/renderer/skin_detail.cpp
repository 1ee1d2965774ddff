/*
 * Thins out a model's triangle lists by letting the first vertex in a grid cell stand for the
 * others there. A detail number gives a share of the model's extent, the caller multiplies the two
 * into a cell in model units, and ClusteredIndices merges by that cell. The pixel bound comes from
 * the same table as the cell, so the two stay in step.
 */
#include "engine/renderer/skin_detail.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace engine::gfx {
namespace {

// Cells per model extent of each detail.
constexpr float kCellsAcross[kClusteredDetails] = {0, 40, 20};
// A cell may measure this many pixels before a finer detail is needed.
constexpr float kCellPixels = 1.25f;

}  // namespace

float SkinDetailCell(int detail) {
    detail = std::clamp(detail, 0, kClusteredDetails - 1);
    return detail == 0 ? 0.0f : 1.0f / kCellsAcross[detail];
}

float ModelExtent(const Model& model) {
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (const ModelPrimitive& p : model.primitives)
        for (const SkinVertex& v : p.vertices)
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], v.position[a]);
                hi[a] = std::max(hi[a], v.position[a]);
            }
    float extent = 0;
    for (int a = 0; a < 3; ++a) extent = std::max(extent, hi[a] - lo[a]);
    return extent;
}

std::vector<uint16_t> ClusteredIndices(const ModelPrimitive& primitive, float cell) {
    if (!(cell > 0)) return primitive.indices;
    // Each vertex stands for itself or for the first vertex in its cell.
    std::unordered_map<uint64_t, uint16_t> firstInCell;
    std::vector<uint16_t> standIn(primitive.vertices.size());
    for (size_t i = 0; i < primitive.vertices.size(); ++i) {
        const float* p = primitive.vertices[i].position;
        // Packs three cell numbers into 21 bits apiece. Adding 1048576 keeps negative cells
        // positive: at -0.03 with a cell of 0.05 the floor is -1, stored as 1048575. A cell number
        // outside -1048576..1048575 would spill into its neighbour's bits.
        uint64_t key = 0;
        for (int a = 0; a < 3; ++a)
            key = key * 2097152u +
                  static_cast<uint64_t>(static_cast<int64_t>(std::floor(p[a] / cell)) + 1048576);
        standIn[i] = firstInCell.try_emplace(key, static_cast<uint16_t>(i)).first->second;
    }
    std::vector<uint16_t> out;
    out.reserve(primitive.indices.size());
    for (size_t t = 0; t + 2 < primitive.indices.size(); t += 3) {
        const uint16_t a = standIn[primitive.indices[t]];
        const uint16_t b = standIn[primitive.indices[t + 1]];
        const uint16_t c = standIn[primitive.indices[t + 2]];
        if (a == b || b == c || a == c) continue;
        out.insert(out.end(), {a, b, c});
    }
    return out;
}

float ClusteredDetailPixels(int detail) {
    detail = std::clamp(detail, 0, kClusteredDetails - 1);
    // Detail 1 gives 40 * 1.25 = 50 pixels and detail 2 gives 20 * 1.25 = 25.
    return kCellsAcross[detail] * kCellPixels;
}

}  // namespace engine::gfx
