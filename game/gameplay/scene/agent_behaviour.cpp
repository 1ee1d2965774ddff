/*
 * Runs a guard's patrol and its detection of the ghost. Update eases the walk blend, starts a
 * pause on arrival, whose end draws the next point, and tests for touch before sight.
 * OnTriggerEnter catches at once or remembers a collider in ghostInside_ for Update to test again.
 * Both ways of detecting end in Catch, and didCaugth then shuts off further detection.
 */
#include "game/gameplay/scene/agent_behaviour.h"

#include <cmath>
#include <string>

#include "engine/core/error.h"
#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/linecast.h"
#include "engine/physics/physics_world.h"
#include "game/events/event_manager.h"
#include "game/framework/controller_hub.h"
#include "game/gameplay/ghost/ghost_behaviour.h"

using engine::Vector3;

void AgentBehaviour::Reflect(engine::TypeBuilder<AgentBehaviour>& t) {
    t.Field("navMeshAgent", &AgentBehaviour::navMeshAgent)
        .Field("movementTargets", &AgentBehaviour::movementTargets)
        .Field("agentAnimator", &AgentBehaviour::agentAnimator)
        .Field("detectionImage", &AgentBehaviour::detectionImage)
        .Field("exclamation", &AgentBehaviour::exclamation)
        .Field("sightRange", &AgentBehaviour::sightRange)
        .AtLeast(0)
        .Field("sightAngle", &AgentBehaviour::sightAngle)
        .Range(0, 360)
        .Field("eyeHeight", &AgentBehaviour::eyeHeight)
        .AtLeast(0)
        .Operation("Stop", &AgentBehaviour::Stop);
}

int AgentBehaviour::Blend() {
    static const int id = engine::Animator::StringToHash("Blend");
    return id;
}

int AgentBehaviour::Charge() {
    static const int id = engine::Animator::StringToHash("Charge");
    return id;
}

void AgentBehaviour::OnLoaded() {
    // With one point the draw of a different next point could never end.
    if (movementTargets.size() < kMinPatrolPoints)
        throw engine::DataError(Describe() + ": movementTargets: needs at least " +
                                std::to_string(kMinPatrolPoints) + " patrol points, got " +
                                std::to_string(movementTargets.size()));
    // GetRandomTarget requires the point it draws, so an empty entry would otherwise fail only
    // once it is picked.
    for (size_t i = 0; i < movementTargets.size(); ++i)
        if (!movementTargets[i])
            throw engine::DataError(Describe() + ": movementTargets[" + std::to_string(i) +
                                    "]: empty patrol point");
    if (!navMeshAgent) throw engine::DataError(Describe() + ": navMeshAgent: required");
}

// Draws the first target, so navMeshAgent must be set before this runs. A targetIndex given
// beforehand is left out of that draw; the default -1 leaves out none.
void AgentBehaviour::Awake() {
    ghostInside_.reserve(4);
    oldIndex = targetIndex;
    GetRandomTarget();
}

void AgentBehaviour::Start() {
    ghost_ = world().FindFirstComponent<GhostBehaviour>();
}

// Redraws until the index differs from the last, so with three points and oldIndex 1 the result is
// 0 or 2. Patrol is set after selectedTarget, which Update measures against in that state.
void AgentBehaviour::GetRandomTarget() {
    const int count = static_cast<int>(movementTargets.size());
    if (count < kMinPatrolPoints) return;  // nowhere to go: stands still
    int index;
    do {
        index = engine::Random::Range(0, count);
    } while (index == oldIndex);
    targetIndex = index;
    oldIndex = index;
    selectedTarget = movementTargets[index].get();
    engine::Transform& point = movementTargets[index].Require();
    navMeshAgent->SetDestination(LevelThePosition(point, transform().position().y));
    currentState = State::Patrol;
}

Vector3 AgentBehaviour::LevelThePosition(const engine::Transform& target, float y) {
    const Vector3 p = target.position();
    return {p.x, y, p.z};
}

// Comparing squares saves a root, so a reach of 2 metres has to be passed as 4.
bool AgentBehaviour::CheckForDistance(float dist) const {
    const Vector3 here = transform().position();
    const Vector3 there = selectedTarget.Require().position();
    const float dx = there.x - here.x;
    const float dz = there.z - here.z;
    return dx * dx + dz * dz < dist;
}

