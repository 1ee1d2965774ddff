#pragma once

// Coarser versions of a model's primitives for when it is small on screen. A model may bring
// its own (CoarsePrimitive, as the character generator writes them); for one that does not they
// are made here: vertices that fall in one cell of a grid are drawn as the first of them, and
// triangles that collapse are left out. These reuse the model's own vertices (their joints and
// weights), so only their triangle lists differ.

#include <cstdint>
#include <vector>

#include "engine/model/model.h"

namespace engine::gfx {

// Versions of a skinned primitive: 0 the model's own, then ever coarser.
inline constexpr int kSkinDetails = 1 + kMaxModelDetails;
// Those made here for a model that brings none.
inline constexpr int kClusteredDetails = 3;

// The grid cell of each made detail as a share of the model's size (its largest extent).
float SkinDetailCell(int detail);

// The model's largest extent in its bind pose, in its own units.
float ModelExtent(const Model& model);

// The triangles of `primitive` with its vertices snapped to cells of `cell` units.
std::vector<uint16_t> ClusteredIndices(const ModelPrimitive& primitive, float cell);

// The largest size on screen (the model's extent in pixels) at which a made detail's cell
// measures at most about a pixel; detail 0 has no bound (0).
float ClusteredDetailPixels(int detail);

}  // namespace engine::gfx
