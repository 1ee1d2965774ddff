/*
 * Steers the ghost and carries a level from the touch of a person to its outcome. A contact fills
 * the candidate slot and starts Posses, which commits through ChangeTarget half-way;
 * VesselTransition then glides the ghost over, makes the body its child and gives the steering
 * back. The routines and trigger callbacks share the slot, committedOne, movementSource and
 * possesedOne, so a change to one of them affects whatever is still running. Start must run first:
 * it finds the force field and makes the ghost its own first vessel. Door, speaker and catch
 * settle the level through doorReached or didFail, which LevelOver reads.
 */
#include "game/gameplay/ghost/ghost_behaviour.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/core/error.h"
#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/tweening/transform_tweens.h"
#include "game/events/event_manager.h"
#include "game/framework/config_controller.h"
#include "game/framework/controller_hub.h"
#include "game/gameplay/ghost/cam_target.h"
#include "game/gameplay/ghost/fail_shot.h"
#include "game/gameplay/ghost/level_root.h"
#include "game/gameplay/ghost/possesable_behaviour.h"
#include "game/haptics/haptic_manager.h"

namespace {

constexpr const char* kPossesableTag = PossesableBehaviour::kTag;
constexpr const char* kDoorTag = "Door";
constexpr const char* kPresidentTag = "President";
constexpr const char* kForceFieldTag = "ForceField";

// A possession always takes this long; the configured possesTime is the vessel timer's length.
constexpr float kPossessionLength = 2.0f;
// Seconds the ghost stands still between taking the body as its child and getting its steering
// back.
constexpr float kPossessionHold = 0.8666666f;
// Counted from the start of the glide, not from the contact. With the 2 second possession the
// glide starts about 1 second in, so ScaleDown plays about 1.5 seconds after the touch.
constexpr float kScaleDownDelay = 0.5f;
constexpr float kDoorDelay = 1.5f;
constexpr float kWalkOutDistance = 20.0f;
constexpr float kSlowestWalkOut = 0.5f;  // m/s, for a configured speed of nothing or backwards
constexpr int kLightPulses = 10;

// Adds to the priority the camera already has, so repeated raises add up; nothing here lowers it
// again.
void RaisePriority(engine::VirtualCamera& camera, int by) {
    camera.SetPriority(camera.priority() + by);
}

}  // namespace

void GhostBehaviour::Reflect(engine::TypeBuilder<GhostBehaviour>& t) {
    // The four cameras and forceField are not level data: SetCameras and Start fill them.
    t.Field("characterController", &GhostBehaviour::characterController)
        .Field("camTarget", &GhostBehaviour::camTarget)
        .Field("bodyguard", &GhostBehaviour::bodyguard)
        .Field("doorTransform", &GhostBehaviour::doorTransform)
        .Field("bodyguardAnimator", &GhostBehaviour::bodyguardAnimator)
        .Field("ghostTweener", &GhostBehaviour::ghostTweener)
        .Field("particleSystem", &GhostBehaviour::particleSystem)
        .Field("ghostLayer", &GhostBehaviour::ghostLayer)
        .Layer()
        .Field("_target", &GhostBehaviour::_target)
        .Field("onDoorPassed", &GhostBehaviour::onDoorPassed)
        .Field("onDoorRefused", &GhostBehaviour::onDoorRefused)
        .Operation("GetCaught", &GhostBehaviour::GetCaught)
        .Operation("GetHitByBouncer", &GhostBehaviour::GetHitByBouncer)
        .Operation("LosePossesed", &GhostBehaviour::LosePossesed);
}

void GhostBehaviour::OnLoaded() {
    // Hiding the effect deactivates its object; on the ghost's own object that would hide the
    // ghost itself.
    if (particleSystem && &particleSystem->gameObject() == &gameObject())
        throw engine::DataError(
            "particleSystem: the effect must sit on its own object below the ghost, not on the "
            "ghost's object");
}

