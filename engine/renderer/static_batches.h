#pragma once

// The merged meshes of the shapes marked as never moving (StaticGeometry): one mesh per
// material and square region of the level, its vertices already in the world, so a frame draws
// a wall's, a floor's or a room's furniture in a few calls and still leaves out the regions
// outside the view. Shapes larger than half a region go into one mesh per material of their own.
//
// The batches are made anew whenever the set of StaticGeometry objects changes (a level is
// built or destroyed); between those, each frame checks its members: one that moved leaves its
// batch for good and is drawn on its own again, one switched off or destroyed is left out of
// the mesh. Colours are read from each batch's material every frame.

#include <cstdint>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/render/renderers.h"
#include "engine/renderer/meshes.h"
#include "engine/renderer/render_math.h"
#include "engine/renderer/sight_lines.h"

namespace engine::gfx {

// A large face of a merged box: flat and convex, its corners in the world going round its
// outward normal (cross(c1 - c0, c2 - c1) along it). What lies behind it is hidden.
struct OccluderFace {
    Vector3 corner[4];
    Vector3 normal;
    float area = 0;
    // For each edge (corner i to i + 1), the direction in the face away from it, inwards, and
    // that direction's dot product with the edge's points: dot(inward, p) - offset is how far
    // inside the edge a point of the face lies.
    Vector3 inward[4];
    float offset[4] = {};
    uint32_t part = 0;  // the batch's part it belongs to

    // The parallelogram c0 c1 c2 c3 (c2 = c1 + c3 - c0), its normal along cross(c1 - c0, c3 - c0).
    static OccluderFace Of(Vector3 c0, Vector3 c1, Vector3 c2, Vector3 c3);
};

struct StaticBatch {
    const Renderer* source = nullptr;  // a member whose slot 0 gives the batch its colours
    Color color = Color::white();
    Color emission{0, 0, 0, 0};
    Vector3 centre;  // a sphere round every member's bounding sphere
    float radius = 0;
    // The largest bounding radius of the members with round silhouettes (already scaled as
    // ShapeMeshDetail reads spheres) and of those with flat faces, for choosing the detail.
    float roundRadius = 0, flatRadius = 0;
    // World-space vertices of every detail one after another; indices point into the whole.
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
    // The faces of its boxes of at least kOccluderArea, largest first (see sky_cells.h).
    std::vector<OccluderFace> occluders;
    // Its members in the mesh's order, with where their triangles lie in each detail, so one
    // can be drawn apart from the rest (see-through while it hides what a ClearSight keeps in
    // sight).
    struct Part {
        Renderer* renderer = nullptr;  // the member, which keeps its fade (Renderer::sightFade)
        ShapeBox box;
        Vector3 centre;
        float radius = 0;
        bool flat = false;  // a plane: never in the way
        uint32_t first[kShapeDetails] = {};
        uint32_t count[kShapeDetails] = {};
    };
    std::vector<Part> parts;
    static constexpr float kOccluderArea = 4.0f;  // square metres
    uint32_t first[kShapeDetails] = {};           // first index of each detail
    uint32_t count[kShapeDetails] = {};
    bool empty() const { return count[0] == 0; }

    // The coarsest detail that keeps every member at least as fine as it would be drawn on its
    // own, for a batch whose nearest point lies `depth` in front of the camera.
    int Detail(float pixelsPerUnit, float depth) const;
};

class StaticBatcher {
public:
    // Regions are squares of this size on the ground (x and z), in metres.
    static constexpr float kRegionSize = 16.0f;

    StaticBatcher();
    // Leaves its members' marks alone: the world may be gone already (a renderer kept until the
    // program exits). The marks carry this batcher's id, which no later batcher shares.
    ~StaticBatcher() = default;
    StaticBatcher(const StaticBatcher&) = delete;
    StaticBatcher& operator=(const StaticBatcher&) = delete;

    // Brings the batches up to date with the world (see above).
    void Sync(World& world);
    // Forgets every batch; their members are drawn on their own again.
    void Clear();

    const std::vector<StaticBatch>& batches() const { return batches_; }
    // Never 0 and never shared by two batchers of one program.
    uint32_t id() const { return id_; }
    // Whether `r` is drawn by one of this batcher's merged meshes.
    bool Holds(const Renderer& r) const { return r.staticBatcher() == id_; }
    // Changes whenever any batch's mesh does.
    uint64_t revision() const { return revision_; }
    // Members that left their batch because they moved (since the last merge).
    int moved() const { return moved_; }

private:
    struct Member {
        Handle<Renderer> renderer;
        uint32_t batch = 0;
        PrimitiveShape shape = PrimitiveShape::Box;
        Mat4 model;
        float radius = 0;  // bounding radius in the world
        uint64_t poseVersion = 0;
        bool active = true;
        bool gone = false;        // moved or destroyed: no longer part of the batch
        bool wholeLevel = false;  // merged with its material's others, whatever the region
    };
    bool MarkersChanged(World& world);
    void Merge();
    void AddMembersBelow(GameObject& go, bool wholeLevel);
    void Validate();
    void Rebuild(uint32_t batch);
    void Release(Renderer& r);

    uint64_t markersVersion_ = 0;  // the world's structure when the markers were found
    std::vector<StaticGeometry*> markers_;
    std::vector<ObjectId> markerIds_;
    std::vector<Member> members_;
    std::vector<StaticBatch> batches_;
    std::vector<uint32_t> dirty_;
    MeshData shapeMeshes_[5][kShapeDetails];
    MeshData discMeshes_[kShapeDetails];  // thin cylinders' caps
    MeshData boxMesh_;                    // the member box's own, while a batch is made
    bool haveShapeMeshes_ = false;
    uint64_t revision_ = 0;
    int moved_ = 0;
    uint32_t id_ = 0;
};

}  // namespace engine::gfx
