/*
 * Lets a person be possessed, timed and dropped, and lets the speaker fall when punched. The ghost
 * drives a person through the animation blends and then SetPossession, which starts a countdown
 * for everyone but the correct person. Update spends that countdown and at zero calls the ghost's
 * LosePossesed, which comes back through RagdollFall. Clearing isUnderControl halts the countdown.
 * A bouncer's hit reaches the ridden body by way of the ghost.
 */
#include "game/gameplay/ghost/possesable_behaviour.h"

#include <cmath>
#include <string>

#include "engine/core/error.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/physics/ragdoll.h"
#include "game/events/event_manager.h"
#include "game/framework/config_controller.h"
#include "game/framework/controller_hub.h"
#include "game/gameplay/ghost/ghost_behaviour.h"
#include "game/gameplay/ghost/level_root.h"
#include "game/haptics/haptic_manager.h"

namespace {

// The first enabled animator on an active object, the object itself first, then depth first.
engine::Animator* FirstActiveAnimator(engine::GameObject& go) {
    if (!go.activeInHierarchy()) return nullptr;
    std::vector<engine::Animator*> own;
    go.GetComponents(own);
    for (engine::Animator* a : own)
        if (a->enabled()) return a;
    for (engine::Transform* child : go.transform().children())
        if (engine::Animator* a = FirstActiveAnimator(child->gameObject())) return a;
    return nullptr;
}

}  // namespace

void PossesableBehaviour::Reflect(engine::TypeBuilder<PossesableBehaviour>& t) {
    t.Field("isCorrectPerson", &PossesableBehaviour::isCorrectPerson)
        .Field("hip", &PossesableBehaviour::hip)
        .Field("timerImage", &PossesableBehaviour::timerImage)
        .Field("_animator", &PossesableBehaviour::_animator)
        .Field("_outlinables", &PossesableBehaviour::_outlinables)
        .Operation("GetOutlinables", &PossesableBehaviour::GetOutlinables)
        .Operation("RagdollFall", &PossesableBehaviour::RagdollFall);
}

void PossesableBehaviour::OnLoaded() {
    // RagdollFall starts the fall by switching hip's object on; a person who was their own hip
    // would have nothing left to switch on.
    if (hip && hip.get() == &transform())
        throw engine::DataError(
            "hip: the ragdoll root must be below the person, not the person "
            "itself");
}

engine::Animator& PossesableBehaviour::AnimatorRef() {
    // The animator found is kept, so later calls still reach it after RagdollFall has disabled it;
    // a new search would skip it.
    if (!_animator) {
        engine::Animator* found = FirstActiveAnimator(gameObject());
        if (!found)
            throw engine::NotFoundError(Describe() +
                                        ": no active Animator on the person or below it");
        _animator = found;
    }
    return *_animator;
}

void PossesableBehaviour::TurnIdle() {
    AnimatorRef().SetTrigger(Walk);
}

void PossesableBehaviour::WalkBlend(float blendValue) {
    AnimatorRef().SetFloat(Blend, blendValue);
}

void PossesableBehaviour::SetPossesionBlend(float blendValue) {
    engine::Animator& animator = AnimatorRef();
    animator.SetFloat(PossesBlend, blendValue);
    animator.SetFloat(PossesBlend1, 0.2f);
}

void PossesableBehaviour::SetPossession(GhostBehaviour* ghost) {
    HapticManager::Instance().PlayCoroutineHaptic(HapticKind::HeavyImpact, 2, 0.1f);
    // The correct person gets no timer and may be ridden without limit; Update returns early for
    // them.
    if (isCorrectPerson) {
        ControllerHub::Get<EventManager>().CorrectPersonPossesed();
    } else {
        _ghostBehaviour = ghost;
        totalTime = ControllerHub::Get<ConfigController>().possesTime;
        timerImage->gameObject().SetActive(true);
        timer = totalTime;
    }
    // RagdollFall leaves this set and clears only isUnderControl, so it takes both flags to mean a
    // ride that is running.
    isPossesed = true;
    isUnderControl = true;
    OpenOutlinables();
}

void PossesableBehaviour::Hit() {
    AnimatorRef().SetTrigger(GetHit);
    timerImage->gameObject().SetActive(false);
    isUnderControl = false;
}

void PossesableBehaviour::HitPresident() {
    AnimatorRef().SetTrigger(Hit1);
    PresidentBehaviour* speaker = world().FindFirstComponent<PresidentBehaviour>();
    if (!speaker) return;
    const engine::Vector3 at = speaker->transform().position();
    transform().LookAt(GhostBehaviour::LevelThePosition(at, transform().position().y));
    // The push is handed over before the ragdoll is switched on, the order LosePossesed also
    // keeps. The delayed fall runs on the speaker, so it does not depend on this person's
    // routines.
    speaker->TakePunch(transform().position());
    speaker->StartCoroutine(speaker->DelayedRagdoll());
}