void GhostBehaviour::Start() {
    y = transform().position().y;
    speed = ControllerHub::Get<ConfigController>().playerMovementSpeed;
    engine::GameObject* field = world().FindWithTag(kForceFieldTag);
    // Object and component are both checked here, so `field` and `pull` can be used below without
    // a test. A throw leaves canMove false, and the ghost cannot be steered.
    if (const std::string problem = ForceFieldProblem(field); !problem.empty())
        throw engine::NotFoundError(problem);
    forceField = field;
    auto* pull = field->GetComponent<engine::ParticleSystemForceField>();
    particleSystem->externalForces().AddInfluence(pull);
    // The ghost is its own vessel until it enters somebody. This is what makes InGhostForm true at
    // the start of a level.
    SetVessel(&transform(), nullptr);
    canMove = true;
}

const char* GhostBehaviour::ForceFieldTag() {
    return kForceFieldTag;
}

std::string GhostBehaviour::ForceFieldProblem(const engine::GameObject* field) const {
    if (!field) return Describe() + ": the scene has no object tagged \"" + kForceFieldTag + "\"";
    if (!field->GetComponent<engine::ParticleSystemForceField>())
        return Describe() + ": " + field->Describe() + " carries no ParticleSystemForceField";
    return "";
}

void GhostBehaviour::Rotate(float angle) {
    if (!canMove) return;
    transform().Rotate(engine::Vector3::up(), angle, engine::Space::Self);
}

void GhostBehaviour::MoveWithTouch() {
    if (!canMove) return;
    const float dt = world().time().deltaTime;
    // At a speed of 4 and a frame of 0.02 seconds the step is 0.08 metres, so the pace does not
    // depend on the frame rate.
    characterController->Move(transform().forward() * (dt * speed));
    lastWalkFrame_ = world().time().frameCount;
    engine::Vector3 p = transform().position();
    // The controller may lift or drop the ghost on uneven ground; it is put back to the height
    // taken in Start.
    transform().SetPosition({p.x, y, p.z});
    Blend(1);
}

void GhostBehaviour::Blend(float value) {
    // In ghost form there is no body to animate and the call does nothing.
    if (PossesableBehaviour* body = possesedOne.get()) body->WalkBlend(value);
}

bool GhostBehaviour::HasCandidate() const {
    return static_cast<bool>(vesselCandidate);
}

bool GhostBehaviour::InGhostForm() const {
    // Start and LosePossesed point movementSource at the ghost, VesselTransition at a body. In a
    // glide that began in ghost form it still names the ghost, so Catchable can hold until the
    // body is taken.
    return attached() && movementSource.get() == &transform();
}

void GhostBehaviour::SetCameras(engine::VirtualCamera* ghostVCam_,
                                engine::VirtualCamera* successVCam_,
                                engine::VirtualCamera* failVCam_,
                                engine::VirtualCamera* openingVCam_) {
    // GetCaught and GetRejected can do without a failVCam, but CamTransition uses successVCam
    // untested, so it must be set before the correct person reaches the door.
    ghostVCam = ghostVCam_;
    successVCam = successVCam_;
    failVCam = failVCam_;
    openingVCam = openingVCam_;
}

void GhostBehaviour::SetVessel(engine::Transform* newVessel, PossesableBehaviour* possesable) {
    // The entry made here is what makes WasEntered turn this body away later, even after the ghost
    // has lost it. A null `possesable` means the ghost itself.
    possessedOnes.emplace_back(newVessel);
    movementSource = newVessel;
    possesedOne = possesable;
}

void GhostBehaviour::SetForceField(bool open, engine::Vector3 fieldPosition) {
    if (open) {
        engine::Transform& field = forceField->transform();
        // Only x and z follow the person; the field keeps its own height. It is moved before the
        // effect is shown, so the particles are not first drawn to the old place.
        field.SetPosition({fieldPosition.x, field.position().y, fieldPosition.z});
        particleSystem->gameObject().SetActive(true);
    } else {
        particleSystem->gameObject().SetActive(false);
    }
}

engine::Vector3 GhostBehaviour::LevelThePosition(engine::Vector3 targetPosition, float y) {
    // With the looker's own height, a LookAt turns it about the vertical only: a target at (3, 5,
    // 4) and a height of 1 give (3, 1, 4).
    return {targetPosition.x, y, targetPosition.z};
}

