/*
 * Merges the frame's decals into one vertex and one index array, with a range of indices for each
 * look. Build first gives each decal the number of its look, then takes the looks in turn and has
 * Append add the matching decals, so that a look's indices lie side by side. The shape meshes are
 * made at the first call that has decals and reused afterwards.
 */
#include "engine/renderer/decal_mesh.h"

#include "engine/renderer/render_math.h"

namespace engine::gfx {

void DecalMesh::Build(const std::vector<DrawItem>& decals) {
    vertices_.clear();
    indices_.clear();
    looks_.clear();
    lookOf_.clear();
    if (decals.empty()) return;
    if (!haveShapeMeshes_) {
        for (int s = 0; s < 5; ++s)
            for (int d = 0; d < kShapeDetails; ++d)
                shapeMeshes_[s][d] = BuildShapeMesh(static_cast<PrimitiveShape>(s), d);
        haveShapeMeshes_ = true;
    }
    for (const DrawItem& item : decals) {
        const ShapeDraw& s = *item.shape;
        uint32_t look = 0;
        // Looks match on exact equality and are numbered as first met: red, blue, red gives
        // lookOf_ 0, 1, 0.
        while (look < looks_.size() &&
               !(looks_[look].color == s.color && looks_[look].emission == s.emission))
            ++look;
        if (look == looks_.size()) looks_.push_back({s.color, s.emission});
        lookOf_.push_back(look);
    }
    for (uint32_t look = 0; look < looks_.size(); ++look) {
        Look& l = looks_[look];
        l.first = static_cast<uint32_t>(indices_.size());
        for (size_t i = 0; i < decals.size(); ++i) {
            if (lookOf_[i] != look) continue;
            Append(decals[i]);
            ++l.shapes;
        }
        l.count = static_cast<uint32_t>(indices_.size()) - l.first;
    }
}

void DecalMesh::Append(const DrawItem& item) {
    const ShapeDraw& s = *item.shape;
    const MeshData& mesh = shapeMeshes_[static_cast<int>(s.shape)][item.detail];
    float n[9];
    NormalMatrix(s.model, n);
    // Taken before the vertices are added: after 40 earlier vertices, the mesh's index 2 becomes
    // 42.
    const uint32_t base = static_cast<uint32_t>(vertices_.size());
    for (const MeshVertex& v : mesh.vertices) {
        const Vector3 p = s.model.TransformPoint({v.position[0], v.position[1], v.position[2]});
        MeshVertex& out = vertices_.emplace_back();
        out.position[0] = p.x, out.position[1] = p.y, out.position[2] = p.z;
        for (int row = 0; row < 3; ++row) {
            out.normal[row] =
                n[row] * v.normal[0] + n[3 + row] * v.normal[1] + n[6 + row] * v.normal[2];
            out.outlineNormal[row] = out.normal[row];
        }
    }
    for (uint16_t i : mesh.indices) indices_.push_back(base + i);
}

}  // namespace engine::gfx
