/*
 * Merges the still shapes below StaticGeometry markers into batches of ready world-space vertices
 * and keeps these up to date. Sync is the way in: when the markers have changed, Merge collects
 * members, sorts them into batches and rebuilds them; otherwise Validate drops members that moved
 * or were destroyed and rebuilds the batches touched. Members name their batch by index, so
 * batches are not removed between merges, and a member that leaves is marked gone instead of
 * erased. Each change to the merged geometry raises revision_.
 */
#include "engine/renderer/static_batches.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <map>
#include <tuple>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/renderer/scene_snapshot.h"

namespace engine::gfx {
namespace {

int ColorId() {
    static const int id = Material::PropertyToID("_Color");
    return id;
}
int BaseColorId() {
    static const int id = Material::PropertyToID("_BaseColor");
    return id;
}
int EmissionId() {
    static const int id = Material::PropertyToID("_EmissionColor");
    return id;
}

// Slot 0's colour as a shape shows it: "_Color", else "_BaseColor", else white.
Color ShownColor(const Renderer& r) {
    // A colour no material is expected to hold, so getting it back means that "_Color" was not
    // set.
    const Color none{-1, -1, -1, -1};
    Color c = r.EffectiveColor(ColorId(), 0, none);
    if (c == none) c = r.EffectiveColor(BaseColorId(), 0, Color::white());
    return c;
}

Vector3 Translation(const Mat4& m) {
    return {m.at(0, 3), m.at(1, 3), m.at(2, 3)};
}

// How far a model matrix stretches each of its axes.
Vector3 ColumnLengths(const Mat4& m) {
    auto length = [&](int c) {
        return std::sqrt(m.at(0, c) * m.at(0, c) + m.at(1, c) * m.at(1, c) +
                         m.at(2, c) * m.at(2, c));
    };
    return {length(0), length(1), length(2)};
}

// A cylinder far flatter than it is wide (a shadow on the floor): its side, under a
// five-hundredth of its width high, never covers a pixel of its own, so only its caps are drawn.
bool ThinDisc(PrimitiveShape shape, const Mat4& model) {
    if (shape != PrimitiveShape::Cylinder) return false;
    const Vector3 size = ColumnLengths(model);  // the unit cylinder: 1 wide, 2 high
    // With a width of 1, a y scale of 0.0009 makes the height 0.0018, under 0.002, and the side is
    // dropped; 0.0011 keeps it. The narrower width decides for an oval.
    return 2 * size.y < 2e-3f * std::min(size.x, size.z);
}

bool IsRound(PrimitiveShape s) {
    return s != PrimitiveShape::Box && s != PrimitiveShape::Plane;
}

// The faces of a box drawn with `model` of at least StaticBatch::kOccluderArea.
void AddOccluders(const Mat4& model, uint32_t part, std::vector<OccluderFace>& out) {
    const Vector3 axes[3] = {Vector3::right(), Vector3::up(), Vector3::forward()};
    const Vector3 centre = model.TransformPoint({});
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {-1.0f, 1.0f}) {
            const Vector3 n = axes[axis] * (0.5f * sign);
            const Vector3 u = axes[(axis + 1) % 3] * 0.5f, v = axes[(axis + 2) % 3] * 0.5f;
            // The corners go round the same way for both signs, so in a box with some thickness
            // one of each two opposite faces starts with its normal pointing inwards and is turned
            // below.
            const Vector3 c[4] = {model.TransformPoint(n - u - v), model.TransformPoint(n + u - v),
                                  model.TransformPoint(n + u + v), model.TransformPoint(n - u + v)};
            OccluderFace f = OccluderFace::Of(c[0], c[1], c[2], c[3]);
            if (f.area < StaticBatch::kOccluderArea) continue;
            if (Vector3::Dot(f.normal, model.TransformPoint(n) - centre) < 0)
                f = OccluderFace::Of(c[0], c[3], c[2], c[1]);  // mirrored: turn it outwards
            f.part = part;
            out.push_back(f);
        }
}

bool AnyMover(const GameObject& go) {
    for (const auto& c : go.components())
        if (c->MayMoveTransforms()) return true;
    return false;
}

bool MarkedAbove(const GameObject& go) {
    // Starts at the parent, so a marker does not count as being above itself.
    for (const Transform* t = go.transform().parent(); t; t = t->parent())
        if (t->gameObject().GetComponent<StaticGeometry>()) return true;
    return false;
}

// Whether a renderer's look can be baked: a plain shape in one solid colour, no outline, no
// overrides that code could change, not the sky.
bool Mergeable(const MeshRenderer& r) {
    // The batch bakes positions and has one colour for all its members, so whatever needs a look
    // of its own has to be left out here.
    if (r.HasPropertyBlock(0)) return false;
    if (const Material* m = r.sharedMaterial(); m && m->shader() == "Sky") return false;
    if (ShownColor(r).a < 0.999f) return false;
    return EnabledOutlineAbove(r.gameObject()) == nullptr;
}

}  // namespace

