#include "game/gameplay/scene/catch_zone.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>

#include "engine/core/error.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "game/gameplay/ghost/ghost_behaviour.h"
#include "game/gameplay/scene/agent_behaviour.h"

using engine::Vector3;

namespace {

// Most a chord of the marked edge may stray inside the true arc, in degrees of arc. A 7.5 m
// cone's chords of 5 degrees lie within 7 mm of its arc, under a pixel on a phone, and each
// chord is a thin triangle the software GL pays for whole.
constexpr float kCircleStep = 7.5f;
constexpr float kConeStep = 5.0f;
// A seeing agent's cone is cut again once it has moved or turned this much, and every few
// frames anyway for the people and agents moving around it: at a walk that is every third
// frame, so a wall's shadow strays from the wall by under 8 cm.
constexpr float kMoveToCut = 0.08f;  // metres
constexpr float kTurnToCut = 1.5f;   // degrees
constexpr int kFramesToCut = 8;
constexpr float kReachChange = 1e-3f;  // metres; less leaves the mesh as it is
// Rays cut within this share of each other's length stop at one face (a wall seen at a slant
// changes by under 10 % a step out to 60 degrees), with no shadow edge between them.
constexpr float kSameCut = 0.05f;  // of the two lengths together

using Size = std::tuple<float, float, float>;

// Models of seeing agents whose markings are gone, by size, for the next of that size.
std::multimap<Size, std::unique_ptr<engine::Model>>& FreeModels() {
    static std::multimap<Size, std::unique_ptr<engine::Model>> free;
    return free;
}

// A round volume over its object: its vertical core (heights above the object) and radius.
struct Round {
    float low, high, radius;
};

void RoundsOf(const engine::GameObject& go, bool triggersOnly, std::vector<Round>& out) {
    const float base = go.transform().position().y;
    for (const auto& c : go.components()) {
        auto* collider = dynamic_cast<engine::Collider*>(c.get());
        if (!collider || !collider->enabled()) continue;
        if (triggersOnly && !collider->IsTriggerVolume()) continue;
        const engine::physics::WorldShape s = collider->ComputeWorldShape();
        if (s.kind == engine::physics::ShapeKind::Box) continue;
        out.push_back({std::min(s.a.y, s.b.y) - base, std::max(s.a.y, s.b.y) - base, s.radius});
    }
}

}  // namespace

void CatchZone::Reflect(engine::TypeBuilder<CatchZone>& t) {
    t.Field("agent", &CatchZone::agent).Field("marking", &CatchZone::marking);
}

void CatchZone::OnLoaded() {
    if (!agent) throw engine::DataError(Describe() + ": agent: required");
    if (!marking) throw engine::DataError(Describe() + ": marking: required");
    // The mesh is drawn in the renderer's frame: elsewhere it would not walk or turn with the
    // agent, and the floor would show the wrong place.
    if (!marking->transform().IsChildOf(agent->transform()))
        throw engine::DataError(Describe() + ": marking: " + marking->gameObject().Describe() +
                                " must be on the agent's object or below it");
}

float CatchZone::TouchRadius(const AgentBehaviour& agent, const GhostBehaviour& ghost) {
    std::vector<Round> own, theirs;
    RoundsOf(agent.gameObject(), true, own);
    RoundsOf(ghost.gameObject(), false, theirs);
    float best = 0;
    for (const Round& a : own)
        for (const Round& b : theirs) {
            const float gap = std::max(0.0f, std::max(a.low, b.low) - std::min(a.high, b.high));
            const float reach = a.radius + b.radius;
            if (gap < reach) best = std::max(best, std::sqrt(reach * reach - gap * gap));
        }
    return best;
}