void AgentBehaviour::Update() {
    if (agentAnimator) {
        // A fixed step per frame; kept inside [0, 1] so rounding never adds an eleventh step.
        constexpr float kStep = 0.1f;
        // Ten additions of 0.1f need not land exactly on 1, so a value this close to either end is
        // snapped to it.
        constexpr float kSlack = 1e-4f;
        if (currentState == State::Patrol && walkBlend < 1) {
            walkBlend += kStep;
            if (walkBlend > 1 - kSlack) walkBlend = 1;
            agentAnimator->SetFloat(Blend(), walkBlend);
        } else if (currentState == State::Idle && walkBlend > 0) {
            walkBlend -= kStep;
            if (walkBlend < kSlack) walkBlend = 0;
            agentAnimator->SetFloat(Blend(), walkBlend);
        }
    }
    if (shouldPatrol && currentState == State::Patrol && CheckForDistance(1))
        StartCoroutine(StayIdle(0.8f, 1.6f));
    if (!didCaugth)
        if (GhostBehaviour* ghost = GhostStillInside()) Catch(*ghost);
    if (sightRange > 0 && !didCaugth)
        if (GhostBehaviour* ghost = ghost_.get(); ghost && ghost->Catchable() && SeesGhost(*ghost))
            Catch(*ghost);
}