// Expects the corners of a parallelogram in order round its edge: the area is the cross product of
// the two sides at c0, so a 2 by 3 face gives 6.
OccluderFace OccluderFace::Of(Vector3 c0, Vector3 c1, Vector3 c2, Vector3 c3) {
    OccluderFace f;
    f.corner[0] = c0, f.corner[1] = c1, f.corner[2] = c2, f.corner[3] = c3;
    const Vector3 cross = Vector3::Cross(c1 - c0, c3 - c0);
    f.area = cross.magnitude();
    // Without an area there is no direction to divide out; the normal and the edges are left as
    // they were.
    if (f.area <= 0) return f;
    f.normal = cross * (1.0f / f.area);
    for (int e = 0; e < 4; ++e) {
        // For corners (0,0) and (1,0) with the normal along z, z cross x is y, which points into
        // the face. A point is inside an edge when its dot product with this, less the offset, is
        // not negative.
        f.inward[e] = Vector3::Cross(f.normal, f.corner[(e + 1) % 4] - f.corner[e]).normalized();
        f.offset[e] = Vector3::Dot(f.inward[e], f.corner[e]);
    }
    return f;
}

StaticBatcher::StaticBatcher() {
    static std::atomic<uint32_t> last{0};
    // Numbers start at 1, which leaves 0 to mean that no batcher holds a renderer.
    id_ = ++last;
}

void StaticBatcher::Release(Renderer& r) {
    if (Holds(r)) r.SetStaticBatcher(0);
}

// A batch is drawn at a single detail, so the lower of the two numbers asked for wins. A radius of
// 0 means the batch has no shape of that kind. The depth is held at 0.001 or more to avoid
// dividing by zero at the camera.
int StaticBatch::Detail(float pixelsPerUnit, float depth) const {
    const float perDepth = pixelsPerUnit / std::max(depth, 1e-3f);
    int detail = kShapeDetails - 1;
    if (flatRadius > 0)
        detail = std::min(detail, ShapeMeshDetail(PrimitiveShape::Box, flatRadius * perDepth));
    if (roundRadius > 0)
        detail = std::min(detail, ShapeMeshDetail(PrimitiveShape::Sphere, roundRadius * perDepth));
    return detail;
}

// Merge has just read every member afresh, so Validate is not needed in the same call.
void StaticBatcher::Sync(World& world) {
    if (MarkersChanged(world)) {
        Merge();
        return;
    }
    Validate();
}

// Compares the world's version first and searches only when it differs. A change that leaves the
// same markers in the same order returns false, so shapes added below an old marker do not start a
// merge by themselves.
bool StaticBatcher::MarkersChanged(World& world) {
    if (markersVersion_ == world.structureVersion()) return false;
    markersVersion_ = world.structureVersion();
    markers_.clear();
    world.FindComponents<StaticGeometry>(markers_);
    bool changed = markers_.size() != markerIds_.size();
    for (size_t i = 0; !changed && i < markers_.size(); ++i)
        changed = markers_[i]->id() != markerIds_[i];
    if (!changed) return false;
    markerIds_.clear();
    for (const StaticGeometry* m : markers_) markerIds_.push_back(m->id());
    return true;
}

void StaticBatcher::Clear() {
    for (Member& m : members_)
        if (Renderer* r = m.renderer.get()) Release(*r);
    members_.clear();
    batches_.clear();
    // Emptied along with the version: with the old ids left in place, the next search would find
    // the same markers and skip the merge.
    markerIds_.clear();
    markersVersion_ = 0;
    moved_ = 0;
    ++revision_;
}