bool GhostBehaviour::WasEntered(const engine::Transform& body) const {
    for (const auto& entered : possessedOnes)
        if (entered.get() == &body) return true;
    return false;
}

void GhostBehaviour::PlayGhostTween(const char* name) {
    static const std::vector<std::string> kScaleUp{"ScaleUp"};
    static const std::vector<std::string> kScaleDown{"ScaleDown"};
    const std::string_view n(name);
    // Any name but ScaleUp plays ScaleDown, so a third tween needs its own case here.
    ghostTweener->PlayNamed(n == "ScaleUp" ? kScaleUp : kScaleDown);
}

void GhostBehaviour::OnTriggerEnter(engine::Collider& other) {
    engine::GameObject& go = other.gameObject();
    if (go.CompareTag(kPossesableTag)) {
        // A settled level takes no new body: a hop would give the ghost back its steering.
        if (LevelOver()) return;
        // Once the ghost rides the correct person it hops no more. The call also halts the
        // ridden person's timer while the newcomer is being possessed.
        if (PossesableBehaviour* body = possesedOne.get(); body && body->GetIfCorrect()) return;
        // VesselTransition empties the slot when it ends, so a newcomer let in now would be
        // dropped half possessed.
        if (committedOne) return;
        engine::Transform& person = go.transform();
        if (WasEntered(person)) return;
        auto* possesable = go.GetComponent<PossesableBehaviour>();
        if (!possesable)
            throw engine::NotFoundError(Describe() + ": " + go.Describe() + " is tagged \"" +
                                        kPossesableTag + "\" but carries no PossesableBehaviour");
        // Both halves of the slot must be filled before Posses starts: it tests vesselCandidate
        // and then uses _possesableCandidate untested. A routine still running from an earlier
        // person reads the same slot and goes on with the newcomer at its own elapsed time.
        vesselCandidate = &person;
        SetForceField(true, person.position());
        _possesableCandidate = possesable;
        // A pending possession is not tested: a newcomer takes over the slot.
        StartCoroutine(Posses(kPossessionLength));
    } else if (go.CompareTag(kDoorTag)) {
        // The ghost alone cannot use the door. After a catch possesedOne is empty too, so a lost
        // level is not settled a second time here.
        if (doorReached || !possesedOne) return;
        // Asking also halts the ridden person's timer at the moment the door decides.
        if (possesedOne->GetIfCorrect())
            TryToEnter(true, &doorTransform.Require());
        else
            TryToEnter(false, nullptr);
    } else if (go.CompareTag(kPresidentTag)) {
        if (!doorReached && possesedOne && possesedOne->GetIfCorrect()) {
            // HitToPresident does not set this itself. It marks the level as settled for LevelOver
            // and keeps a second contact from punching again.
            doorReached = true;
            HitToPresident();
        }
    }
}

void GhostBehaviour::OnTriggerExit(engine::Collider& other) {
    engine::GameObject& go = other.gameObject();
    if (!go.CompareTag(kPossesableTag) || committedOne) return;
    engine::Transform& person = go.transform();
    // Only the person in the slot can cancel a possession; somebody else walking out of reach
    // changes nothing.
    if (WasEntered(person) || vesselCandidate.get() != &person) return;
    // The blend is put back while the slot still names the person, because Posses can no longer
    // reach them once it is empty. Posses ends on its next pass, unless a newcomer has filled the
    // slot by then.
    if (PossesableBehaviour* candidate = _possesableCandidate.get())
        candidate->SetPossesionBlend(0);
    vesselCandidate = nullptr;
    _possesableCandidate = nullptr;
    SetForceField(false, engine::Vector3::zero());
    // GetIfCorrect halted the ridden person's timer when the newcomer was touched; with nobody
    // being possessed it runs on.
    if (PossesableBehaviour* body = possesedOne.get()) body->isUnderControl = true;
}

