#include "engine/renderer/meshes.h"

#include <algorithm>
#include <cmath>

namespace engine::gfx {
namespace {

// Segments around Y and rings pole to pole of each detail, finest first.
constexpr int kSegmentsOf[kShapeDetails] = {24, 16, 10};
constexpr int kRingsOf[kShapeDetails] = {16, 10, 6};
// Cells along each side of a flat face (boxes and planes).
constexpr int kCellsOf[kShapeDetails] = {4, 2, 1};

class Builder {
public:
    explicit Builder(MeshData& mesh) : mesh_(mesh) {}

    size_t vertexCount() const { return mesh_.vertices.size(); }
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

// A flat face from `c - u - v` to `c + u + v` split into cellsU x cellsV quads, so that light
// lit per vertex (a highlight) still shows across a large face. The outline direction is the
// box's corner directions at its corners.
void BuildFace(Builder& b, Vector3 c, Vector3 u, Vector3 v, Vector3 n, int cellsU, int cellsV) {
    const uint16_t first = static_cast<uint16_t>(b.vertexCount());
    for (int j = 0; j <= cellsV; ++j)
        for (int i = 0; i <= cellsU; ++i) {
            const float fu = 2.0f * static_cast<float>(i) / cellsU - 1;
            const float fv = 2.0f * static_cast<float>(j) / cellsV - 1;
            const Vector3 p = c + u * fu + v * fv;
            // Interior points push out along the face, edges also along their side, corners
            // along the diagonal, as the box's corner directions do.
            auto side = [](int k, int n) { return k == 0 ? -1.0f : k == n ? 1.0f : 0.0f; };
            b.Vertex(p, n, n * 0.5f + u * side(i, cellsU) + v * side(j, cellsV));
        }
    auto at = [&](int i, int j) { return static_cast<uint16_t>(first + j * (cellsU + 1) + i); };
    for (int j = 0; j < cellsV; ++j)
        for (int i = 0; i < cellsU; ++i)
            b.Quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
}

// Cells along a side of length `side` of a box whose longest side (`longest`) takes `cells`: no
// cell is longer than those along the longest side, so a thin strip is one cell across.
int CellsAlong(float side, float longest, int cells) {
    if (longest <= 0) return cells;
    return std::clamp(static_cast<int>(std::ceil(cells * side / longest - 1e-3f)), 1, cells);
}

void BuildBox(Builder& b, Vector3 size, int cells) {
    const Vector3 axes[3] = {Vector3::right(), Vector3::up(), Vector3::forward()};
    const float lengths[3] = {std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)};
    const float longest = std::max({lengths[0], lengths[1], lengths[2]});
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {-1.0f, 1.0f}) {
            Vector3 n = axes[axis] * sign;
            const int ua = (axis + 1) % 3, va = (axis + 2) % 3;
            BuildFace(b, n * 0.5f, axes[ua] * 0.5f, axes[va] * 0.5f, n,
                      CellsAlong(lengths[ua], longest, cells),
                      CellsAlong(lengths[va], longest, cells));
        }
}

// A sphere of radius 0.5 whose upper half is raised and lower half lowered by `stretch`.
void BuildRoundShape(Builder& b, float stretch, int segments, int poleRings) {
    const int rings = stretch > 0 ? poleRings + 1 : poleRings;  // a capsule repeats its equator
    std::vector<uint16_t> grid;
    for (int r = 0; r <= rings; ++r) {
        int ring = r;
        float offset = 0;
        if (stretch > 0) {
            ring = r <= poleRings / 2 ? r : r - 1;
            offset = r <= poleRings / 2 ? stretch : -stretch;
        }
        const float phi = Mathf::PI * static_cast<float>(ring) / poleRings;
        for (int s = 0; s <= segments; ++s) {
            const float theta = 2 * Mathf::PI * static_cast<float>(s) / segments;
            Vector3 n{std::sin(phi) * std::cos(theta), std::cos(phi),
                      std::sin(phi) * std::sin(theta)};
            grid.push_back(b.Vertex(n * 0.5f + Vector3{0, offset, 0}, n, n));
        }
    }
    const int row = segments + 1;
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            uint16_t a = grid[r * row + s], c = grid[(r + 1) * row + s + 1];
            uint16_t bb = grid[r * row + s + 1], d = grid[(r + 1) * row + s];
            if (r > 0) b.Triangle(a, bb, c);
            if (r < rings - 1) b.Triangle(a, c, d);
        }
}