std::vector<Vector3> CatchZone::Outline(float touch, float range, float angle) {
    std::vector<Vector3> out;
    auto at = [&](float degrees, float radius) {
        const float r = degrees * engine::Mathf::Deg2Rad;
        out.push_back({radius * std::sin(r), 0, radius * std::cos(r)});
    };
    const float half = std::clamp(angle * 0.5f, 0.0f, 180.0f);
    const bool cone = range > touch && half > 0;
    // Clockwise from above is a rising bearing (x right, z ahead): the cone first, then the
    // rest of the circle.
    const float wide = cone ? range : touch;
    const int coneSteps = std::max(1, static_cast<int>(std::ceil(2 * half / kConeStep)));
    for (int i = 0; i <= coneSteps; ++i) at(-half + 2 * half * i / coneSteps, wide);
    if (half >= 180) {
        out.pop_back();
        return out;
    }
    const float rest = 360 - 2 * half;
    const int restSteps = std::max(1, static_cast<int>(std::ceil(rest / kCircleStep)));
    for (int i = 0; i < restSteps; ++i) at(half + rest * i / restSteps, touch);
    return out;
}

int CatchZone::ConeRays(float touch, float range, float angle) {
    const float half = std::clamp(angle * 0.5f, 0.0f, 180.0f);
    if (range <= touch || half <= 0) return 0;
    const int steps = std::max(1, static_cast<int>(std::ceil(2 * half / kConeStep)));
    return half >= 180 ? steps : steps + 1;
}

namespace {

void BuildMesh(engine::Model& m, float touch, float range, float angle) {
    m.joints.push_back({"Zone", -1, {}});
    m.inverseBind.push_back(engine::gfx::Mat4{});
    engine::ModelPrimitive& p = m.primitives.emplace_back();
    p.material = "CatchZone";
    p.color = engine::Color{1, 0.2f, 0.1f, 0.35f};
    p.unlit = true;
    auto vertex = [&](Vector3 v) {
        engine::SkinVertex s{};
        s.position[0] = v.x;
        s.position[2] = v.z;
        s.normal[1] = 1;
        s.weights[0] = 1;
        p.vertices.push_back(s);
    };
    vertex({0, 0, 0});
    const std::vector<Vector3> edge = CatchZone::Outline(touch, range, angle);
    for (const Vector3& v : edge) vertex(v);
    const auto n = static_cast<uint16_t>(edge.size());
    for (uint16_t i = 0; i < n; ++i) {
        p.indices.push_back(0);
        p.indices.push_back(static_cast<uint16_t>(1 + i));
        p.indices.push_back(static_cast<uint16_t>(1 + (i + 1) % n));
    }
}

std::unique_ptr<engine::Model> TakeModel(const Size& size) {
    auto& free = FreeModels();
    if (auto it = free.find(size); it != free.end()) {
        std::unique_ptr<engine::Model> m = std::move(it->second);
        free.erase(it);
        return m;
    }
    auto m = std::make_unique<engine::Model>();
    m->changing = true;
    BuildMesh(*m, std::get<0>(size), std::get<1>(size), std::get<2>(size));
    return m;
}

}  // namespace

engine::Model& CatchZone::Mesh(float touch, float range, float angle) {
    static std::map<Size, std::unique_ptr<engine::Model>> shared;
    auto& slot = shared[{touch, range, angle}];
    if (!slot) {
        slot = std::make_unique<engine::Model>();
        BuildMesh(*slot, touch, range, angle);
    }
    return *slot;
}

CatchZone::~CatchZone() {
    if (own_) FreeModels().emplace(size_, std::move(own_));
}

void CatchZone::Start() {
    const AgentBehaviour& guard = agent.Require();
    ghost_ = world().FindFirstComponent<GhostBehaviour>();
    const float touch = ghost_ ? TouchRadius(guard, *ghost_) : 0;
    engine::SkinnedMeshRenderer& renderer = marking.Require();
    const int rays = ghost_ ? ConeRays(touch, guard.sightRange, guard.sightAngle) : 0;
    if (rays == 0) {
        renderer.model = &Mesh(touch, guard.sightRange, guard.sightAngle);
    } else {
        size_ = {touch, guard.sightRange, guard.sightAngle};
        own_ = TakeModel(size_);
        half_ = std::clamp(guard.sightAngle * 0.5f, 0.0f, 180.0f);
        reach_.assign(static_cast<size_t>(rays), -1);  // a model taken back has an old cut
        onRay_.resize(reach_.size());
        between_.resize(reach_.size());
        renderer.model = own_.get();
        Cut();
    }
    renderer.BindBones();
    renderer.SetEnabled(true);
}