// Drops remembered colliders that are gone, switched off or no longer overlapping, and returns the
// first ghost now catchable. One still riding a body stays listed for the next frame.
GhostBehaviour* AgentBehaviour::GhostStillInside() {
    for (size_t i = 0; i < ghostInside_.size();) {
        engine::Collider* other = ghostInside_[i].get();
        // A collider switched off ends its contact without an exit.
        if (!other || !other->isActiveAndEnabled() || !TouchesNow(*other)) {
            // The next entry slides into slot i, so advancing here would skip it.
            ghostInside_.erase(ghostInside_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        GhostBehaviour* ghost = other->gameObject().GetComponent<GhostBehaviour>();
        if (ghost && ghost->Catchable()) return ghost;
        ++i;
    }
    return nullptr;
}

// Only trigger volumes on the agent's own object count, not those on its children.
bool AgentBehaviour::TouchesNow(const engine::Collider& other) const {
    const engine::physics::WorldShape theirs = other.ComputeWorldShape();
    for (const auto& c : gameObject().components()) {
        const auto* own = dynamic_cast<const engine::Collider*>(c.get());
        if (own && own->isActiveAndEnabled() && own->IsTriggerVolume() &&
            engine::physics::Overlap(own->ComputeWorldShape(), theirs))
            return true;
    }
    return false;
}

// The cheap cone test on the ghost's position comes first; lines are cast only within it, and the
// first clear one decides.
bool AgentBehaviour::SeesGhost(const GhostBehaviour& ghost) {
    const Vector3 feet = ghost.transform().position();
    if (!Sees(feet)) return false;
    const Vector3 eyes = transform().position() + Vector3{0, eyeHeight, 0};
    for (const Vector3& p : SightPoints(eyes, feet, SightBodyOf(ghost)))
        if (LineOfSight(eyes, p, ghost)) return true;
    return false;
}

// The top is the higher end of the collider's core, which for a capsule lies one radius below its
// crown.
AgentBehaviour::SightBody AgentBehaviour::SightBodyOf(const GhostBehaviour& ghost) {
    const engine::CharacterController* body = ghost.characterController.get();
    if (!body) return {};
    const engine::physics::WorldShape s = body->ComputeWorldShape();
    const Vector3 feet = ghost.transform().position();
    return {(s.a + s.b) * 0.5f - feet, (s.a.y > s.b.y ? s.a : s.b) - feet, s.radius};
}

std::array<Vector3, 4> AgentBehaviour::SightPoints(Vector3 eyes, Vector3 feet,
                                                   const SightBody& body) {
    const Vector3 middle = feet + body.middle;
    // A horizontal vector at right angles to the view. With eyes at the origin, the middle 4 m
    // ahead on z and radius 0.5, it is (4, 0, 0) and side becomes (0.45, 0, 0). Seen from straight
    // above it has no length, and both sides fall on the middle.
    const Vector3 across{middle.z - eyes.z, 0, eyes.x - middle.x};
    const float length = across.magnitude();
    Vector3 side;
    if (length > 1e-4f) side = across * (kSideInset * body.radius / length);
    return {feet + body.top, middle, middle + side, middle - side};
}

// Both figures' own colliders are left out, since the line ends inside the ghost's body and would
// otherwise count as blocked.
bool AgentBehaviour::LineOfSight(Vector3 from, Vector3 to, const GhostBehaviour& ghost) {
    const engine::Transform& self = transform();
    const engine::Transform& them = ghost.transform();
    auto ownOrTheirs = [&](const engine::Collider& c) {
        const engine::Transform& t = c.transform();
        return t.IsChildOf(self) || t.IsChildOf(them);
    };
    return !engine::Linecast(world().Service<engine::PhysicsWorld>(), from, to, ~0u,
                             sightCandidates_, ownOrTheirs);
}

bool AgentBehaviour::Sees(Vector3 point) const {
    if (sightRange <= 0) return false;
    const engine::Transform& self = transform();
    const Vector3 here = self.position();
    const float dx = point.x - here.x;
    const float dz = point.z - here.z;
    const float distance = std::sqrt(dx * dx + dz * dz);
    if (distance >= sightRange) return false;
    // No direction can be taken at zero distance, and the division below needs one.
    if (distance < 1e-4f) return true;
    const Vector3 ahead = self.forward();
    const float aheadLength = std::sqrt(ahead.x * ahead.x + ahead.z * ahead.z);
    if (aheadLength < 1e-4f) return false;
    // A larger cosine means a smaller angle off the heading. At sightAngle 90 the limit is about
    // 0.71: a point 3 m ahead and 2 m aside gives 0.83 and is seen, one 2 m ahead and 3 m aside
    // gives 0.55 and is not.
    const float cosine = (dx * ahead.x + dz * ahead.z) / (distance * aheadLength);
    return cosine > std::cos(sightAngle * 0.5f * engine::Mathf::Deg2Rad);
}

// Stop must end this wait, or GetRandomTarget would send the stopped guard back on patrol.
engine::Routine AgentBehaviour::StayIdle(float delayMin, float delayMax) {
    currentState = State::Idle;
    co_await engine::WaitForSeconds{engine::Random::Range(delayMin, delayMax)};
    GetRandomTarget();
}

void AgentBehaviour::OnTriggerEnter(engine::Collider& other) {
    engine::GameObject& go = other.gameObject();
    if (!go.CompareTag("Ghost")) return;
    GhostBehaviour* ghost = go.GetComponent<GhostBehaviour>();
    if (!ghost || didCaugth || ghost->LevelOver()) return;
    if (ghost->InGhostForm()) {
        Catch(*ghost);
        return;
    }
    // Riding a body it passes; should it turn to ghost form while still inside, it is caught.
    for (const auto& known : ghostInside_)
        if (known.get() == &other) return;
    ghostInside_.emplace_back(&other);
}

// Entries whose collider is gone go too, as no exit can match them.
void AgentBehaviour::OnTriggerExit(engine::Collider& other) {
    std::erase_if(ghostInside_, [&](const engine::Ref<engine::Collider>& known) {
        return known.get() == &other || !known.get();
    });
}

void AgentBehaviour::Catch(GhostBehaviour& ghost) {
    // A second agent, or one coming after the door or the speaker, has nothing left to catch.
    if (!ghost.Catchable()) return;
    ghost.GetCaughtBy(transform());
    Stop();
    didCaugth = true;
    ControllerHub::Get<EventManager>().GhostBusted();
}

// Reflect also offers this as an operation; called that way it halts the guard without raising
// GhostBusted.
void AgentBehaviour::Stop() {
    didCaugth = true;
    StopAllCoroutines();
    shouldPatrol = false;
    currentState = State::Idle;
    // Has to follow StopAllCoroutines, which would otherwise end this delay too.
    StartCoroutine(AnimationDelay());
    engine::Transform& self = transform();
    navMeshAgent->SetDestination(self.position());
    // The ghost's position is levelled to the agent's height so that the agent turns without
    // tilting.
    if (GhostBehaviour* ghost = world().FindFirstComponent<GhostBehaviour>())
        self.LookAt(LevelThePosition(ghost->transform(), self.position().y));
    if (exclamation) exclamation->SetActive(true);
    if (detectionImage) detectionImage->SetColor(engine::Color{1, 0, 0, 1});
}

engine::Routine AgentBehaviour::AnimationDelay() {
    co_await engine::WaitForSeconds{engine::Random::Range(0.5f, 1.5f)};
    agentAnimator->SetTrigger(Charge());
}