// Counts up `possesTime` seconds of contact, one pass a frame, and blends the person in on the
// way. An emptied slot ends the count early. With 2 seconds, ChangeTarget is called in the first
// frame at or past 1 second and is handed what remains: 0.99 if the count stands at 1.01, so that
// glide and count end together.
engine::Routine GhostBehaviour::Posses(float possesTime) {
    float possesAmount = 0;
    bool didPosses = false;
    std::array<bool, kLightPulses> haptics{};
    int hapticIndex = 1;
    engine::WaitForEndOfFrame endOfFrame;
    const uint64_t startFrame = world().time().frameCount;

    for (;;) {
        if (!vesselCandidate || possesAmount >= possesTime) break;
        if (hapticIndex <= kLightPulses &&
            possesAmount < possesTime / kLightPulses * static_cast<float>(hapticIndex) &&
            !haptics[hapticIndex - 1]) {
            haptics[hapticIndex - 1] = true;
            HapticManager::Instance().PlayHaptic(HapticKind::LightImpact);
            ++hapticIndex;
        }
        possesAmount += world().time().deltaTime;
        if (!didPosses && possesAmount >= possesTime * 0.5f) {
            didPosses = true;
            // A second routine on a person already committed to leaves the glide as it is.
            if (!committedOne) ChangeTarget(vesselCandidate.get(), possesTime - possesAmount);
        }
        // Leaving before the blend is set keeps the value below 1: at 1.9 of 2 seconds it is 0.95.
        if (possesAmount >= possesTime) break;
        _possesableCandidate->SetPossesionBlend(possesAmount / possesTime);
        // The first pass ran inside the contact's frame; every later one runs at the end of a
        // later frame, so the end of the contact's own frame is let pass.
        do {
            co_await endOfFrame;
        } while (world().time().frameCount == startFrame);
    }

    if (vesselCandidate && possesAmount >= possesTime)
        _possesableCandidate->SetPossesionBlend(1 / possesTime);
    else if (PossesableBehaviour* candidate = _possesableCandidate.get())
        candidate->SetPossesionBlend(0);
}

void GhostBehaviour::ChangeTarget(engine::Transform* newVessel, float transitionTime) {
    if (!newVessel) throw engine::EmptyReferenceError(Describe() + ": no body to possess");
    // Still the body ridden so far, since VesselTransition replaces it only when the glide ends.
    // In ghost form it is the ghost itself, and there is nobody to drop.
    engine::Transform* old = movementSource.get();
    if (old && old != &transform()) {
        // Hopping out of a body: it falls now, at the half-way point.
        ghost_detail::MoveUnderLevelRoot(*old);
        if (auto* oldBody = old->gameObject().GetComponent<PossesableBehaviour>())
            oldBody->RagdollFall();
    }
    PlayGhostTween("ScaleUp");
    // The person is about to be carried as the ghost's child, so their colliders go off. This
    // class does not turn them on again, not even when the body is lost.
    newVessel->gameObject().ForEachComponent<engine::Collider>(
        [](engine::Collider& c) { c.SetEnabled(false); });
    committedOne = newVessel->gameObject().GetComponent<PossesableBehaviour>();
    // MoveWithTouch and Rotate now return at once, so the touch control does not work against the
    // tweens that move the ghost.
    canMove = false;
    const engine::Vector3 at = newVessel->position();
    // The ghost keeps its own height, so a body with a higher or lower origin does not take it off
    // the level it walks on.
    const engine::Vector3 targetPosition{at.x, transform().position().y, at.z};
    const engine::Vector3 targetRotation = newVessel->eulerAngles();
    StartCoroutine(VesselTransition(transitionTime, newVessel, targetPosition, targetRotation));
}

