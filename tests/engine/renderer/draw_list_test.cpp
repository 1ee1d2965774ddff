// The draw list a frame is drawn from: what it leaves out, the order it draws in and the mesh
// detail it picks, from a hand-made scene seen by a camera at the origin looking along +Z.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/renderer/draw_list.h"
#include "engine/renderer/meshes.h"

namespace {

using engine::PrimitiveShape;
using engine::Vector3;
using engine::gfx::DrawItem;
using engine::gfx::DrawList;
using engine::gfx::Mat4;
using engine::gfx::SceneSnapshot;
using engine::gfx::ShapeDraw;

constexpr int kWidth = 540, kHeight = 960;

struct Scene {
    SceneSnapshot snapshot;
    std::vector<std::string> names;

    Scene() {
        snapshot.width = kWidth;
        snapshot.height = kHeight;
        snapshot.view.fieldOfView = 60;
    }
    void Add(const std::string& name, PrimitiveShape shape, Vector3 at, Vector3 scale,
             float alpha = 1) {
        ShapeDraw& s = snapshot.shapes.emplace_back();
        s.shape = shape;
        s.model = Mat4::TRS(at, engine::Quaternion::identity(), scale);
        s.color = engine::Color(1, 1, 1, alpha);
        s.viewDepth = at.z;  // the camera sits at the origin looking along +Z
        names.push_back(name);
    }
    DrawList Build() {
        const Mat4 proj = snapshot.projection();
        DrawList list;
        list.Build(snapshot, proj * snapshot.viewMatrix(), proj.at(1, 1) * 0.5f * kHeight);
        return list;
    }
    std::vector<std::string> Names(const std::vector<DrawItem>& items) const {
        std::vector<std::string> out;
        for (const DrawItem& i : items)
            out.push_back(names[static_cast<size_t>(i.shape - snapshot.shapes.data())]);
        return out;
    }
};

TEST(DrawList, LeavesOutWhatTheViewCannotSeeAndOrdersWhatItCan) {
    Scene scene;
    scene.Add("floor", PrimitiveShape::Box, {0, -2, 12}, {20, 1, 30});
    scene.Add("far person", PrimitiveShape::Capsule, {1, 0, 15}, {0.5f, 0.9f, 0.5f});
    scene.Add("near person", PrimitiveShape::Capsule, {-1, 0, 5}, {0.5f, 0.9f, 0.5f});
    scene.Add("behind the camera", PrimitiveShape::Capsule, {0, 0, -5}, {0.5f, 0.9f, 0.5f});
    scene.Add("far to the right", PrimitiveShape::Box, {60, 0, 10}, {1, 1, 1});
    scene.Add("beyond the far plane", PrimitiveShape::Sphere, {0, 0, 2000}, {1, 1, 1});
    scene.Add("half out at the edge", PrimitiveShape::Box, {4, 0, 10}, {2, 2, 2});
    scene.Add("near glass", PrimitiveShape::Box, {0, 0, 4}, {1, 1, 1}, 0.5f);
    scene.Add("far glass", PrimitiveShape::Box, {0, 0, 20}, {1, 1, 1}, 0.5f);
    const DrawList list = scene.Build();

    // Near and small first, the floor (whose far side is farthest) last.
    EXPECT_EQ(
        scene.Names(list.solid()),
        (std::vector<std::string>{"near person", "half out at the edge", "far person", "floor"}));
    EXPECT_EQ(scene.Names(list.seeThrough()),
              (std::vector<std::string>{"far glass", "near glass"}));
    EXPECT_EQ(list.culled(), 3);
}

// Faded shapes go see-through at their fade; a merged mesh whose middle member is faded is
// drawn as its two other members' index ranges, solid, and that member's, see-through at its
// alpha.
TEST(DrawList, FadedShapesAreSeeThroughAndAMergedMeshIsDrawnAroundItsFadedMember) {
    Scene scene;
    scene.Add("column in the way", PrimitiveShape::Box, {0, 0, 5}, {1, 3, 1}, 0.3f);
    scene.Add("column beside", PrimitiveShape::Box, {2, 0, 5}, {1, 3, 1});
    scene.snapshot.fadedParts = {{0, 1, 0.3f}};

    std::vector<engine::gfx::StaticBatch> batches(1);
    engine::gfx::StaticBatch& b = batches[0];
    b.centre = {0, 0, 7};
    b.radius = 4;
    for (int i = 0; i < 3; ++i) {
        engine::gfx::StaticBatch::Part& p = b.parts.emplace_back();
        p.centre = {static_cast<float>(i - 1) * 2.5f, 0, 7};
        p.radius = 0.9f;
        p.box = engine::gfx::ShapeBox::Of(
            PrimitiveShape::Box, Mat4::TRS(p.centre, engine::Quaternion::identity(), {1, 1, 1}));
        for (int d = 0; d < engine::gfx::kShapeDetails; ++d)
            p.first[d] = 36u * static_cast<uint32_t>(i), p.count[d] = 36;
    }
    for (int d = 0; d < engine::gfx::kShapeDetails; ++d) b.first[d] = 0, b.count[d] = 108;
    scene.snapshot.staticBatches = &batches;
    const DrawList list = scene.Build();

    std::vector<std::string> solid, through;
    for (const DrawItem& i : list.solid())
        solid.push_back(i.batch ? "batch " + std::to_string(i.first) + "+" + std::to_string(i.count)
                                : scene.Names({i})[0]);
    for (const DrawItem& i : list.seeThrough()) {
        EXPECT_FLOAT_EQ(i.alpha * (i.shape ? i.shape->color.a : 1), 0.3f);
        through.push_back(i.batch
                              ? "batch " + std::to_string(i.first) + "+" + std::to_string(i.count)
                              : scene.Names({i})[0]);
    }
    std::sort(solid.begin(), solid.end());
    EXPECT_EQ(solid, (std::vector<std::string>{"batch 0+36", "batch 72+36", "column beside"}));
    EXPECT_EQ(through, (std::vector<std::string>{"batch 36+36", "column in the way"}));
    ASSERT_EQ(list.faded().size(), 1u);
    EXPECT_EQ(list.faded()[0].part, 1u);
}

TEST(DrawList, TakesCoarserMeshesForShapesSmallOnScreen) {
    struct Case {
        PrimitiveShape shape;
        float distance;
        int detail;
    };
    // A unit-sized shape: about 470 pixels across at 2 units, 31 at 30, 9 at 100.
    const Case cases[] = {
        {PrimitiveShape::Capsule, 2, 0},   {PrimitiveShape::Capsule, 30, 1},
        {PrimitiveShape::Capsule, 100, 2}, {PrimitiveShape::Sphere, 2, 0},
        {PrimitiveShape::Sphere, 100, 2},  {PrimitiveShape::Box, 2, 0},
        {PrimitiveShape::Box, 100, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.shape)) + " at " +
                     std::to_string(c.distance));
        Scene scene;
        scene.Add("shape", c.shape, {0, 0, c.distance}, {1, 1, 1});
        const DrawList list = scene.Build();
        ASSERT_EQ(list.solid().size(), 1u);
        EXPECT_EQ(list.solid()[0].detail, c.detail);
    }
}

