#pragma once

// A guard that patrols between points on the walkable ground, pausing at each, and catches the
// ghost when it touches it in ghost form (a ghost riding a body walks past unharmed). A catch
// ends the level: the guard stops for good, turns to the ghost, shows its alarm signs and
// charges while the ghost's capture runs.
//
// An agent with sight (sightRange above 0) also catches the ghost in ghost form anywhere in the
// flat cone ahead of it: within sightRange horizontally and within half of sightAngle of its
// heading. Without sight only the touch counts.
//
// Level data must give at least two patrol points; fewer is refused when the data loads. An
// agent made in code with fewer simply stands still.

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

    void OnLoaded() override;
    void Awake() override;
    void Update() override;
    void Start() override;
    void OnTriggerEnter(engine::Collider& other) override;

    // Whether `point` lies in the cone ahead (always false without sight).
    bool Sees(engine::Vector3 point) const;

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

    void Catch(GhostBehaviour& ghost);
};