void BuildCylinder(Builder& b, int segments, bool withSide = true) {
    std::vector<uint16_t> side;
    for (int s = 0; s <= segments; ++s) {
        const float theta = 2 * Mathf::PI * static_cast<float>(s) / segments;
        Vector3 n{std::cos(theta), 0, std::sin(theta)};
        for (float y : {-1.0f, 1.0f}) {
            Vector3 p = n * 0.5f + Vector3{0, y, 0};
            side.push_back(b.Vertex(p, n, p));
        }
    }
    for (int s = 0; s < segments && withSide; ++s)
        b.Quad(side[s * 2], side[s * 2 + 1], side[s * 2 + 3], side[s * 2 + 2]);
    for (float y : {-1.0f, 1.0f}) {
        Vector3 n{0, y, 0};
        uint16_t centre = b.Vertex(n, n, n);
        uint16_t first = 0, prev = 0;
        for (int s = 0; s <= segments; ++s) {
            const float theta = 2 * Mathf::PI * static_cast<float>(s) / segments;
            Vector3 p{0.5f * std::cos(theta), y, 0.5f * std::sin(theta)};
            uint16_t i = b.Vertex(p, n, p);
            if (s == 0) first = i;
            if (s > 0) b.Triangle(centre, prev, i);
            prev = i;
        }
        (void)first;
    }
}

void BuildPlane(Builder& b, int cells) {
    BuildFace(b, {0, 0, 0}, {5, 0, 0}, {0, 0, 5}, Vector3::up(), cells, cells);
}

}  // namespace

MeshData BuildShapeMesh(PrimitiveShape shape, int detail) {
    MeshData mesh;
    Builder b(mesh);
    detail = std::clamp(detail, 0, kShapeDetails - 1);
    const int segments = kSegmentsOf[detail], rings = kRingsOf[detail], cells = kCellsOf[detail];
    switch (shape) {
        case PrimitiveShape::Box:
            BuildBox(b, Vector3::one(), cells);
            break;
        case PrimitiveShape::Sphere:
            BuildRoundShape(b, 0, segments, rings);
            break;
        case PrimitiveShape::Capsule:
            BuildRoundShape(b, 0.5f, segments, rings);
            break;
        case PrimitiveShape::Cylinder:
            BuildCylinder(b, segments);
            break;
        case PrimitiveShape::Plane:
            BuildPlane(b, cells);
            break;
    }
    return mesh;
}

MeshData BuildBoxMesh(Vector3 size, int detail) {
    MeshData mesh;
    Builder b(mesh);
    BuildBox(b, size, kCellsOf[std::clamp(detail, 0, kShapeDetails - 1)]);
    return mesh;
}

MeshData BuildCylinderCapsMesh(int detail) {
    MeshData mesh;
    Builder b(mesh);
    BuildCylinder(b, kSegmentsOf[std::clamp(detail, 0, kShapeDetails - 1)], false);
    return mesh;
}

float ShapeWorldRadius(PrimitiveShape shape, const Mat4& model) {
    float longest = 0;  // the longest basis column: the largest stretch of any direction
    for (int c = 0; c < 3; ++c) {
        const float x = model.at(0, c), y = model.at(1, c), z = model.at(2, c);
        longest = std::max(longest, x * x + y * y + z * z);
    }
    return ShapeBoundingRadius(shape) * std::sqrt(longest) * 1.05f;
}

float ShapeBoundingRadius(PrimitiveShape shape) {
    switch (shape) {
        case PrimitiveShape::Box:
            return 0.8660254f;  // half the diagonal of the unit cube
        case PrimitiveShape::Sphere:
            return 0.5f;
        case PrimitiveShape::Capsule:
            return 1.0f;
        case PrimitiveShape::Cylinder:
            return 1.1180340f;  // to the rim of a cap
        case PrimitiveShape::Plane:
            return 7.0710678f;
    }
    return 1.0f;
}

int ShapeMeshDetail(PrimitiveShape shape, float boundingPixels) {
    if (shape == PrimitiveShape::Box || shape == PrimitiveShape::Plane) {
        // Cells of about a tenth of the screen or less, for the highlight to pass smoothly.
        for (int d = kShapeDetails - 1; d > 0; --d)
            if (boundingPixels / static_cast<float>(kCellsOf[d]) <= 160.0f) return d;
        return 0;
    }
    // The round cross-section is half the bounding radius for a capsule and a cylinder.
    const float round = shape == PrimitiveShape::Sphere ? boundingPixels : boundingPixels * 0.45f;
    // A polygon of n sides strays r (1 - cos(pi / n)) from its circle.
    for (int d = kShapeDetails - 1; d > 0; --d)
        if (round * (1.0f - std::cos(Mathf::PI / static_cast<float>(kSegmentsOf[d]))) <= 0.5f)
            return d;
    return 0;
}

}  // namespace engine::gfx
