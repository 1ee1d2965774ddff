#pragma once

// Coarser versions of a model's primitives for when it is small on screen: vertices that fall
// in one cell of a grid are drawn as the first of them, and triangles that collapse are left
// out. The coarse versions reuse the model's own vertices (their joints and weights), so only
// their triangle lists differ.

#include <cstdint>
#include <vector>

#include "engine/model/model.h"

namespace engine::gfx {

// Versions of a skinned primitive: 0 the model's own, then ever coarser.
inline constexpr int kSkinDetails = 3;

// The grid cell of each detail as a share of the model's size (its largest extent).
float SkinDetailCell(int detail);

// The model's largest extent in its bind pose, in its own units.
float ModelExtent(const Model& model);

// The triangles of `primitive` with its vertices snapped to cells of `cell` units.
std::vector<uint16_t> ClusteredIndices(const ModelPrimitive& primitive, float cell);

// The coarsest detail whose cell measures at most about a pixel, for a model of `extentPixels`
// (its extent times its scale, in pixels where it stands).
int SkinDetailFor(float extentPixels);

}  // namespace engine::gfx