void CatchZone::LateUpdate() {
    if (!own_) return;
    const engine::Transform& self = agent->transform();
    ++sinceCut_;
    const bool moved = (self.position() - cutAt_).sqrMagnitude() > kMoveToCut * kMoveToCut;
    static const float turnCosine = std::cos(kTurnToCut * engine::Mathf::Deg2Rad);
    const bool turned = Vector3::Dot(self.forward(), cutAhead_) < turnCosine;
    if (moved || turned || sinceCut_ >= kFramesToCut) Cut();
}

void CatchZone::Cut() {
    const AgentBehaviour& guard = agent.Require();
    const engine::Transform& self = guard.transform();
    cutAt_ = self.position();
    cutAhead_ = self.forward();
    sinceCut_ = 0;
    const GhostBehaviour* ghost = ghost_.get();
    if (!own_ || !ghost) return;
    const float touch = std::get<0>(size_);
    sight_.Gather(world().Service<engine::PhysicsWorld>(), cutAt_ + Vector3{0, guard.eyeHeight, 0},
                  ghost->transform().position().y, guard.sightRange,
                  AgentBehaviour::SightBodyOf(*ghost), self, ghost->transform());
    const engine::Transform& frame = marking->transform();
    auto along = [&](float radians) {
        Vector3 dir = frame.TransformDirection({std::sin(radians), 0, std::cos(radians)});
        dir.y = 0;
        return sight_.Along(dir.normalized(), touch);
    };
    // Each ray reaches as far as the floor is seen on it or half a step to either side, so the
    // triangles between rays leave no seen floor unmarked at a shadow's edge; they reach up to
    // a step and a half into the shadow instead. The half steps are looked along only at an
    // edge: between rays cut to different lengths, or a ray cut and one not.
    const float range = guard.sightRange;
    const size_t rays = reach_.size();
    for (size_t k = 0; k < rays; ++k)
        onRay_[k] = sight_.anyBlocker() ? along(RayRadians(static_cast<int>(k))) : range;
    for (size_t k = 0; k + 1 < rays; ++k) {
        const float a = onRay_[k], b = onRay_[k + 1];
        const bool edge = (a < range || b < range) && std::fabs(a - b) > kSameCut * (a + b);
        between_[k] = edge ? along(0.5f * (RayRadians(static_cast<int>(k)) +
                                           RayRadians(static_cast<int>(k + 1))))
                           : std::min(a, b);
    }
    bool changed = false;
    for (size_t k = 0; k < rays; ++k) {
        float reach = onRay_[k];
        if (k > 0) reach = std::max(reach, between_[k - 1]);
        if (k + 1 < rays) reach = std::max(reach, between_[k]);
        if (std::fabs(reach - reach_[k]) <= kReachChange) continue;
        WriteRay(static_cast<int>(k), reach);
        changed = true;
    }
    if (changed) own_->VerticesChanged();
}

float CatchZone::RayRadians(int ray) const {
    // As Outline places them.
    const int rays = static_cast<int>(reach_.size());
    const int steps = half_ >= 180 ? rays : rays - 1;
    return (-half_ + 2 * half_ * ray / steps) * engine::Mathf::Deg2Rad;
}

void CatchZone::WriteRay(int ray, float reach) {
    reach_[static_cast<size_t>(ray)] = reach;
    const float r = RayRadians(ray);
    engine::SkinVertex& v = own_->primitives[0].vertices[static_cast<size_t>(1 + ray)];
    v.position[0] = reach * std::sin(r);
    v.position[2] = reach * std::cos(r);
}