// Takes the body as a handle, because the object may be destroyed while the routine waits; for the
// same reason the person is looked up again after each wait. A 2 second possession leaves about 1
// second for the glide, and the hold adds 0.87, so the hand-over comes about 2.87 seconds after
// the touch.
engine::Routine GhostBehaviour::VesselTransition(float transitionTime,
                                                 engine::Handle<engine::Transform> newVessel,
                                                 engine::Vector3 targetPosition,
                                                 engine::Vector3 targetRotation) {
    StartCoroutine(TweenDelay(kScaleDownDelay));
    engine::Transform& ghost = transform();
    engine::tween::Move(ghost, targetPosition, transitionTime, false);
    engine::tween::Rotate(ghost, targetRotation, transitionTime, engine::tween::RotationMode::Fast);
    co_await engine::WaitForSeconds{transitionTime};

    engine::Transform* body = newVessel.get();
    PossesableBehaviour* person = committedOne.get();
    if (!body || !person)
        throw engine::EmptyReferenceError(Describe() +
                                          ": the body being possessed was destroyed mid-glide");
    person->TurnIdle();
    // From here movementSource is the body, so InGhostForm and Catchable are false, although
    // steering stays off until the hold is over.
    SetVessel(body, person);
    // Parented only now that the ghost has reached the body's place and heading; any earlier, the
    // glide would drag the body along.
    body->SetParent(&ghost, true);
    co_await engine::WaitForSeconds{kPossessionHold};

    person = committedOne.get();
    if (!person)
        throw engine::EmptyReferenceError(Describe() +
                                          ": the body being possessed was destroyed mid-hold");
    person->SetPossession(this);
    SetForceField(false, engine::Vector3::zero());
    // Refused at the door during the hop: the new body is ridden, but the level is over.
    canMove = !LevelOver();
    // The person's Update waits while HasCandidate is true, so the timer set by SetPossession
    // starts to run only once this slot is empty.
    vesselCandidate = nullptr;
    _possesableCandidate = person;
    committedOne = nullptr;
    // Undone by LosePossesed, which puts the ghost back on ghostLayer.
    gameObject().SetLayer(0);
}

engine::Routine GhostBehaviour::TweenDelay(float delay) {
    co_await engine::WaitForSeconds{delay};
    PlayGhostTween("ScaleDown");
}

void GhostBehaviour::LosePossesed(bool withTime) {
    engine::Transform* body = movementSource.get();
    // GetCaught calls this without asking whether a body is ridden; in ghost form there is nothing
    // to leave.
    if (!body || body == &transform()) return;
    if (withTime) {
        HapticManager& haptics = HapticManager::Instance();
        // Started on the haptics manager, so a StopAllCoroutines on the ghost does not cut the
        // pulses short.
        haptics.StartCoroutine(haptics.PlayCoroutine(HapticKind::MediumImpact, 2, 0.1f));
    }
    gameObject().SetLayer(ghostLayer);
    ghost_detail::MoveUnderLevelRoot(*body);
    // A body walked to the end of its time falls on in its stride.
    if (lastWalkFrame_ + 1 >= world().time().frameCount)
        possesedOne->CarryIntoFall(characterController->velocity());
    possesedOne->RagdollFall();
    PlayGhostTween("ScaleUp");
    // Set directly, as SetVessel would add the ghost to possessedOnes again. canMove is left
    // alone, so a ghost whose body ran out of time can walk on.
    movementSource = &transform();
    possesedOne = nullptr;
}

void GhostBehaviour::TryToEnter(bool shouldPass, engine::Transform* entryTarget) {
    canMove = false;
    // Set before the callbacks run, so whatever they call finds LevelOver true. A hop in progress
    // reads it too and leaves the steering off.
    doorReached = true;
    if (!shouldPass) {
        onDoorRefused.Invoke();
        GetRejected();
        return;
    }
    onDoorPassed.Invoke();
    if (auto* own = gameObject().GetComponent<engine::Collider>()) own->SetEnabled(false);
    if (!entryTarget)
        throw engine::EmptyReferenceError(Describe() +
                                          ": the door let the ghost in, but there "
                                          "is no point to walk to");
    const engine::Vector3 here = transform().position();
    // The ghost must be turned level, because CamTransition walks it along its own forward
    // direction; a tilt would take it into the floor or the air.
    transform().LookAt(LevelThePosition(entryTarget->position(), here.y));
    // The follow point stays where it is while the ghost walks away; under the level root it
    // goes with the level.
    if (engine::Transform* follow = camTarget.get()) ghost_detail::MoveUnderLevelRoot(*follow);
    bodyguardAnimator->SetTrigger(Buyrun);
    StartCoroutine(CamTransition(kDoorDelay));
}

