#include "engine/renderer/meshes.h"

#include <cmath>

namespace engine::gfx {
namespace {

constexpr int kSegments = 24;  // around Y
constexpr int kRings = 16;     // pole to pole

class Builder {
public:
    explicit Builder(MeshData& mesh) : mesh_(mesh) {}

    uint16_t Vertex(Vector3 p, Vector3 n, Vector3 outline) {
        outline = outline.normalized();
        mesh_.vertices.push_back(
            {{p.x, p.y, p.z}, {n.x, n.y, n.z}, {outline.x, outline.y, outline.z}});
        return static_cast<uint16_t>(mesh_.vertices.size() - 1);
    }
    // Adds a triangle, turning it so that it faces along its vertices' normals.
    void Triangle(uint16_t a, uint16_t b, uint16_t c) {
        Vector3 pa = P(a), pb = P(b), pc = P(c);
        Vector3 n = N(a) + N(b) + N(c);
        if (Vector3::Dot(Vector3::Cross(pb - pa, pc - pa), n) < 0) std::swap(b, c);
        mesh_.indices.insert(mesh_.indices.end(), {a, b, c});
    }
    void Quad(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
        Triangle(a, b, c);
        Triangle(a, c, d);
    }

private:
    Vector3 P(uint16_t i) const {
        const float* p = mesh_.vertices[i].position;
        return {p[0], p[1], p[2]};
    }
    Vector3 N(uint16_t i) const {
        const float* n = mesh_.vertices[i].normal;
        return {n[0], n[1], n[2]};
    }
    MeshData& mesh_;
};

void BuildBox(Builder& b) {
    const Vector3 axes[3] = {Vector3::right(), Vector3::up(), Vector3::forward()};
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {-1.0f, 1.0f}) {
            Vector3 n = axes[axis] * sign;
            Vector3 u = axes[(axis + 1) % 3] * 0.5f;
            Vector3 v = axes[(axis + 2) % 3] * 0.5f;
            Vector3 c = n * 0.5f;
            Vector3 corners[4] = {c - u - v, c + u - v, c + u + v, c - u + v};
            uint16_t i[4];
            for (int k = 0; k < 4; ++k) i[k] = b.Vertex(corners[k], n, corners[k]);
            b.Quad(i[0], i[1], i[2], i[3]);
        }
}

// A sphere of radius 0.5 whose upper half is raised and lower half lowered by `stretch`.
void BuildRoundShape(Builder& b, float stretch) {
    const int rings = stretch > 0 ? kRings + 1 : kRings;  // a capsule repeats its equator
    std::vector<uint16_t> grid;
    for (int r = 0; r <= rings; ++r) {
        int ring = r;
        float offset = 0;
        if (stretch > 0) {
            ring = r <= kRings / 2 ? r : r - 1;
            offset = r <= kRings / 2 ? stretch : -stretch;
        }
        const float phi = Mathf::PI * static_cast<float>(ring) / kRings;
        for (int s = 0; s <= kSegments; ++s) {
            const float theta = 2 * Mathf::PI * static_cast<float>(s) / kSegments;
            Vector3 n{std::sin(phi) * std::cos(theta), std::cos(phi),
                      std::sin(phi) * std::sin(theta)};
            grid.push_back(b.Vertex(n * 0.5f + Vector3{0, offset, 0}, n, n));
        }
    }
    const int row = kSegments + 1;
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < kSegments; ++s) {
            uint16_t a = grid[r * row + s], c = grid[(r + 1) * row + s + 1];
            uint16_t bb = grid[r * row + s + 1], d = grid[(r + 1) * row + s];
            if (r > 0) b.Triangle(a, bb, c);
            if (r < rings - 1) b.Triangle(a, c, d);
        }
}

void BuildCylinder(Builder& b) {
    std::vector<uint16_t> side;
    for (int s = 0; s <= kSegments; ++s) {
        const float theta = 2 * Mathf::PI * static_cast<float>(s) / kSegments;
        Vector3 n{std::cos(theta), 0, std::sin(theta)};
        for (float y : {-1.0f, 1.0f}) {
            Vector3 p = n * 0.5f + Vector3{0, y, 0};
            side.push_back(b.Vertex(p, n, p));
        }
    }
    for (int s = 0; s < kSegments; ++s)
        b.Quad(side[s * 2], side[s * 2 + 1], side[s * 2 + 3], side[s * 2 + 2]);
    for (float y : {-1.0f, 1.0f}) {
        Vector3 n{0, y, 0};
        uint16_t centre = b.Vertex(n, n, n);
        uint16_t first = 0, prev = 0;
        for (int s = 0; s <= kSegments; ++s) {
            const float theta = 2 * Mathf::PI * static_cast<float>(s) / kSegments;
            Vector3 p{0.5f * std::cos(theta), y, 0.5f * std::sin(theta)};
            uint16_t i = b.Vertex(p, n, p);
            if (s == 0) first = i;
            if (s > 0) b.Triangle(centre, prev, i);
            prev = i;
        }
        (void)first;
    }
}

void BuildPlane(Builder& b) {
    Vector3 n = Vector3::up();
    Vector3 c[4] = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
    uint16_t i[4];
    for (int k = 0; k < 4; ++k) i[k] = b.Vertex(c[k], n, c[k]);
    b.Quad(i[0], i[1], i[2], i[3]);
}

}  // namespace

MeshData BuildShapeMesh(PrimitiveShape shape) {
    MeshData mesh;
    Builder b(mesh);
    switch (shape) {
        case PrimitiveShape::Box:
            BuildBox(b);
            break;
        case PrimitiveShape::Sphere:
            BuildRoundShape(b, 0);
            break;
        case PrimitiveShape::Capsule:
            BuildRoundShape(b, 0.5f);
            break;
        case PrimitiveShape::Cylinder:
            BuildCylinder(b);
            break;
        case PrimitiveShape::Plane:
            BuildPlane(b);
            break;
    }
    return mesh;
}

}  // namespace engine::gfx
