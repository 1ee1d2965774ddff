// The draw list a frame is drawn from: what it leaves out, the order it draws in and the mesh
// detail it picks, from a hand-made scene seen by a camera at the origin looking along +Z.

#include <gtest/gtest.h>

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

}  // namespace
