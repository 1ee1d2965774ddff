// Which cells of the sky's grid a frame leaves out: those a large still face covers whole, seen
// from its front, inside the view's depth range; never a cell the face only partly covers.

#include <gtest/gtest.h>

#include <vector>

#include "engine/renderer/sky_cells.h"

namespace {

using engine::Quaternion;
using engine::Vector3;
using engine::gfx::Mat4;
using engine::gfx::OccluderFace;
using engine::gfx::SkyCells;
using engine::gfx::StaticBatch;

constexpr int kColumns = 12, kRows = 20;

// A level-sized floor's top (y = 0, x and z within +-half), facing up.
StaticBatch Floor(float half, float y = 0, bool facingUp = true) {
    StaticBatch b;
    b.indices = {0, 1, 2};
    b.count[0] = 3;  // not empty: it is drawn
    const Vector3 c0{-half, y, -half}, c2{half, y, half};
    // Counter-clockwise seen from above (x right, z ahead): up; the other way round: down.
    const OccluderFace f = facingUp ? OccluderFace::Of(c0, {-half, y, half}, c2, {half, y, -half})
                                    : OccluderFace::Of(c0, {half, y, -half}, c2, {-half, y, half});
    EXPECT_NEAR(f.normal.y, facingUp ? 1 : -1, 1e-6f);
    b.occluders.push_back(f);
    return b;
}

struct View {
    Mat4 viewProj, inverse;
    Vector3 eye;
};

// A camera at `eye` pitched down by `pitch` degrees, looking along +z, with the inverse of its
// view-projection built from the inverses of the parts.
View Camera(Vector3 eye, float pitch, float farPlane = 1000) {
    const Quaternion turn = Quaternion::Euler(pitch, 0, 0);
    const Mat4 proj = Mat4::Perspective(60, 540.0f / 960.0f, 0.1f, farPlane);
    const Mat4 view = Mat4::View(eye, turn);
    // Inverse: view^-1 = TRS(eye, turn, 1); projection^-1 written out.
    Mat4 projInv;
    const float a = proj.at(0, 0), b = proj.at(1, 1), c = proj.at(2, 2), d = proj.at(2, 3);
    projInv.at(0, 0) = 1 / a;
    projInv.at(1, 1) = 1 / b;
    projInv.at(2, 2) = 0;
    projInv.at(2, 3) = 1;
    projInv.at(3, 2) = 1 / d;
    projInv.at(3, 3) = -c / d;
    return {proj * view, Mat4::TRS(eye, turn, Vector3::one()) * projInv, eye};
}

int Hidden(const View& v, const std::vector<StaticBatch>* batches, float farPlane = 1000) {
    SkyCells cells(kColumns, kRows);
    cells.Build(v.viewProj, v.inverse, v.eye, 0.1f, farPlane, batches);
    EXPECT_EQ(cells.indices().size(), static_cast<size_t>(kColumns * kRows - cells.hidden()) * 6);
    return cells.hidden();
}

TEST(SkyCellsTest, CellsAWideFloorCoversWholeAreLeftOut) {
    const View down = Camera({0, 10, -5}, 60);
    const std::vector<StaticBatch> floor{Floor(100)};
    EXPECT_EQ(Hidden(down, nullptr), 0) << "nothing merged: the whole sky";
    EXPECT_EQ(Hidden(down, &floor), kColumns * kRows) << "looking down at a wide floor";
    const View level = Camera({0, 2, 0}, 0);
    const int hidden = Hidden(level, &floor);
    EXPECT_GT(hidden, 0) << "the lower half meets the floor";
    EXPECT_LT(hidden, kColumns * kRows / 2) << "the upper half is sky";
}

TEST(SkyCellsTest, NoCellIsLeftOutThatTheFaceMightNotCover) {
    const std::vector<StaticBatch> small{Floor(3)};
    const View down = Camera({0, 10, -5}, 60);
    SkyCells cells(kColumns, kRows);
    cells.Build(down.viewProj, down.inverse, down.eye, 0.1f, 1000, &small);
    EXPECT_GT(cells.hidden(), 0);
    // Every corner of a left-out cell, and points between, project onto the face.
    auto onFace = [&](engine::Vector2 ndc) {
        const Vector3 far = down.inverse.TransformPoint({ndc.x, ndc.y, 1});
        const Vector3 dir = (far - down.eye).normalized();
        const float t = -down.eye.y / dir.y;
        const Vector3 p = down.eye + dir * t;
        return t > 0 && p.x > -3 && p.x < 3 && p.z > -3 && p.z < 3;
    };
    std::vector<bool> drawn(kColumns * kRows, false);
    const auto& idx = cells.indices();
    for (size_t i = 0; i < idx.size(); i += 6) {
        const int corner = idx[i];
        drawn[(corner / (kColumns + 1)) * kColumns + corner % (kColumns + 1)] = true;
    }
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            if (drawn[r * kColumns + c]) continue;
            for (float fy = 0; fy <= 1.0f; fy += 0.125f)
                for (float fx = 0; fx <= 1.0f; fx += 0.125f) {
                    const engine::Vector2 ndc{-1 + 2 * (c + fx) / kColumns,
                                              -1 + 2 * (r + fy) / kRows};
                    EXPECT_TRUE(onFace(ndc)) << "cell " << c << ", " << r;
                }
        }
}

TEST(SkyCellsTest, AFaceSeenFromBehindOrBeyondTheFarPlaneHidesNothing) {
    const View down = Camera({0, 10, -5}, 60);
    const std::vector<StaticBatch> under{Floor(100, 0, false)};
    EXPECT_EQ(Hidden(down, &under), 0) << "its back is culled: the sky shows through";
    const View below = Camera({0, -2, 0}, -60);
    const std::vector<StaticBatch> floor{Floor(100)};
    EXPECT_EQ(Hidden(below, &floor), 0) << "seen from below the floor";
    EXPECT_EQ(Hidden(down, &floor, 5.0f), 0) << "the floor lies beyond the far plane";
    std::vector<StaticBatch> gone{Floor(100)};
    gone[0].count[0] = 0;
    EXPECT_EQ(Hidden(down, &gone), 0) << "an empty batch draws nothing";
}

}  // namespace
