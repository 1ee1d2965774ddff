#pragma once

// Where the ghost can walk unseen, for the built-in player: the level's floor on a grid of
// half-metre cells, a cell safe when no agent could catch the ghost standing there at any time
// of its beat. Sight is taken at its widest: from anywhere on the stretch between two of an
// agent's patrol points, facing either way along it a little off its line and, near its ends
// where it turns, any way at all. The ghost there is hidden when every line from the eyes to its
// top, its middle and its sides meets something solid that stays put, through the engine's own
// linecast, as the agents look; a cell near a beat is never safe, for the touch. Cells are
// worked out when a route first asks for them and kept for the level.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/math.h"
#include "engine/physics/shapes.h"

namespace engine {
class BoxCollider;
class Collider;
class PhysicsWorld;
}  // namespace engine
class AgentBehaviour;
class GhostBehaviour;

// How widely sight is counted. The exact player's is the agents' widest; a person's is what they
// make of the cones by eye: no sweep as the agent turns at a beat's end, no spare degrees and no
// margin round a cell in sight, so a short cut can be caught.
struct CoverCaution {
    float angleSpare = 10;  // degrees added to each side of a cone
    bool turns = true;      // near a beat's end the agent may face any way
    int margin = 1;         // cells round a safe one that must be unseen too
    float touchSpare = 3;   // metres a safe cell keeps from a beat (the touch: 2 m)
    static CoverCaution Person();
};

inline CoverCaution CoverCaution::Person() {
    return {0, false, 0, 2.5f};
}

class CoverMap {
public:
    static constexpr float kCell = 0.5f;

    using Caution = CoverCaution;

    // Starts over for a level: its floor (the widest box of `boxes`), what stands on it (the
    // other solid boxes), its agents and the ghost's body as it stands now, in ghost form.
    void Reset(engine::PhysicsWorld& physics, const GhostBehaviour& ghost,
               std::span<AgentBehaviour* const> agents, std::span<engine::BoxCollider* const> boxes,
               Caution caution);
    bool ready() const { return physics_ != nullptr; }

    // The shortest way from `from` to within `near` of `to` over open floor, as cell centres,
    // each metre of it in sight counted as many hidden ones: a hidden way where there is one,
    // else the way that gets back into hiding soonest; false when none leads there.
    bool Route(engine::Vector3 from, engine::Vector3 to, float near,
               std::vector<engine::Vector3>& out);
    bool Safe(engine::Vector3 p);

private:
    struct Eye {
        engine::Vector3 at;
        engine::Vector3 along;  // flat unit heading, looked along both ways; zero: any way
        float reach, cosHalf;
    };
    struct Beat {
        engine::Vector3 a, b;
    };
    // What is known of a cell, as bits.
    enum : uint8_t { kOpenKnown = 1, kOpen = 2, kSeenKnown = 4, kSeen = 8 };

    int Index(engine::Vector3 p) const;
    engine::Vector3 Centre(int index) const;
    bool Open(int index);
    bool Seen(int index);
    bool SafeCell(int index);
    bool NearBeat(engine::Vector3 p) const;
    bool InSight(engine::Vector3 from, engine::Vector3 to);

    engine::PhysicsWorld* physics_ = nullptr;
    Caution caution_;
    float x0_ = 0, z0_ = 0, y_ = 0;
    int nx_ = 0, nz_ = 0;
    engine::Vector3 coreA_, coreB_;  // the ghost's body core, from its feet
    float bodyRadius_ = 0;
    std::vector<engine::physics::WorldShape> solids_;
    std::vector<Eye> eyes_;
    std::vector<Beat> beats_;
    std::vector<uint8_t> cells_;
    std::vector<engine::Collider*> scratch_;
    // The search's own, kept between routes.
    std::vector<float> cost_;
    std::vector<int> from_;
    std::vector<std::pair<float, int>> open_;
};