TEST(DrawList, EachCoarserDetailHasFewerTrianglesAndFitsTheBoundsCullingUses) {
    for (PrimitiveShape s : {PrimitiveShape::Box, PrimitiveShape::Sphere, PrimitiveShape::Capsule,
                             PrimitiveShape::Cylinder, PrimitiveShape::Plane}) {
        size_t previous = SIZE_MAX;
        for (int d = 0; d < engine::gfx::kShapeDetails; ++d) {
            const engine::gfx::MeshData mesh = engine::gfx::BuildShapeMesh(s, d);
            SCOPED_TRACE(std::to_string(static_cast<int>(s)) + " detail " + std::to_string(d));
            ASSERT_FALSE(mesh.indices.empty());
            EXPECT_LT(mesh.indices.size(), previous);
            previous = mesh.indices.size();
            // Every vertex lies within the bounding radius the culling uses.
            const float r = engine::gfx::ShapeBoundingRadius(s);
            for (const auto& v : mesh.vertices) {
                const Vector3 p{v.position[0], v.position[1], v.position[2]};
                EXPECT_LE(p.magnitude(), r + 1e-4f);
            }
        }
    }
}

// A box's faces take cells by their size under its scale: a cube as before, a thin strip (a tile
// joint, a wall) one cell across; the faces still close the unit box.
TEST(DrawList, ABoxsFacesTakeCellsByTheirOwnSize) {
    struct Case {
        Vector3 size;
        size_t triangles;  // at the finest detail (4 cells along the box's longest side)
    };
    const Case cases[] = {
        {{1, 1, 1}, 6 * 4 * 4 * 2},  // as BuildShapeMesh's cube
        // Cells of the long faces 4 x 1, of the ends 1 x 1, two faces each, two triangles each.
        {{0.05f, 0.01f, 40}, (4 + 4 + 1) * 2 * 2},  // a tile joint
        {{40, 2.5f, 0.2f}, (4 + 4 + 1) * 2 * 2},    // a wall
        {{40, 0.2f, 60}, (3 * 4 + 4 + 3) * 2 * 2},  // a floor: its top 3 x 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.x) + " x " + std::to_string(c.size.y) + " x " +
                     std::to_string(c.size.z));
        const engine::gfx::MeshData mesh = engine::gfx::BuildBoxMesh(c.size, 0);
        EXPECT_EQ(mesh.indices.size(), c.triangles * 3);
        float area = 0;  // of the unit box's faces, summed over the triangles
        for (size_t i = 0; i < mesh.indices.size(); i += 3) {
            const float* p[3];
            for (int k = 0; k < 3; ++k) p[k] = mesh.vertices[mesh.indices[i + k]].position;
            const Vector3 a{p[0][0], p[0][1], p[0][2]}, b{p[1][0], p[1][1], p[1][2]},
                d{p[2][0], p[2][1], p[2][2]};
            area += Vector3::Cross(b - a, d - a).magnitude() * 0.5f;
        }
        EXPECT_NEAR(area, 6.0f, 1e-3f);
    }
    EXPECT_EQ(engine::gfx::BuildBoxMesh({1, 1, 1}, 1).indices.size(),
              engine::gfx::BuildShapeMesh(PrimitiveShape::Box, 1).indices.size());
}

// A disc too thin for its side keeps the cylinder's caps alone: every triangle faces up or down,
// and each detail has the cylinder's triangles less its side's.
TEST(DrawList, AThinDiscIsTheCylindersCapsAlone) {
    for (int d = 0; d < engine::gfx::kShapeDetails; ++d) {
        const engine::gfx::MeshData caps = engine::gfx::BuildCylinderCapsMesh(d);
        const engine::gfx::MeshData whole =
            engine::gfx::BuildShapeMesh(PrimitiveShape::Cylinder, d);
        ASSERT_FALSE(caps.indices.empty());
        EXPECT_EQ(caps.indices.size() * 2, whole.indices.size()) << "the side is half of them";
        for (uint16_t i : caps.indices) EXPECT_EQ(std::fabs(caps.vertices[i].normal[1]), 1.0f);
    }
}

}  // namespace
