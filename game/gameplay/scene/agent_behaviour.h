#pragma once

// A guard that patrols between points on the walkable ground, pausing at each, and catches the
// ghost when it touches it in ghost form (a ghost riding a body walks past unharmed). A catch
// ends the level: the guard stops for good, turns to the ghost, shows its alarm signs and
// charges while the ghost's capture runs.
//
// An agent with sight (sightRange above 0) also catches the ghost in ghost form anywhere in the
// flat cone ahead of it: within sightRange horizontally and within half of sightAngle of its
// heading, unless something solid hides it (walls, furniture, people): every line from the
// agent's eyes to the ghost's body is blocked, to its top, its middle and either side of its
// middle. Without sight only the touch counts.
//
// The touch catches a ghost that comes into the agent's trigger volume in ghost form, and one
// already inside that turns to ghost form there (out of a body, or the agent walked onto it
// while it rode one).
//
// Level data must give at least two patrol points; fewer is refused when the data loads. An
// agent made in code with fewer simply stands still.

#include <array>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/core/transform.h"
#include "engine/data/reflection.h"
#include "engine/navigation/nav_mesh_agent.h"
#include "engine/physics/collider.h"
#include "engine/ui/ui_elements.h"

class GhostBehaviour;

class AgentBehaviour : public engine::Behaviour {
public:
    enum class State { Idle = 0, Patrol = 1 };

    static void Reflect(engine::TypeBuilder<AgentBehaviour>& t);

    engine::Ref<engine::NavMeshAgent> navMeshAgent;
    std::vector<engine::Ref<engine::Transform>> movementTargets;
    engine::Ref<engine::Animator> agentAnimator;  // without it the walk blend is left alone
    engine::Ref<engine::Image> detectionImage;    // optional
    engine::Ref<engine::GameObject> exclamation;  // optional
    float sightRange = 0;                         // metres; 0: no sight
    float sightAngle = 90;                        // degrees, the whole width of the cone
    float eyeHeight = 1.6f;                       // metres above the agent's feet
    int targetIndex = -1;
    int oldIndex = -1;
    engine::Ref<engine::Transform> selectedTarget;
    bool shouldPatrol = true;
    State currentState = State::Idle;
    bool didCaugth = false;
    float walkBlend = 0;

    // Identifiers of the float "Blend" and the trigger "Charge".
    static int Blend();
    static int Charge();

    static constexpr int kMinPatrolPoints = 2;
    // The sides the agent looks at lie this share of the ghost's radius out from its middle.
    static constexpr float kSideInset = 0.9f;

    void OnLoaded() override;
    void Awake() override;
    void Update() override;
    void Start() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

    // Whether `point` lies in the cone ahead (always false without sight).
    bool Sees(engine::Vector3 point) const;
    // Whether the ghost is in the cone ahead and not hidden by anything solid.
    bool SeesGhost(const GhostBehaviour& ghost);

    // The ghost's body as the eyes look for it, from its feet (its position): its middle, its
    // top and its radius (all 0 without a body).
    struct SightBody {
        engine::Vector3 middle, top;
        float radius = 0;
    };
    static SightBody SightBodyOf(const GhostBehaviour& ghost);
    // What the eyes look for of that body standing at `feet`: its top, its middle and the
    // middle's two sides as seen from `eyes`. A line to any of them in the open gives it away,
    // so a pole thinner than the ghost never hides it.
    static std::array<engine::Vector3, 4> SightPoints(engine::Vector3 eyes, engine::Vector3 feet,
                                                      const SightBody& body);

    // The catch reaction.
    void Stop();
    void GetRandomTarget();
    // Whether the squared horizontal distance to selectedTarget is below `dist`.
    bool CheckForDistance(float dist) const;
    static engine::Vector3 LevelThePosition(const engine::Transform& target, float y);

    engine::Routine StayIdle(float delayMin, float delayMax);
    engine::Routine AnimationDelay();

private:
    engine::Ref<GhostBehaviour> ghost_;  // found at Start, for the sight test
    // The ghost's colliders inside the trigger volumes while it could not be caught.
    std::vector<engine::Ref<engine::Collider>> ghostInside_;
    std::vector<engine::Collider*> sightCandidates_;  // kept between frames

    void Catch(GhostBehaviour& ghost);
    // The ghost a remembered collider still inside belongs to, when it may now be caught.
    GhostBehaviour* GhostStillInside();
    bool TouchesNow(const engine::Collider& other) const;
    bool LineOfSight(engine::Vector3 from, engine::Vector3 to, const GhostBehaviour& ghost);
};
