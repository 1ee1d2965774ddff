#pragma once

// The frame's decals (see MeshRenderer::decal) merged on the CPU: each one's shape mesh, at the
// detail its draw item chose, moved into the world and laid out by look (colour and emission),
// so every look is one draw. Within a look the decals keep the draw list's far-to-near order.
// The storage is kept from frame to frame: a steady frame allocates nothing.

#include <cstdint>
#include <vector>

#include "engine/renderer/draw_list.h"
#include "engine/renderer/meshes.h"

namespace engine::gfx {

class DecalMesh {
public:
    struct Look {
        Color color;
        Color emission;
        uint32_t first = 0, count = 0;  // the range of indices() it draws
        int shapes = 0;
    };

    void Build(const std::vector<DrawItem>& decals);

    const std::vector<MeshVertex>& vertices() const { return vertices_; }
    const std::vector<uint32_t>& indices() const { return indices_; }
    const std::vector<Look>& looks() const { return looks_; }

private:
    void Append(const DrawItem& item);

    MeshData shapeMeshes_[5][kShapeDetails];
    bool haveShapeMeshes_ = false;
    std::vector<MeshVertex> vertices_;
    std::vector<uint32_t> indices_;
    std::vector<Look> looks_;
    std::vector<uint32_t> lookOf_;  // by decal
};

}  // namespace engine::gfx
