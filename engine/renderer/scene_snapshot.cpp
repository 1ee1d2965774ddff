/*
 * Turns the live world into a flat list of what one frame draws. Collect settles the camera first,
 * because the sight lines, the view depths and the placing of world canvases are all worked out
 * from it. Sight lines follow, then the fades that read them, then shapes, skinned models and UI.
 * The component lists and scratch vectors live in the collector between frames, as do the merged
 * batches. The snapshot holds plain pointers to outlines, models, graphics and batches, so it has
 * to be used while those objects still exist.
 */
#include "engine/renderer/scene_snapshot.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/renderer/skin_detail.h"
#include "engine/ui/screen.h"

namespace engine::gfx {
namespace {

// Finds the word anywhere in the text, ignoring case. The casts to unsigned char matter because
// std::tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes.
bool Contains(const std::string& text, const char* word) {
    auto it = std::search(text.begin(), text.end(), word,
                          word + std::char_traits<char>::length(word), [](char a, char b) {
                              return std::tolower(static_cast<unsigned char>(a)) ==
                                     std::tolower(static_cast<unsigned char>(b));
                          });
    return it != text.end();
}

struct PropertyIds {
    int color = Material::PropertyToID("_Color");
    int baseColor = Material::PropertyToID("_BaseColor");
    int emission = Material::PropertyToID("_EmissionColor");
    int sky1 = Material::PropertyToID("_Color1");
    int sky2 = Material::PropertyToID("_Color2");
    int exponent = Material::PropertyToID("_Exponent");
    int fogStart = Material::PropertyToID("_FogStart");
    int fogEnd = Material::PropertyToID("_FogEnd");
};

const PropertyIds& Ids() {
    // Built at the first call, so the property names are looked up once and not during static
    // initialisation.
    static const PropertyIds ids;
    return ids;
}

// A property's value on a renderer's slot 0: its override, else its material's.
template <class T, class Find>
const T* SlotValue(const Renderer& r, const MaterialPropertyBlock& block, Find find) {
    // A null pointer means "not set", so an override of black or 0 still wins over the material.
    // The result points into the block or the material: copy the value before the block is
    // refilled for another renderer.
    if (const T* v = find(block)) return v;
    if (const Material* m = r.sharedMaterial()) return find(m->properties());
    return nullptr;
}

}  // namespace

// Walks from the object itself to the root. A disabled outline does not end the search, so an
// enabled one higher up can still apply.
const Outline* EnabledOutlineAbove(const GameObject& go) {
    for (const Transform* t = &go.transform(); t; t = t->parent())
        for (const auto& c : t->gameObject().components())
            if (auto* o = dynamic_cast<const Outline*>(c.get()); o && o->isActiveAndEnabled())
                return o;
    return nullptr;
}

void SceneCollector::SetStaticBatching(bool on) {
    // Collect syncs the batcher only while batching is on, so batches kept past this point would
    // go stale. Turning it on just sets the flag; the next Collect does the syncing.
    if (!on) batcher_.Clear();
    batching_ = on;
}

// The order of the tests decides mixed names: "circle_ring" is a Ring. The fill amount picks the
// style only for names that match none of the words, so "panel" at 0.5 is a Bar and at 1 a Rect.
ImageStyle ClassifyImage(const std::string& sprite, float fillAmount) {
    if (Contains(sprite, "ring")) return ImageStyle::Ring;
    if (Contains(sprite, "circle") || Contains(sprite, "disc")) return ImageStyle::Disc;
    return fillAmount < 1.0f ? ImageStyle::Bar : ImageStyle::Rect;
}

void SceneCollector::ListComponents(const World& world) {
    // An unchanged structure version means the pointers from the last listing still hold. Whether
    // a component is enabled is tested where the lists are used, so these lists need not be
    // filtered by it.
    if (listedVersion_ == world.structureVersion()) return;
    listedVersion_ = world.structureVersion();
    lights_.clear();
    world.FindComponents<Light>(lights_);
    clearSights_.clear();
    world.FindComponents<ClearSight>(clearSights_);
    renderers_.clear();
    world.FindComponents<Renderer>(renderers_);
    allCanvases_.clear();
    world.FindComponents<Canvas>(allCanvases_);
}

void SceneCollector::Collect(World& world, SceneSnapshot& out) {
    const PropertyIds& ids = Ids();
    const Screen& screen = world.Service<Screen>();
    out.width = screen.width();
    out.height = screen.height();
    out.safeArea = screen.safeArea();
    out.shapes.clear();
    out.skinned.clear();
    out.joints.clear();
    out.ui.clear();
    // Both go back to their defaults, which is what a world without a sky renderer or a
    // directional light is drawn with.
    out.sky = SkyDraw{};
    out.lights = LightSetup{};
    // Has to run before the batches are handed out, before FadeBatchMembers walks them and before
    // Holds decides which renderers are left out of the shapes.
    if (batching_) batcher_.Sync(world);
    // Points into this collector's batcher, so the snapshot must not outlive the collector. Null
    // tells the reader that nothing is merged.
    out.staticBatches = batching_ ? &batcher_.batches() : nullptr;
    out.staticRevision = batcher_.revision();

    // Camera.
    out.view = CameraView{{0, 8, -12}, Quaternion::Euler(30, 0, 0), 60};
    bool haveView = false;
    if (auto* d = world.FindFirstComponent<CameraDirector>(); d && d->isActiveAndEnabled()) {
        out.view = d->view();
        haveView = d->liveCamera() != nullptr;
    }
    // Also reached when the director is enabled but has no live camera. Its view then stays in
    // place unless an enabled virtual camera replaces it.
    if (!haveView)
        if (auto* v = world.FindFirstComponent<VirtualCamera>(); v && v->isActiveAndEnabled())
            out.view = {v->transform().position(), v->transform().rotation(), v->fieldOfView()};
    // Written as a negated range so that NaN, which fails both comparisons, becomes 60 as well.
    // PlaceWorldCanvas divides by the tangent of half this angle, which is 0 at 0 degrees and
    // grows without bound towards 180.
    if (!(out.view.fieldOfView > 1 && out.view.fieldOfView < 179)) out.view.fieldOfView = 60;
    const Mat4 view = out.viewMatrix();

    ListComponents(world);
    // Needs the final camera and the ClearSight list from ListComponents, and must come before
    // every fade: it sets how far fades move this frame.
    SetSight(world, out);
    FadeBatchMembers(out);

    // Lights.
    bool haveSun = false;
    for (Light* l : lights_) {
        if (!l->isActiveAndEnabled()) continue;
        Color c = l->color * l->intensity;
        // The multiplication by the intensity may have scaled alpha too, so it is put back to 1.
        c.a = 1;
        if (l->type == LightType::Directional) {
            if (haveSun) continue;
            haveSun = true;
            out.lights.direction = l->transform().forward();
            out.lights.color = c;
        } else if (out.lights.pointCount < LightSetup::kMaxPoints) {
            // Places go in list order, not by distance or brightness; a fifth point or spot light
            // is dropped.
            int i = out.lights.pointCount++;
            out.lights.pointPosition[i] = l->transform().position();
            out.lights.pointColor[i] = c;
            out.lights.pointRange[i] = l->range;
        }
    }

    // Shapes and the sky.
    MaterialPropertyBlock block;
    for (Renderer* r : renderers_) {
        // A renderer held by the batcher is drawn through its batch, so adding it here would draw
        // it twice.
        if ((batching_ && batcher_.Holds(*r)) || !r->isActiveAndEnabled()) continue;
        // Without a model or bones, a skinned renderer falls through and is drawn as its plain
        // primitive shape instead.
        if (auto* sk = dynamic_cast<SkinnedMeshRenderer*>(r);
            sk && sk->model && !sk->bones().empty()) {
            CollectSkinned(*sk, view, out);
            continue;
        }
        PrimitiveShape shape;
        const Transform* pose = &r->transform();
        bool decal = false;
        if (auto* mesh = dynamic_cast<MeshRenderer*>(r)) {
            shape = mesh->shape;
            decal = mesh->decal;
        } else if (auto* skinned = dynamic_cast<SkinnedMeshRenderer*>(r)) {
            shape = skinned->shape;
            // Only position and rotation follow the root bone; the scale below still comes from
            // the renderer's own transform.
            if (Transform* bone = skinned->rootBone.get()) pose = bone;
        } else {
            continue;
        }
        // One block serves every renderer in turn, so the pointers that colorOf returns are good
        // for this pass of the loop only.
        r->GetPropertyBlock(block, 0);
        auto colorOf = [&](int id) {
            return SlotValue<Color>(*r, block,
                                    [id](const MaterialProperties& p) { return p.FindColor(id); });
        };
        const Material* material = r->sharedMaterial();
        if (material && material->shader() == "Sky") {
            // A second sky renderer is skipped altogether: it neither changes the sky nor appears
            // as a shape.
            if (out.sky.present) continue;
            out.sky.present = true;
            if (const Color* c = colorOf(ids.sky1)) out.sky.top = *c;
            if (const Color* c = colorOf(ids.sky2)) out.sky.bottom = *c;
            // The exponent is held at 0.01 or more, so 0 or a negative value still gives a usable
            // curve.
            if (const float* e = SlotValue<float>(*r, block, [&](const MaterialProperties& p) {
                    return p.FindFloat(ids.exponent);
                }))
                out.sky.exponent = std::max(0.01f, *e);
            auto floatOf = [&](int id) {
                return SlotValue<float>(
                    *r, block, [id](const MaterialProperties& p) { return p.FindFloat(id); });
            };
            if (const float* v = floatOf(ids.fogStart)) out.sky.fogStart = *v;
            if (const float* v = floatOf(ids.fogEnd)) out.sky.fogEnd = *v;
            continue;
        }
        ShapeDraw& s = out.shapes.emplace_back();
        s.shape = shape;
        s.model = Mat4::TRS(pose->position(), pose->rotation(), r->transform().lossyScale());
        const Color* c = colorOf(ids.color);
        // "_BaseColor" is consulted only when neither the override nor the material has "_Color".
        // A material's "_Color" therefore beats an override's "_BaseColor".
        if (!c) c = colorOf(ids.baseColor);
        s.color = c ? *c : Color::white();
        if (const Color* e = colorOf(ids.emission)) s.emission = *e;
        s.outline = EnabledOutlineAbove(r->gameObject());
        // An outline takes precedence: an outlined decal is drawn as an ordinary shape.
        s.decal = decal && !s.outline;
        s.viewDepth = view.TransformPoint(pose->position()).z;
        // Comes last because it reads the outline, decal flag, colour and matrix filled in above,
        // and may lower the alpha.
        FadeShape(*r, s, out.sight);
    }

    // UI: the canvases in the order the pointer is routed in, later graphics on top.
    canvases_ = allCanvases_;
    worldCanvases_.clear();
    // The filtering works on a copy, since allCanvases_ is refilled only when the world's
    // structure changes. Canvases that are not roots are dropped because VisitUi reaches them
    // through their parents.
    std::erase_if(canvases_, [](Canvas* c) { return !c->enabled() || !c->isRootCanvas(); });
    for (Canvas* c : canvases_)
        if (c->worldSpace && c->gameObject().activeInHierarchy()) worldCanvases_.push_back(c);
    std::erase_if(canvases_, [](Canvas* c) { return c->worldSpace; });
    // Stable insertion sorts: few canvases, and std::stable_sort would allocate every frame.
    for (size_t i = 1; i < canvases_.size(); ++i)
        for (size_t j = i; j > 0 && canvases_[j]->sortingOrder < canvases_[j - 1]->sortingOrder;
             --j)
            std::swap(canvases_[j], canvases_[j - 1]);
    // Larger depth is farther away, so sorting by falling depth draws nearer canvases over farther
    // ones. The strict comparison leaves canvases of equal depth in their listed order.
    auto depth = [&](const Canvas* c) { return view.TransformPoint(c->transform().position()).z; };
    for (size_t i = 1; i < worldCanvases_.size(); ++i)
        for (size_t j = i; j > 0 && depth(worldCanvases_[j]) > depth(worldCanvases_[j - 1]); --j)
            std::swap(worldCanvases_[j], worldCanvases_[j - 1]);
    WorldPlacement place;
    for (Canvas* c : worldCanvases_)
        if (PlaceWorldCanvas(*c, out, place)) VisitUi(c->gameObject(), out, place);
    // Clears the active flag left by the last world canvas; otherwise the screen canvases would be
    // moved and scaled like it.
    place = WorldPlacement{};
    for (Canvas* c : canvases_) VisitUi(c->gameObject(), out, place);
}

void SceneCollector::SetSight(const World& world, SceneSnapshot& out) {
    // A frame longer than this follows a gap (nothing drawn for a while, or another world's
    // clock): fades start from where things stand now.
    constexpr double kLongestFrame = 0.25;
    out.sight.Clear();
    const ClearSight* kept = nullptr;
    for (const ClearSight* c : clearSights_) {
        if (!c->isActiveAndEnabled()) continue;
        out.sight.Set(out.view.position, c->transform().position(), c->heights, c->clearance,
                      c->margin, c->alpha);
        kept = c;
        break;
    }
    const double now = world.time().unscaledTime;
    const double since = now - lastCollect_;
    // The fade is gradual only if the previous frame had sight lines and lies 0 to 0.25 seconds
    // back. After 0.3 seconds, or if the clock went backwards, fades jump straight to their
    // target. A second collect at the same time gives a step of 0 and moves nothing.
    out.sight.SetFrame(static_cast<float>(since), kept ? kept->fadeTime : 0,
                       sightBefore_ && since >= 0 && since <= kLongestFrame);
    // Stored after SetFrame, which needs the previous frame's value.
    sightBefore_ = out.sight.active();
    lastCollect_ = now;
}

void SceneCollector::FadeShape(Renderer& r, ShapeDraw& s, const SightLines& sight) {
    // Shapes that may not fade are put back to 1, so a half-finished fade is not picked up later,
    // for instance once an outline is switched off.
    const bool mayFade =
        !s.outline && !s.decal && s.shape != PrimitiveShape::Plane && s.color.a >= 0.999f;
    if (!mayFade) {
        r.SetSightFade(1);
        return;
    }
    const Vector3 centre{s.model.at(0, 3), s.model.at(1, 3), s.model.at(2, 3)};
    // The cheap tests come first: the box test runs only for shapes whose bounding sphere comes
    // near a line.
    const bool inTheWay = sight.active() &&
                          sight.Near(centre, ShapeWorldRadius(s.shape, s.model)) &&
                          sight.Crosses(ShapeBox::Of(s.shape, s.model));
    // Leaves the colour untouched for the common case, a fully shown shape out of the way.
    // Otherwise the alpha is replaced rather than multiplied, which works because only alphas of
    // at least 0.999 get this far.
    if (!inTheWay && r.sightFade() >= 1) return;
    r.SetSightFade(sight.Fade(r.sightFade(), inTheWay));
    s.color.a = r.sightFade();
}

void SceneCollector::FadeBatchMembers(SceneSnapshot& out) {
    out.fadedParts.clear();
    if (!batching_) return;
    const std::vector<StaticBatch>& batches = batcher_.batches();
    // The counts belong to one revision of the batches. After a change they all become 1, a
    // placeholder that is not a real count but keeps the skip below from applying.
    if (fadeRevision_ != batcher_.revision() || fading_.size() != batches.size()) {
        // Each batch is walked once: its members may keep a fade from before it was made.
        fading_.assign(batches.size(), 1);
        fadeRevision_ = batcher_.revision();
    }
    const SightLines& sight = out.sight;
    for (uint32_t i = 0; i < batches.size(); ++i) {
        const StaticBatch& b = batches[i];
        const bool near = sight.active() && !b.empty() && sight.Near(b.centre, b.radius);
        // A batch away from the lines is still walked while some member is fading back. Skipping
        // it earlier would leave that member stuck half faded.
        if (!near && fading_[i] == 0) continue;
        uint32_t fading = 0;
        for (uint32_t k = 0; k < b.parts.size(); ++k) {
            const StaticBatch::Part& p = b.parts[k];
            if (!p.renderer) continue;
            // Flat parts never count as in the way, but one that carries an older fade still
            // returns to full colour here.
            const bool inTheWay =
                near && !p.flat && sight.Near(p.centre, p.radius) && sight.Crosses(p.box);
            if (!inTheWay && p.renderer->sightFade() >= 1) continue;
            const float alpha = sight.Fade(p.renderer->sightFade(), inTheWay);
            p.renderer->SetSightFade(alpha);
            if (alpha >= 1) continue;
            out.fadedParts.push_back({i, k, alpha});
            ++fading;
        }
        // Only members still below full alpha are counted, so the value reaches 0 once all are
        // back and the next frame can skip the batch.
        fading_[i] = fading;
    }
}

void SceneCollector::CollectSkinned(SkinnedMeshRenderer& r, const Mat4& view, SceneSnapshot& out) {
    const PropertyIds& ids = Ids();
    const Model& model = *r.model.get();
    const auto& bones = r.bones();
    const size_t n = std::min(bones.size(), model.joints.size());
    // Returns before anything is appended, so a model with too many joints leaves no partial data
    // in the snapshot.
    if (n > static_cast<size_t>(kMaxSkinJointsInDraw)) return;
    const Transform& own = r.transform();
    const Mat4 root = Mat4::TRS(own.position(), own.rotation(), own.lossyScale());
    boneWorld_.resize(n);
    const uint32_t first = static_cast<uint32_t>(out.joints.size());
    for (size_t j = 0; j < n; ++j) {
        // Relies on parents standing before their children in model.joints: the parent's matrix
        // must already have been computed in this loop, as boneWorld_ still holds the previous
        // model's values.
        const int parent = model.joints[j].parent;
        const Transform* bone = bones[j].get();
        const Mat4& above = parent < 0 ? root : boneWorld_[static_cast<size_t>(parent)];
        // The short product is right only if the bone really hangs below the transform the model
        // expects. A bone moved elsewhere takes the full world pose, and a missing bone takes its
        // parent's matrix.
        const Transform* expected = parent < 0 ? &own : bones[static_cast<size_t>(parent)].get();
        if (!bone)
            boneWorld_[j] = above;
        else if (bone->parent() == expected)
            // Joints chain below the renderer: one product each instead of a walk to the root.
            boneWorld_[j] =
                above * Mat4::TRS(bone->localPosition(), bone->localRotation(), bone->localScale());
        else
            boneWorld_[j] = Mat4::TRS(bone->position(), bone->rotation(), bone->lossyScale());
        // Joint j ends up at first + j. The product takes a vertex from the bind pose to joint
        // space and on to the world.
        out.joints.push_back(boneWorld_[j] * model.inverseBind[j]);
    }
    const Outline* outline = EnabledOutlineAbove(r.gameObject());
    const Vector3 centre{boneWorld_[0].at(0, 3), boneWorld_[0].at(1, 3), boneWorld_[0].at(2, 3)};
    const float depth = view.TransformPoint(centre).z;
    Vector3 lo = centre, hi = centre;
    for (size_t j = 1; j < n; ++j) {
        const Vector3 p{boneWorld_[j].at(0, 3), boneWorld_[j].at(1, 3), boneWorld_[j].at(2, 3)};
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const Vector3 scale = own.lossyScale();
    const float largest = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    const Vector3 boundsCentre = (lo + hi) * 0.5f;
    const SkinSize& size = SkinSizeOf(model);
    // Half the diagonal of the joints' box plus the scaled reach: joints from height 0 to 1.6 with
    // a reach of 0.2 at scale 1 give 0.8 + 0.2 = 1.0.
    const float boundsRadius = (hi - lo).magnitude() * 0.5f + size.reach * largest;
    // A body reaches about this far beyond its joints (its limbs' and its head's thickness).
    constexpr float kBodyReach = 0.15f;
    const bool inTheWay =
        out.sight.active() && out.sight.Near(boundsCentre, boundsRadius) &&
        out.sight.CrossesPerson(lo, hi, std::min(kBodyReach, size.reach * largest));
    // Stepped once per renderer, before the loop, so all its primitives share one fade.
    r.SetSightFade(out.sight.Fade(r.sightFade(), inTheWay));
    MaterialPropertyBlock block;
    for (size_t p = 0; p < model.primitives.size(); ++p) {
        SkinnedDraw& d = out.skinned.emplace_back();
        d.model = &model;
        d.primitive = static_cast<int>(p);
        d.firstJoint = first;
        d.color = model.primitives[p].color;
        const int slot = static_cast<int>(p);
        // The model's own colour is passed as the fallback; slots beyond the renderer's materials
        // keep it unchanged.
        if (slot < r.materialCount()) d.color = r.EffectiveColor(ids.color, slot, d.color);
        d.emission = model.primitives[p].emission;
        if (slot < r.materialCount()) d.emission = r.EffectiveColor(ids.emission, slot, d.emission);
        // Multiplied, so a primitive that is see-through by itself stays so in proportion: 0.5 at
        // a fade of 0.4 becomes 0.2.
        d.color.a *= r.sightFade();
        d.outline = outline;
        d.viewDepth = depth;
        d.centre = boundsCentre;
        d.radius = boundsRadius;
        d.extent = size.extent * largest;
    }
}

const SceneCollector::SkinSize& SceneCollector::SkinSizeOf(const Model& model) {
    // Index and generation together form the key, so a new model that reuses an index with another
    // generation gets its own entry.
    const uint64_t key = (static_cast<uint64_t>(model.id().index) << 32) | model.id().generation;
    auto [it, fresh] = skinSizes_.try_emplace(key);
    SkinSize& size = it->second;
    // The fresh flag is needed because a new entry's revision starts at 0, which may equal the
    // model's. The returned reference stays valid when the map grows, as unordered_map keeps its
    // elements in place.
    if (!fresh && size.revision == model.vertexRevision()) return size;
    if (fresh) {
        // Each joint's place in the bind pose, from its inverse bind matrix: p = -A^-1 t.
        const size_t joints = std::min(model.joints.size(), model.inverseBind.size());
        size.bind.resize(joints);
        for (size_t j = 0; j < joints; ++j) {
            const Mat4& m = model.inverseBind[j];
            float inverseTranspose[9];
            NormalMatrix(m, inverseTranspose);  // column-major (A^-1)^T: row r of A^-1 is column r
            const float t[3] = {m.at(0, 3), m.at(1, 3), m.at(2, 3)};
            float p[3];
            // For a bind matrix that only translates by (0, -1.5, 0), the inverse is the identity
            // and the joint lies at (0, 1.5, 0).
            for (int r = 0; r < 3; ++r)
                p[r] = -(inverseTranspose[r * 3] * t[0] + inverseTranspose[r * 3 + 1] * t[1] +
                         inverseTranspose[r * 3 + 2] * t[2]);
            size.bind[j] = {p[0], p[1], p[2]};
        }
        size.extent = ModelExtent(model);
    }
    // A posed vertex stays within its distance to each joint it follows of that joint's place;
    // measured again whenever a changing model has moved its vertices.
    float reach = 0;
    for (const ModelPrimitive& prim : model.primitives)
        for (const SkinVertex& v : prim.vertices)
            for (int k = 0; k < 4; ++k) {
                // Influences without weight do not move the vertex, and a joint index past the
                // bind list has no place to measure from.
                if (v.weights[k] <= 0 || v.joints[k] >= size.bind.size()) continue;
                const Vector3 d =
                    Vector3{v.position[0], v.position[1], v.position[2]} - size.bind[v.joints[k]];
                reach = std::max(reach, d.magnitude());
            }
    // A little slack is added: a measured reach of 0.2 becomes 0.21 + 0.02 = 0.23. A model without
    // weighted vertices still gets 0.02.
    size.reach = reach * 1.05f + 0.02f;
    size.revision = model.vertexRevision();
    return size;
}

bool SceneCollector::PlaceWorldCanvas(const Canvas& c, const SceneSnapshot& out,
                                      WorldPlacement& place) const {
    const Vector3 p = out.viewMatrix().TransformPoint(c.transform().position());
    // The view looks down +z in view space.
    const float depth = p.z;
    // Besides hiding canvases behind the camera, this keeps the divisions by depth below away from
    // zero.
    if (depth <= out.nearPlane) return false;
    const float tanHalf = std::tan(out.view.fieldOfView * 0.5f * Mathf::Deg2Rad);
    // With a 1080 pixel high screen, a 60 degree view and a depth of 10, this is 1080 / (2 * 0.577
    // * 10), about 93.5 pixels per metre.
    const float pixelsPerMetre = static_cast<float>(out.height) / (2.0f * tanHalf * depth);
    const float aspect = static_cast<float>(out.width) / static_cast<float>(out.height);
    place.active = true;
    place.centre = {(0.5f + 0.5f * p.x / (depth * tanHalf * aspect)) * out.width,
                    (0.5f + 0.5f * p.y / (depth * tanHalf)) * out.height};
    // Carrying on from 93.5 pixels per metre, a worldHeight of 2 at scale 1 over 1080 reference
    // units gives about 0.17 pixels per canvas unit.
    place.pixelsPerUnit =
        pixelsPerMetre * c.worldHeight * c.transform().lossyScale().y / c.referenceResolution.y;
    place.overlayScale = c.scaleFactor();
    place.overlayCentre = {out.width * 0.5f, out.height * 0.5f};
    return true;
}

void SceneCollector::VisitUi(GameObject& go, SceneSnapshot& out, const WorldPlacement& place) {
    if (!go.activeInHierarchy() || go.isBeingDestroyed()) return;
    // graphics_ is shared by the whole recursion. That works because the children are visited only
    // after the loop over it has ended.
    graphics_.clear();
    go.GetComponents<Graphic>(graphics_);
    for (Graphic* g : graphics_) {
        if (!g->enabled() || g->color().a <= 0.0f) continue;
        RectTransform* rt = g->rectTransform();
        if (!rt) continue;
        UiDraw d;
        d.graphic = g;
        d.rect = rt->ScreenRect();
        if (place.active) {
            // Laid out as over the screen, then moved to the object and scaled with distance.
            const float k = place.pixelsPerUnit / place.overlayScale;
            // ScreenRect already includes the canvas's overlay scale, so k divides it out. With an
            // overlay scale of 2 and 0.5 pixels per unit, k is 0.25, and a graphic 100 pixels
            // right of the screen centre lands 25 pixels right of place.centre.
            const Vector2 c = d.rect.center();
            const Vector2 at = place.centre + (c - place.overlayCentre) * k;
            d.rect = Rect(at.x - d.rect.width * k * 0.5f, at.y - d.rect.height * k * 0.5f,
                          d.rect.width * k, d.rect.height * k);
        }
        d.color = g->color();
        if (auto* text = dynamic_cast<const Text*>(g)) {
            if (text->text().empty()) continue;
            d.text = text;
            Canvas* canvas = rt->rootCanvas();
            // The font size is in canvas units, not pixels, so it takes pixelsPerUnit directly
            // instead of k.
            d.pixelSize = place.active ? static_cast<float>(text->fontSize()) * place.pixelsPerUnit
                                       : static_cast<float>(text->fontSize()) *
                                             (canvas ? canvas->scaleFactor() : 1);
        } else if (auto* image = dynamic_cast<const Image*>(g)) {
            d.fill = image->fillAmount();
            d.style = ClassifyImage(image->sprite(), d.fill);
            if (d.fill <= 0.0f) continue;
        }
        out.ui.push_back(d);
    }
    // Parents are added before their children and earlier siblings before later ones, which is the
    // drawing order. A graphic skipped above does not hide its children; an inactive object does.
    for (Transform* child : go.transform().children()) VisitUi(child->gameObject(), out, place);
}

}  // namespace engine::gfx
