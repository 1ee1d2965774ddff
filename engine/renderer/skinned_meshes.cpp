/*
 * Turns a skinned model into one vertex array on the GPU, with index ranges for each detail and
 * primitive. Get looks the model up by id, calls Build the first time, and later only sends the
 * vertices again when the model's revision has moved on. Build lays the primitives' own vertices
 * down first, then appends what coarser details need, so numbers handed out earlier stay valid.
 * Both paths fill the shared vertices_, which holds one model's data until the next call
 * overwrites it.
 */
#include "engine/renderer/skinned_meshes.h"

#include <cstddef>

namespace engine::gfx {
namespace {

// Gives the triangles from `first` on copies of the vertices they use, one after another at
// the end: a coarse version's draw then spans only its own few vertices, where a software GL
// would shade every vertex between the lowest and the highest index it names.
template <class Vertex>
void CopyVerticesOwn(std::vector<uint32_t>& indices, size_t first, std::vector<Vertex>& vertices) {
    // Sized before the copying starts: the indices still name old vertices, and each is read once
    // before it is replaced, so no copy's number is looked up here.
    std::vector<uint32_t> copy(vertices.size(), UINT32_MAX);
    for (size_t k = first; k < indices.size(); ++k) {
        uint32_t& i = indices[k];
        if (copy[i] == UINT32_MAX) {
            copy[i] = static_cast<uint32_t>(vertices.size());
            vertices.push_back(vertices[i]);
        }
        i = copy[i];
    }
}

}  // namespace

SkinnedMeshes::~SkinnedMeshes() {
    for (auto& [key, m] : meshes_) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }
}

const SkinnedModelMesh& SkinnedMeshes::Get(const Model& model) {
    // The index fills the high half and the generation the low one, so the same index with another
    // generation is another entry.
    const uint64_t key = (static_cast<uint64_t>(model.id().index) << 32) | model.id().generation;
    auto [it, fresh] = meshes_.try_emplace(key);
    SkinnedModelMesh& m = it->second;
    if (fresh) {
        Build(model, m);
    } else if (m.vertexRevision != model.vertexRevision()) {
        // The own vertices lie at the start of the buffer, so they are written over in place.
        // glBufferSubData cannot grow a buffer: a changed model must not have more vertices than
        // when Build sized it.
        OwnVertices(model, m);
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glBufferSubData(GL_ARRAY_BUFFER, 0,
                        static_cast<GLsizeiptr>(vertices_.size() * sizeof(PartVertex)),
                        vertices_.data());
    }
    m.vertexRevision = model.vertexRevision();
    return m;
}

void SkinnedMeshes::OwnVertices(const Model& model, SkinnedModelMesh& m) {
    vertices_.clear();
    for (size_t p = 0; p < model.primitives.size(); ++p)
        for (const SkinVertex& v : model.primitives[p].vertices) {
            vertices_.push_back({v, static_cast<float>(p % kMaxSkinParts)});
            // Only ever turns on: once a third or fourth weight has been seen, later vertex
            // changes do not take it back.
            m.fourJoints = m.fourJoints || v.weights[2] > 0 || v.weights[3] > 0;
        }
}