void StaticBatcher::Merge() {
    // Renderers are let go before the list that names them is cleared; one that does not qualify
    // again would otherwise stay marked as held and go undrawn.
    for (Member& m : members_)
        if (Renderer* r = m.renderer.get()) Release(*r);
    members_.clear();
    batches_.clear();
    moved_ = 0;
    ++revision_;
    // A marker below another is passed over, since the walk from the upper one reaches its shapes
    // too and would add them twice.
    for (StaticGeometry* marker : markers_)
        if (!MarkedAbove(marker->gameObject()))
            AddMembersBelow(marker->gameObject(), marker->wholeLevel);
    if (members_.empty()) return;
    if (!haveShapeMeshes_) {
        for (int s = 0; s < 5; ++s)
            for (int d = 0; d < kShapeDetails; ++d)
                shapeMeshes_[s][d] = BuildShapeMesh(static_cast<PrimitiveShape>(s), d);
        for (int d = 0; d < kShapeDetails; ++d) discMeshes_[d] = BuildCylinderCapsMesh(d);
        haveShapeMeshes_ = true;
    }
    // Batches by material, then region (large shapes in a region of their own), in a fixed
    // order so the same level always gives the same batches.
    using Key = std::tuple<uint64_t, int, int>;
    std::map<Key, uint32_t> index;
    for (Member& m : members_) {
        const Renderer& r = *m.renderer.get();
        const Material* material = r.sharedMaterial();
        const uint64_t materialKey =
            material
                ? (static_cast<uint64_t>(material->id().index) << 32 | material->id().generation)
                : 0;
        const Vector3 c = Translation(m.model);
        Key key{materialKey, INT_MIN, INT_MIN};
        // The floor matters left of the origin: a centre a tenth of a region below 0 falls in
        // region -1, where a plain cast would give 0. Height plays no part. Shapes that are too
        // large keep INT_MIN and share one batch per material.
        if (m.radius <= kRegionSize * 0.5f && !m.wholeLevel)
            key = {materialKey, static_cast<int>(std::floor(c.x / kRegionSize)),
                   static_cast<int>(std::floor(c.z / kRegionSize))};
        // The number of batches before the new one is added is the index it will get.
        auto [it, fresh] = index.try_emplace(key, static_cast<uint32_t>(batches_.size()));
        if (fresh) batches_.emplace_back().source = &r;
        m.batch = it->second;
    }
    for (uint32_t b = 0; b < batches_.size(); ++b) Rebuild(b);
    for (Member& m : members_) m.renderer.get()->SetStaticBatcher(id_);
    // Validate lists a batch at most once, so this much room means the list does not grow during a
    // frame.
    dirty_.reserve(batches_.size());
}

// Returning here leaves out the whole subtree, as children move with their parent. A renderer that
// merely cannot be merged is skipped alone, and the walk goes on below it.
void StaticBatcher::AddMembersBelow(GameObject& go, bool wholeLevel) {
    if (go.isBeingDestroyed() || AnyMover(go)) return;  // what moves stays on its own
    for (const auto& c : go.components()) {
        auto* r = dynamic_cast<MeshRenderer*>(c.get());
        if (!r || !Mergeable(*r)) continue;
        const Transform& t = r->transform();
        Member& m = members_.emplace_back();
        m.renderer = Handle<Renderer>(r);
        m.shape = r->shape;
        m.model = Mat4::TRS(t.position(), t.rotation(), t.lossyScale());
        // As the draw list sizes a shape on its own (with room for an outline), so both pick
        // the same mesh detail.
        m.radius = ShapeWorldRadius(r->shape, m.model);
        m.poseVersion = t.poseVersion();
        // Inactive shapes become members too, so switching one on later takes only a rebuild of
        // its batch, not a merge.
        m.active = r->isActiveAndEnabled();
        m.wholeLevel = wholeLevel;
    }
    for (Transform* child : go.transform().children())
        AddMembersBelow(child->gameObject(), wholeLevel);
}

// Marks what changed in a first pass and rebuilds afterwards, so a batch with several changed
// members is rebuilt once.
void StaticBatcher::Validate() {
    dirty_.clear();
    auto touch = [&](uint32_t b) {
        if (std::find(dirty_.begin(), dirty_.end(), b) == dirty_.end()) dirty_.push_back(b);
    };
    for (Member& m : members_) {
        if (m.gone) continue;
        Renderer* r = m.renderer.get();
        // Comes before the other checks because they read through r.
        if (!r || r->gameObject().isBeingDestroyed()) {
            m.gone = true;
            touch(m.batch);
            continue;
        }
        if (r->transform().poseVersion() != m.poseVersion || r->HasPropertyBlock(0)) {
            // It moves after all (or code took over its look): drawn on its own from now on.
            m.gone = true;
            Release(*r);
            ++moved_;
            touch(m.batch);
            continue;
        }
        // Unlike a move, this can be undone: the member stays, and Rebuild leaves it out while it
        // is inactive.
        if (const bool active = r->isActiveAndEnabled(); active != m.active) {
            m.active = active;
            touch(m.batch);
        }
    }
    for (uint32_t b : dirty_) Rebuild(b);
    if (!dirty_.empty()) ++revision_;
    // Colours are not baked into the vertices, so a changed material colour is picked up here
    // without a rebuild.
    for (StaticBatch& b : batches_) {
        if (!b.source || b.empty()) continue;
        b.color = ShownColor(*b.source);
        b.emission = b.source->EffectiveColor(EmissionId(), 0, Color{0, 0, 0, 0});
    }
}

