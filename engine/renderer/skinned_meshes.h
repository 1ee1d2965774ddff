#pragma once

// The skinned models on the GPU, uploaded on first sight: one vertex buffer per model with every
// primitive's vertices (and those of coarser versions that bring their own), each marked with
// its primitive's number (the skinned program colours it from a list of the primitives'
// colours), and one index buffer with each detail's triangles (see skin_detail.h), every
// primitive's in turn. So a model whose primitives are all
// solid is drawn in one call, and any one primitive can still be drawn on its own. A changing
// model (Model::changing) has only its own detail, and its vertices are sent again, into the
// same buffer, at the first draw after each change.
//
// Needs the GL context the renderer draws with, for its whole life.

#include <epoxy/gl.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/model/model.h"
#include "engine/renderer/skin_detail.h"

namespace engine::gfx {

// Primitives one draw can colour (the skinned program's uPartColor); a model with more is drawn
// a primitive at a time.
inline constexpr int kMaxSkinParts = 12;

struct SkinnedModelMesh {
    struct Range {
        GLsizei first = 0, count = 0;  // indices
    };
    GLuint vao = 0, vbo = 0, ibo = 0;
    Range whole[kSkinDetails];
    std::vector<Range> primitives;  // primitive p, detail d at p * kSkinDetails + d
    int details = 1;                // versions in `whole` and each primitive's ranges
    // The largest size on screen (the model's extent in pixels) each detail is drawn at.
    float detailPixels[kSkinDetails] = {};
    bool drawnWhole = false;      // few enough primitives for one call
    bool fourJoints = false;      // some vertex follows more than two joints
    uint64_t vertexRevision = 0;  // the model's when its vertices were last sent

    const Range& Primitive(int p, int detail) const {
        return primitives[static_cast<size_t>(p * kSkinDetails + detail)];
    }
    // The coarsest detail that still looks like the finest at `pixels` on screen.
    int DetailFor(float pixels) const {
        int d = 0;
        while (d + 1 < details && pixels <= detailPixels[d + 1]) ++d;
        return d;
    }
};

class SkinnedMeshes {
public:
    SkinnedMeshes() = default;
    ~SkinnedMeshes();
    SkinnedMeshes(const SkinnedMeshes&) = delete;
    SkinnedMeshes& operator=(const SkinnedMeshes&) = delete;

    // Keyed by the model's id, so a model loaded later at the same address is not mistaken for
    // an old one. A changing model's vertices are sent again when it has changed them since.
    const SkinnedModelMesh& Get(const Model& model);

private:
    struct PartVertex {
        SkinVertex v;
        float part;
    };
    void Build(const Model& model, SkinnedModelMesh& m);
    // The primitives' own vertices into `vertices_`, each marked with its primitive.
    void OwnVertices(const Model& model, SkinnedModelMesh& m);

    std::unordered_map<uint64_t, SkinnedModelMesh> meshes_;
    std::vector<PartVertex> vertices_;  // kept, so sending a changed model allocates nothing
};

}  // namespace engine::gfx
