#include "engine/renderer/skinned_meshes.h"

#include <cstddef>

namespace engine::gfx {
namespace {

struct PartVertex {
    SkinVertex v;
    float part;
};

}  // namespace

SkinnedMeshes::~SkinnedMeshes() {
    for (auto& [key, m] : meshes_) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }
}

const SkinnedModelMesh& SkinnedMeshes::Get(const Model& model) {
    const uint64_t key = (static_cast<uint64_t>(model.id().index) << 32) | model.id().generation;
    auto [it, fresh] = meshes_.try_emplace(key);
    SkinnedModelMesh& m = it->second;
    if (!fresh) return m;
    std::vector<PartVertex> vertices;
    std::vector<uint32_t> firstVertex;
    for (size_t p = 0; p < model.primitives.size(); ++p) {
        firstVertex.push_back(static_cast<uint32_t>(vertices.size()));
        for (const SkinVertex& v : model.primitives[p].vertices) {
            vertices.push_back({v, static_cast<float>(p % kMaxSkinParts)});
            m.fourJoints = m.fourJoints || v.weights[2] > 0 || v.weights[3] > 0;
        }
    }
    const float extent = ModelExtent(model);
    std::vector<uint32_t> indices;
    m.primitives.resize(model.primitives.size() * kSkinDetails);
    for (int d = 0; d < kSkinDetails; ++d) {
        m.whole[d].first = static_cast<GLsizei>(indices.size());
        for (size_t p = 0; p < model.primitives.size(); ++p) {
            SkinnedModelMesh::Range& r = m.primitives[p * kSkinDetails + static_cast<size_t>(d)];
            r.first = static_cast<GLsizei>(indices.size());
            for (uint16_t i : ClusteredIndices(model.primitives[p], SkinDetailCell(d) * extent))
                indices.push_back(firstVertex[p] + i);
            r.count = static_cast<GLsizei>(indices.size()) - r.first;
        }
        m.whole[d].count = static_cast<GLsizei>(indices.size()) - m.whole[d].first;
    }
    m.drawnWhole = model.primitives.size() <= static_cast<size_t>(kMaxSkinParts);

    glGenVertexArrays(1, &m.vao);
    glBindVertexArray(m.vao);
    glGenBuffers(1, &m.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(PartVertex)),
                 vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &m.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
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
    return m;
}

}  // namespace engine::gfx