void SkinnedMeshes::Build(const Model& model, SkinnedModelMesh& m) {
    OwnVertices(model, m);
    std::vector<PartVertex>& vertices = vertices_;
    std::vector<uint32_t> firstVertex;
    for (size_t p = 0, first = 0; p < model.primitives.size(); ++p) {
        firstVertex.push_back(static_cast<uint32_t>(first));
        first += model.primitives[p].vertices.size();
    }
    auto add = [&](const std::vector<SkinVertex>& from, size_t p) {
        for (const SkinVertex& v : from) {
            vertices.push_back({v, static_cast<float>(p % kMaxSkinParts)});
            m.fourJoints = m.fourJoints || v.weights[2] > 0 || v.weights[3] > 0;
        }
    };
    // A changing model's coarser versions would be out of date at its first change.
    const bool own = !model.detailPixels.empty() || model.changing;
    // The count must not exceed kSkinDetails, the size of the arrays it indexes, so a model may
    // bring at most kMaxModelDetails sizes.
    m.details = model.changing ? 1
                : own          ? 1 + static_cast<int>(model.detailPixels.size())
                               : kClusteredDetails;
    for (int d = 1; d < m.details; ++d)
        m.detailPixels[d] =
            own ? model.detailPixels[static_cast<size_t>(d - 1)] : ClusteredDetailPixels(d);
    // Each primitive's triangles at the detail in turn, with the first vertex they count from:
    // its coarser version of that detail if it has one, else the one before.
    const float extent = ModelExtent(model);
    std::vector<uint32_t> indices;
    // Carried over from one detail to the next. A primitive whose only coarser version is for
    // detail 2 shows its own triangles at details 0 and 1, and the coarser ones from 2 on.
    std::vector<std::pair<const std::vector<uint16_t>*, uint32_t>> shown;
    for (size_t p = 0; p < model.primitives.size(); ++p)
        shown.emplace_back(&model.primitives[p].indices, firstVertex[p]);
    m.primitives.resize(model.primitives.size() * kSkinDetails);
    for (int d = 0; d < m.details; ++d) {
        m.whole[d].first = static_cast<GLsizei>(indices.size());
        for (size_t p = 0; p < model.primitives.size(); ++p) {
            SkinnedModelMesh::Range& r = m.primitives[p * kSkinDetails + static_cast<size_t>(d)];
            r.first = static_cast<GLsizei>(indices.size());
            if (own) {
                for (const CoarsePrimitive& c : model.primitives[p].coarser) {
                    if (c.detail != d) continue;
                    shown[p] = {&c.indices, firstVertex[p]};
                    // Without vertices of its own, a coarser version counts from the primitive's
                    // first vertex. With them, the base must be taken before add appends them, or
                    // it would point past them.
                    if (!c.vertices.empty())
                        shown[p].second = static_cast<uint32_t>(vertices.size()),
                        add(c.vertices, p);
                }
                for (uint16_t i : *shown[p].first) indices.push_back(shown[p].second + i);
            } else {
                // Detail 0 has a cell of 0, which gives the primitive's own triangles back
                // unchanged.
                for (uint16_t i : ClusteredIndices(model.primitives[p], SkinDetailCell(d) * extent))
                    indices.push_back(firstVertex[p] + i);
            }
            r.count = static_cast<GLsizei>(indices.size()) - r.first;
        }
        m.whole[d].count = static_cast<GLsizei>(indices.size()) - m.whole[d].first;
        // Changes which vertices the indices name but not how many there are, so the ranges just
        // recorded still hold.
        if (d > 0) CopyVerticesOwn(indices, static_cast<size_t>(m.whole[d].first), vertices);
    }
    // Part numbers wrap at kMaxSkinParts: with 12 parts, primitive 12 is marked 0 like the first
    // one, so one call could not colour the two apart.
    m.drawnWhole = model.primitives.size() <= static_cast<size_t>(kMaxSkinParts);

    glGenVertexArrays(1, &m.vao);
    glBindVertexArray(m.vao);
    glGenBuffers(1, &m.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(PartVertex)),
                 vertices.data(), model.changing ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    glGenBuffers(1, &m.ibo);
    // The vertex array records this binding, so it has to be bound while m.vao is.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    // Offsets within SkinVertex serve for PartVertex too because v is its first member. Joints are
    // not normalised, so joint 7 reaches the shader as 7.0.
    const GLsizei stride = sizeof(PartVertex);
    auto at = [](size_t offset) { return reinterpret_cast<void*>(offset); };
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(SkinVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(SkinVertex, normal)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride,
                          at(offsetof(SkinVertex, joints)));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(SkinVertex, weights)));
    glEnableVertexAttribArray(5);
    glVertexAttribPointer(5, 1, GL_FLOAT, GL_FALSE, stride, at(offsetof(PartVertex, part)));
    glBindVertexArray(0);
}

}  // namespace engine::gfx
