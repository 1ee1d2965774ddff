#pragma once

// The built-in player. It plays through the same input path as a finger: it presses, drags and
// releases the pointer on the screen (pixels from the bottom-left corner), and it reads only
// what a player sees on the screen: where the ghost, the people, the door, the speaker, the
// agents and solid obstacles stand, which person wears the dark suit of the one to take, whom
// the ghost is carrying, and which buttons are shown.
//
// It heads for the person in the dark suit, keeping clear of agents, other people and the door
// while it has not taken that person, waits beside an agent's path until the way is clear,
// then walks the person to the speaker or through the door, and presses the button of the
// panel that follows. Where agents watch the floor with view cones, it crosses the watched
// floor inside bodies: it plans a chain of people, each within one ride of the last (going by
// the ride's ring), and hops from body to body up to the person to take. Where no chain leads
// there, it walks in ghost form by a way no cone can see: behind walls and whatever else solid
// stands still, as the agents' own lines of sight find it (CoverMap), from anywhere between an
// agent's patrol points (the beat a player sees it pace).

#include <cstdint>
#include <vector>

#include "app/cover_map.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {
class BoxCollider;
class Button;
class GameObject;
class MeshRenderer;
class SkinnedMeshRenderer;
class World;
}  // namespace engine
class AgentBehaviour;
class TouchControl;

class AutoPlayer {
public:
    // How the player plays. The exact player sees and acts at once; a human one reacts late,
    // steers with a wobble and looks less far ahead for agents.
    struct Style {
        double reactionDelay = 0;  // seconds between seeing and the finger moving
        float steerNoise = 0;      // degrees of heading error, wandering
        double lookAhead = 1.6;    // seconds of walking checked for agents
        uint32_t seed = 1;         // the wobble's random sequence
        CoverMap::Caution cover;   // how widely it counts the cones when it hides from them
        static Style Human(uint32_t seed) {
            return {0.5, 45.0f, 0.3, seed, CoverMap::Caution::Person()};
        }
    };

    explicit AutoPlayer(float frameTime) : AutoPlayer(frameTime, Style{}) {}
    AutoPlayer(float frameTime, Style style)
        : frameTime_(frameTime), style_(style), random_(style.seed * 2654435761u + 1) {}

    // Call before every frame: queues this frame's pointer input.
    void BeforeFrame(engine::World& world);

    // Fraction of a screen width the finger is dragged for each degree of heading error.
    static constexpr float kDragPerDegree = 1.0f / 60.0f;

private:
    struct Seen {
        engine::Vector3 position;
        engine::Vector3 velocity;
        engine::ObjectId id;
        float sight = 0;  // the reach of its view cone, 0 without one
    };
    struct Scene {
        engine::GameObject* ghost = nullptr;
        bool hasTarget = false;        // the person to take is in sight
        engine::Vector3 target;        // that person
        bool carryingTarget = false;   // the ghost carries that person
        bool carryingSomeone = false;  // the ghost carries anybody
        bool hasGoal = false;
        engine::Vector3 goal;  // the speaker or the door
        std::vector<Seen> agents;
        std::vector<engine::Vector3> people;      // everyone else on foot
        std::vector<engine::ObjectId> peopleIds;  // beside `people`
        engine::ObjectId carried;                 // whom the ghost carries
        float rideLeft = 1;                       // the carried body's ring, 1 full
        bool watched = false;                     // some agent has a view cone
        std::vector<engine::Vector3> obstacles;   // solid boxes and the door before its time
        bool hasButton = false;
        engine::Vector2 button;  // centre of a shown button, in pixels
        float fullTurn = 0;      // degrees a second with the finger a whole width aside, 0 unknown
    };

    // Who and what Look reads, in the scene's order: found by walking the scene again only
    // when the world's objects change, as walking every tile each frame is most of Look's cost.
    struct Cast {
        uint64_t version = 0;  // the world's structure when listed
        engine::GameObject* ghost = nullptr;
        std::vector<engine::GameObject*> people, agents, doors, speakers;
        // The renderers of each person's clothes: person i's end where suits[i] says.
        struct Suit {
            size_t meshesEnd = 0, skinsEnd = 0;
        };
        std::vector<Suit> suits;
        std::vector<engine::MeshRenderer*> meshes;
        std::vector<engine::SkinnedMeshRenderer*> skins;
        std::vector<engine::BoxCollider*> boxes;  // of untagged objects
        std::vector<AgentBehaviour*> watchers;    // the agents' behaviours
        std::vector<engine::Button*> buttons;
        TouchControl* touch = nullptr;
    };
    const Cast& ListCast(engine::World& world);

    Scene Look(engine::World& world);
    void Drive(engine::World& world, const Scene& scene);
    void Press(engine::World& world, engine::Vector2 at);
    void Release(engine::World& world);
    // Whether walking on for the next moments would bring the ghost near an agent.
    bool AgentAhead(const Scene& scene, engine::Vector3 forward) const;
    // On watched floor: the next person of the chain to the person to take (an index into
    // scene.people), or -1 to head for that person straight away.
    int NextStone(const Scene& scene, engine::Vector3 at);
    int PlanChain(const Scene& scene, engine::Vector3 at) const;
    // In ghost form on watched floor: the point a little way along the hidden way to the person
    // to take, into `to`; false when no hidden way leads there.
    bool CoverWaypoint(engine::World& world, const Scene& scene, engine::Vector3 at,
                       engine::Vector3& to);

    // A person's drag, as a fraction of the screen width, from the bearing error `error`. Near
    // the goal the finger steadies and aims from where ghost and goal will be once it acts,
    // along the arc that meets the goal, swinging out first when the goal lies well inside the
    // tightest turn (rather than circling it just out of reach).
    float HumanDrag(const Scene& scene, engine::Vector3 goal, float error, float width);
    struct Pose {
        engine::Vector3 at, forward;
    };
    // Where the ghost will be, and facing, when a finger move made now takes effect.
    Pose PoseWhenFingerActs(engine::Vector3 at, engine::Vector3 forward, float width,
                            float fullTurn) const;

    // The finger's drag to `x`, done once the reaction delay has passed.
    void DragAfterDelay(engine::World& world, float x);
    float Wobble();

    float frameTime_;
    Style style_;
    uint32_t random_;
    float wobble_ = 0;
    double wobbleUntil_ = -1;
    struct PendingDrag {
        double at;
        float x;
    };
    std::vector<PendingDrag> pending_;
    double clock_ = 0;
    bool down_ = false;
    bool clicking_ = false;  // a button was pressed; it is released on the next frame
    engine::Vector2 pressAt_;
    engine::Vector2 pointer_;
    double pressedAt_ = 0;
    engine::Vector3 lastGhostPos_;
    engine::Vector3 lastGoal_;
    bool hasLastGoal_ = false;
    double lastMovedAt_ = 0;
    double buttonSeenAt_ = -1;
    double waitingSince_ = -1;  // standing beside the person to take while it is possessed
    std::vector<Seen> lastAgents_;
    std::vector<engine::ObjectId> ridden_;  // bodies entered once cannot be entered again
    engine::ObjectId heading_;              // the next stone, kept for the whole ride
    Cast cast_;
    CoverMap cover_;
    engine::ObjectId coverFor_;           // the ghost the map was made for: one a level
    std::vector<engine::Vector3> route_;  // the hidden way being walked
    int replanIn_ = 0;                    // frames until the way is looked for again
};