// Makes the batch anew from its live members: one pass for parts, occluders and bounds, one per
// detail for the triangles, and a last one for the radius. The passes use the same test for who
// takes part, and it must stay the same in each, because part numbers are given out by counting
// the members that pass.
void StaticBatcher::Rebuild(uint32_t index) {
    StaticBatch& b = batches_[index];
    b.vertices.clear();
    b.indices.clear();
    b.occluders.clear();
    b.parts.clear();
    b.roundRadius = b.flatRadius = 0;
    b.source = nullptr;
    // Starts inside out so that the first member sets both ends.
    Vector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (const Member& m : members_) {
        if (m.batch != index || m.gone || !m.active) continue;
        if (!b.source) b.source = m.renderer.get();
        const Vector3 c = Translation(m.model);
        lo = {std::min(lo.x, c.x - m.radius), std::min(lo.y, c.y - m.radius),
              std::min(lo.z, c.z - m.radius)};
        hi = {std::max(hi.x, c.x + m.radius), std::max(hi.y, c.y + m.radius),
              std::max(hi.z, c.z + m.radius)};
        // The part's place in the list; occluders carry it, so sorting them later does not lose
        // whose face they are.
        const auto part = static_cast<uint32_t>(b.parts.size());
        StaticBatch::Part& p = b.parts.emplace_back();
        p.renderer = m.renderer.get();
        p.box = ShapeBox::Of(m.shape, m.model);
        p.centre = c;
        p.radius = m.radius;
        p.flat = m.shape == PrimitiveShape::Plane;
        if (m.shape == PrimitiveShape::Box) AddOccluders(m.model, part, b.occluders);
        if (IsRound(m.shape))
            b.roundRadius = std::max(
                b.roundRadius, m.shape == PrimitiveShape::Sphere ? m.radius : m.radius * 0.45f);
        else
            b.flatRadius = std::max(b.flatRadius, m.radius);
    }
    for (int d = 0; d < kShapeDetails; ++d) {
        b.first[d] = static_cast<uint32_t>(b.indices.size());
        uint32_t part = 0;
        for (const Member& m : members_) {
            if (m.batch != index || m.gone || !m.active) continue;
            StaticBatch::Part& p = b.parts[part++];
            p.first[d] = static_cast<uint32_t>(b.indices.size());
            // A box's faces take cells by their own size: a long thin strip (a tile joint, a
            // wall's top) would otherwise be drawn as many slivers.
            if (m.shape == PrimitiveShape::Box) boxMesh_ = BuildBoxMesh(ColumnLengths(m.model), d);
            const MeshData& mesh = m.shape == PrimitiveShape::Box ? boxMesh_
                                   : ThinDisc(m.shape, m.model)
                                       ? discMeshes_[d]
                                       : shapeMeshes_[static_cast<int>(m.shape)][d];
            float n[9];
            NormalMatrix(m.model, n);
            // The details share one vertex list, so a mesh's own numbers are moved up by what came
            // before: index 5 after 70000 vertices becomes 70005, which is why batch indices are
            // wider than the mesh's 16 bits.
            const uint32_t base = static_cast<uint32_t>(b.vertices.size());
            for (const MeshVertex& v : mesh.vertices) {
                const Vector3 p =
                    m.model.TransformPoint({v.position[0], v.position[1], v.position[2]});
                MeshVertex& out = b.vertices.emplace_back();
                out.position[0] = p.x, out.position[1] = p.y, out.position[2] = p.z;
                for (int row = 0; row < 3; ++row) {
                    // The matrix is stored column by column, so row 0 takes n[0], n[3] and n[6].
                    out.normal[row] =
                        n[row] * v.normal[0] + n[3 + row] * v.normal[1] + n[6 + row] * v.normal[2];
                    out.outlineNormal[row] = out.normal[row];
                }
            }
            for (uint16_t i : mesh.indices) b.indices.push_back(base + i);
            p.count[d] = static_cast<uint32_t>(b.indices.size()) - p.first[d];
        }
        b.count[d] = static_cast<uint32_t>(b.indices.size()) - b.first[d];
    }
    // Largest first, because SkyCells stops gathering after a fixed number of faces and should
    // meet the big ones of a batch early.
    std::sort(b.occluders.begin(), b.occluders.end(),
              [](const OccluderFace& x, const OccluderFace& y) { return x.area > y.area; });
    b.centre = b.source ? (lo + hi) * 0.5f : Vector3{};
    // Needs the finished centre, hence a pass of its own. Two shapes of radius 1 at x = 0 and x =
    // 10 span -1 to 11, so the centre is 5 and the radius 5 + 1 = 6.
    b.radius = 0;
    for (const Member& m : members_) {
        if (m.batch != index || m.gone || !m.active) continue;
        b.radius = std::max(b.radius, (Translation(m.model) - b.centre).magnitude() + m.radius);
    }
    // No source means no live member is left, so there is no colour to read.
    if (b.source) {
        b.color = ShownColor(*b.source);
        b.emission = b.source->EffectiveColor(EmissionId(), 0, Color{0, 0, 0, 0});
    }
}

}  // namespace engine::gfx