bool PossesableBehaviour::GetIfCorrect() {
    // More than a question: asking halts the timer, and the ghost must set the flag again if the
    // ride is to go on.
    isUnderControl = false;
    return isCorrectPerson;
}

void PossesableBehaviour::RagdollFall() {
    // Fetched first, so a person without an animator throws before anything has changed.
    engine::Animator& animator = AnimatorRef();
    ghost_detail::MoveUnderLevelRoot(transform());
    // Goes off before the hip comes on, or animation and ragdoll would both pose the body.
    animator.SetEnabled(false);
    isUnderControl = false;
    timerImage->gameObject().SetActive(false);
    CloseOutlinables();
    if (engine::Transform* root = hip.get()) root->gameObject().SetActive(true);
}

void PossesableBehaviour::CarryIntoFall(engine::Vector3 velocity) {
    engine::Transform* root = hip.get();
    engine::Ragdoll* ragdoll = root ? root->gameObject().GetComponent<engine::Ragdoll>() : nullptr;
    // Only the level part of the speed is passed on; the fall itself is left to the ragdoll.
    if (ragdoll) ragdoll->Push({velocity.x, 0, velocity.z});
}

void PossesableBehaviour::OpenOutlinables() {
    for (const auto& outline : _outlinables)
        if (engine::Outline* o = outline.get()) o->SetEnabled(true);
}

void PossesableBehaviour::CloseOutlinables() {
    for (const auto& outline : _outlinables)
        if (engine::Outline* o = outline.get()) o->SetEnabled(false);
}

void PossesableBehaviour::GetOutlinables() {
    std::vector<engine::Outline*> found;
    gameObject().GetComponentsInChildren(found, false);
    _outlinables.clear();
    _outlinables.reserve(found.size());
    for (engine::Outline* o : found) _outlinables.emplace_back(o);
}

void PossesableBehaviour::Update() {
    if (isCorrectPerson || !isPossesed || !isUnderControl) return;
    // Time stands still for the ridden person while the ghost is taking another.
    if (GhostBehaviour* ghost = _ghostBehaviour.get(); ghost && ghost->HasCandidate()) return;
    timer -= world().time().deltaTime;
    engine::Image& image = *timerImage;
    if (timer <= 0) {
        timer = 0;
        image.SetFillAmount(0);
        // Leads to RagdollFall, which clears isUnderControl, so a finished ride is not ended again
        // in the next frame.
        if (GhostBehaviour* ghost = _ghostBehaviour.get()) ghost->LosePossesed(true);
    }
    // With 4 of 10 seconds left the image is filled to 0.4. A configured time of 0 ends the ride
    // in the first running Update, and the test avoids dividing by zero.
    image.SetFillAmount(totalTime > 0 ? timer / totalTime : 0.0f);
}

void PresidentBehaviour::Reflect(engine::TypeBuilder<PresidentBehaviour>& t) {
    t.Field("animator", &PresidentBehaviour::animator)
        .Field("hip", &PresidentBehaviour::hip)
        .Field("dollDelay", &PresidentBehaviour::dollDelay)  // seconds
        .AtLeast(0)
        .Field("hitSpeed", &PresidentBehaviour::hitSpeed)  // metres a second
        .AtLeast(0)
        .Field("onFall", &PresidentBehaviour::onFall)
        .Operation("RagdollFall", &PresidentBehaviour::RagdollFall);
}

void PresidentBehaviour::TakePunch(engine::Vector3 from) {
    engine::GameObject* root = hip.get();
    engine::Ragdoll* ragdoll = root ? root->GetComponent<engine::Ragdoll>() : nullptr;
    if (!ragdoll) return;
    engine::Vector3 away = transform().position() - from;
    away.y = 0;
    // Closer than a tenth of a millimetre there is no direction to normalize, so the speaker falls
    // backwards. Otherwise, from (0, 0, 0) to a speaker at (3, 1, 4), a hitSpeed of 5 gives a push
    // of (3, 0, 4).
    if (away.sqrMagnitude() < 1e-8f) away = -transform().forward();
    ragdoll->Push(away.normalized() * hitSpeed);
}

void PresidentBehaviour::RagdollFall() {
    StartCoroutine(DelayedRagdoll());
}

engine::Routine PresidentBehaviour::DelayedRagdoll() {
    co_await engine::WaitForSeconds{dollDelay};
    if (engine::Animator* a = animator.get()) a->SetEnabled(false);
    if (engine::GameObject* root = hip.get()) root->SetActive(true);
    // Called even when animator or hip is not set, so listeners hear of each fall.
    onFall.Invoke();
}

void BouncerBehaviour::Reflect(engine::TypeBuilder<BouncerBehaviour>& t) {
    t.Operation("Hit", &BouncerBehaviour::Hit);
}

void BouncerBehaviour::Hit() {
    // Goes through the ghost because only it knows which body is ridden; without a ghost the hit
    // does nothing.
    if (GhostBehaviour* ghost = world().FindFirstComponent<GhostBehaviour>())
        ghost->GetHitByBouncer();
}
