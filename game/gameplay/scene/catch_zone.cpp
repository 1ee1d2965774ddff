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
#include "game/gameplay/ghost/ghost_behaviour.h"
#include "game/gameplay/scene/agent_behaviour.h"

using engine::Vector3;

namespace {

// Most a chord of the marked edge may stray inside the true arc, in degrees of arc. A 7.5 m
// cone's chords of 5 degrees lie within 7 mm of its arc, under a pixel on a phone, and each
// chord is a thin triangle the software GL pays for whole.
constexpr float kCircleStep = 7.5f;
constexpr float kConeStep = 5.0f;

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

engine::Model& CatchZone::Mesh(float touch, float range, float angle) {
    static std::map<std::tuple<float, float, float>, std::unique_ptr<engine::Model>> shared;
    auto& slot = shared[{touch, range, angle}];
    if (slot) return *slot;
    slot = std::make_unique<engine::Model>();
    engine::Model& m = *slot;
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
    const std::vector<Vector3> edge = Outline(touch, range, angle);
    for (const Vector3& v : edge) vertex(v);
    const auto n = static_cast<uint16_t>(edge.size());
    for (uint16_t i = 0; i < n; ++i) {
        p.indices.push_back(0);
        p.indices.push_back(static_cast<uint16_t>(1 + i));
        p.indices.push_back(static_cast<uint16_t>(1 + (i + 1) % n));
    }
    return m;
}

void CatchZone::Start() {
    const AgentBehaviour& guard = agent.Require();
    const GhostBehaviour* ghost = world().FindFirstComponent<GhostBehaviour>();
    const float touch = ghost ? TouchRadius(guard, *ghost) : 0;
    engine::SkinnedMeshRenderer& renderer = marking.Require();
    renderer.model = &Mesh(touch, guard.sightRange, guard.sightAngle);
    renderer.BindBones();
    renderer.SetEnabled(true);
}