void GhostBehaviour::GetRejected() {
    const engine::Vector3 ghostPosition = transform().position();
    engine::Transform& guard = *bodyguard;
    const engine::Vector3 guardPosition = guard.position();
    engine::Animator& guardAnimator = *bodyguardAnimator;
    // The index goes in before the trigger, so the guard's controller already has it when the hit
    // starts.
    guardAnimator.SetInteger(HitIndex, engine::Random::Range(0, 2));
    guardAnimator.SetTrigger(Hit);
    guard.LookAt(LevelThePosition(ghostPosition, guardPosition.y));
    transform().LookAt(LevelThePosition(guardPosition, ghostPosition.y));
    // Turned away, the body stands; a finger still held would leave it walking on the spot.
    Blend(0);
    // Its ride is over with the level: the ring would stay frozen over the failure panel.
    if (PossesableBehaviour* body = possesedOne.get())
        body->timerImage->gameObject().SetActive(false);
    // Seen from the side, the guard and the body he turned away.
    FrameFailure(guardPosition);
    // Without a failure camera the level still fails: the event below is sent either way.
    if (engine::VirtualCamera* camera = failVCam.get()) RaisePriority(*camera, 2);
    ControllerHub::Get<EventManager>().LevelFailed();
}

engine::Routine GhostBehaviour::CamTransition(float delay) {
    // The success camera is raised and the follow target locked before the wait, so both are in
    // place when the ghost walks out.
    RaisePriority(*successVCam, 2);
    auto* follow = world().FindFirstComponent<CamTarget>();
    if (!follow)
        throw engine::NotFoundError(Describe() + ": no live CamTarget to lock at the door");
    follow->LockCam();
    co_await engine::WaitForSeconds{delay};

    Blend(1);
    // From here the tween alone moves the ghost. MoveWithTouch needs the controller, so this
    // relies on TryToEnter having turned the steering off.
    world().Destroy(*characterController);
    // At 4 metres a second the 20 metres take 5 seconds. A configured speed of 0 is raised to 0.5
    // and takes 40, which also avoids dividing by zero.
    engine::Transform& ghost = transform();
    // Out through the door at the pace the body walked in: the ridden walk's feet are matched to
    // it, so they keep to the floor.
    engine::tween::Move(ghost, ghost.position() + ghost.forward() * kWalkOutDistance,
                        kWalkOutDistance / std::max(speed, kSlowestWalkOut), false)
        .SetEase(engine::tween::EaseCurve::Linear);
    // Won as the walk-out starts, not when it ends.
    ControllerHub::Get<EventManager>().LevelComplete();
}

void GhostBehaviour::HitToPresident() {
    if (!possesedOne) return;
    HapticManager::Instance().PlayHaptic(HapticKind::Warning);
    canMove = false;
    possesedOne->HitPresident();
    // Sent at once, without waiting for the speaker's DelayedRagdoll.
    ControllerHub::Get<EventManager>().LevelComplete();
}

void GhostBehaviour::FrameFailure(engine::Vector3 other) {
    // Without a FailShot the failure camera is left as it is. Without a director the view is taken
    // to be one metre behind the ghost.
    if (auto* shot = world().FindFirstComponent<FailShot>()) {
        const auto* director = world().FindFirstComponent<engine::CameraDirector>();
        const engine::Vector3 here = transform().position();
        shot->Frame(here, other,
                    director ? director->view().position : here - transform().forward());
    }
}

void GhostBehaviour::GetCaughtBy(const engine::Transform& catcher) {
    // GetCaught makes the same test, but only after the shot has been moved, so a settled level
    // must be turned away here as well. The shot is placed first, so the failure camera already
    // has its place when GetCaught raises it.
    if (LevelOver()) return;
    FrameFailure(catcher.position());
    GetCaught();
}

void GhostBehaviour::GetCaught() {
    if (LevelOver()) return;
    didFail = true;
    if (engine::VirtualCamera* camera = failVCam.get()) RaisePriority(*camera, 2);
    // Tweens already started run on; only the ghost's routines stop.
    StopAllCoroutines();
    // The stopped VesselTransition can no longer release this, so it is done here.
    committedOne = nullptr;
    canMove = false;
    LosePossesed(false);
}

void GhostBehaviour::GetHitByBouncer() {
    // The blow halts the ridden body's timer but leaves the body ridden and does not settle the
    // level.
    if (PossesableBehaviour* body = possesedOne.get()) body->Hit();
}
