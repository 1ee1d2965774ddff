#pragma once

// How far an agent's sight reaches along the floor, bearing by bearing: the distance beyond
// which a ghost standing anywhere further out, up to the edge of the cone, is hidden, by the
// agent's own rule (AgentBehaviour::SightPoints, every line from the eyes blocked). So a wall
// or a person casts a shadow from where it stands; a low wall or a pole thinner than the ghost
// casts none, and a far stretch hidden behind a pole shows as cut only beyond where the ghost
// is hidden all the way out. A stretch hidden only behind something lower than the eyes, with
// the floor seen again beyond it, stays marked as seen.
//
// The solid things near the agent are gathered once (Gather); a bearing then tests lines only
// against those whose footprint it crosses, and costs nothing more when it crosses none. The
// storage is kept.

#include <vector>

#include "engine/core/math.h"
#include "engine/core/transform.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/shapes.h"
#include "game/gameplay/scene/agent_behaviour.h"

class SightReach {
public:
    // Room for the colliders round a busy level's agent, so a wider view mid-level does not
    // grow the lists.
    SightReach() {
        candidates_.reserve(kRoom);
        shapes_.reserve(kRoom);
        footprints_.reserve(kRoom);
        onBearing_.reserve(kRoom);
    }
    // The solid colliders within `range` of the floor below `eyes` that could stand between
    // the eyes and the ghost's `body` with its feet at height `feetY`; those of the agent
    // (`self`) and of the ghost do not block, as in the agent's sight.
    void Gather(engine::PhysicsWorld& physics, engine::Vector3 eyes, float feetY, float range,
                const AgentBehaviour::SightBody& body, const engine::Transform& self,
                const engine::Transform& ghost);

    // How far the ghost is seen along the horizontal unit direction `dir` from below the eyes:
    // the range when nothing hides it out to there, never less than `least`.
    float Along(engine::Vector3 dir, float least) const;

    bool anyBlocker() const { return !shapes_.empty(); }

private:
    // Where on the floor a shape could stand in a line of sight, from above.
    struct Footprint {
        float minX, minZ, maxX, maxZ;
    };
    // Whether the bearing `dir` from below the eyes crosses the footprint within the range.
    bool Crosses(const Footprint& f, engine::Vector3 dir) const;
    // Whether the ghost with its feet at `feet` (at the gathered height) is hidden by the shapes
    // on the bearing looked along.
    bool Hidden(engine::Vector3 feet) const;
    // The first entry of the segment from the eyes into one of those shapes, as a share of its
    // length (below 0: none), or, with `first` false, any entry.
    float Entry(engine::Vector3 to, bool first) const;
    engine::Vector3 FeetAt(engine::Vector3 dir, float distance) const;

    static constexpr size_t kRoom = 64;
    std::vector<engine::Collider*> candidates_;
    std::vector<engine::physics::WorldShape> shapes_;
    std::vector<Footprint> footprints_;  // by shape
    mutable std::vector<const engine::physics::WorldShape*> onBearing_;
    engine::Vector3 eyes_;
    float feetY_ = 0, range_ = 0;
    AgentBehaviour::SightBody body_;
};
