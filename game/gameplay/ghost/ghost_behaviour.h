#pragma once

// The player's ghost: steering, the body it rides (its vessel), the possession of people, the
// force-field effect of a possession in progress, and the four level outcomes (speaker down,
// door passed, door refused, caught).
//
// The ghost walks by itself; a possessed person's object becomes its child, so walking the ghost
// carries the body. The touch control steers it through Rotate, MoveWithTouch and Blend; the
// level root hands it the shared cameras through SetCameras; patrolling agents ask InGhostForm
// before they catch it.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/camera/cameras.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/core/transform.h"
#include "engine/data/callback_list.h"
#include "engine/data/reflection.h"
#include "engine/physics/character_controller.h"
#include "engine/render/renderers.h"
#include "game/tween/do_tweener.h"

class PossesableBehaviour;

class GhostBehaviour : public engine::Behaviour {
public:
    static void Reflect(engine::TypeBuilder<GhostBehaviour>& t);

    // Level data, in declaration order, with the game's own state between.
    engine::Ref<engine::CharacterController> characterController;
    engine::Ref<engine::Transform> camTarget;  // optional
    engine::Ref<engine::Transform> bodyguard;
    engine::Ref<engine::Transform> doorTransform;
    engine::Ref<engine::VirtualCamera> successVCam;  // SetCameras
    engine::Ref<engine::VirtualCamera> ghostVCam;    // SetCameras
    engine::Ref<engine::VirtualCamera> failVCam;     // SetCameras
    engine::Ref<engine::VirtualCamera> openingVCam;  // SetCameras
    engine::Ref<engine::Animator> bodyguardAnimator;
    engine::Ref<Tolvane::Tween::DOTweener> ghostTweener;
    engine::Ref<engine::GameObject> forceField;  // found on the first frame
    engine::Ref<engine::ParticleSystem> particleSystem;
    int ghostLayer = 0;
    engine::Ref<engine::Transform> _target;
    // Called when the door lets the ghost through or turns it away (sounds, effects).
    engine::CallbackList onDoorPassed;
    engine::CallbackList onDoorRefused;

    engine::Ref<engine::Transform> movementSource;
    engine::Ref<PossesableBehaviour> possesedOne;
    bool canMove = false;
    bool doorReached = false;
    // Every body ever entered, plus the ghost itself. Never shrinks.
    std::vector<engine::Handle<engine::Transform>> possessedOnes;
    engine::Ref<engine::Transform> vesselCandidate;
    engine::Ref<PossesableBehaviour> _possesableCandidate;
    // The person a possession committed to at its half-way point, until the hand-over is done.
    // Meanwhile people coming or going do not touch the slot.
    engine::Ref<PossesableBehaviour> committedOne;
    float speed = 0;
    bool didFail = false;
    float y = 0;

    // Parameters of the door guard's animation controller.
    inline static const int HitIndex = engine::Animator::StringToHash("HitIndex");
    inline static const int Hit = engine::Animator::StringToHash("Hit");
    inline static const int Buyrun = engine::Animator::StringToHash("Buyrun");

    // Steering (touch control).
    void Rotate(float angle);
    void MoveWithTouch();
    void Blend(float value);

    bool HasCandidate() const;
    bool InGhostForm() const;
    // Won, refused at the door or caught: the level's outcome is settled.
    bool LevelOver() const { return didFail || doorReached; }
    // What an agent's touch or sight may catch: the ghost in the open while the level is on.
    bool Catchable() const { return !LevelOver() && InGhostForm(); }

    void SetCameras(engine::VirtualCamera* ghostVCam, engine::VirtualCamera* successVCam,
                    engine::VirtualCamera* failVCam, engine::VirtualCamera* openingVCam);

    // Outcomes reached from outside: a patrolling agent, a bouncer.
    void GetCaught();
    // Caught by the agent at `catcher`: the failure camera shows the two of them.
    void GetCaughtBy(const engine::Transform& catcher);
    void GetHitByBouncer();
    // Leaves the ridden body; withTime adds two medium pulses (the body's timer ran out).
    void LosePossesed(bool withTime);

    // Bookkeeping used by the possession and the outcomes.
    void SetVessel(engine::Transform* newVessel, PossesableBehaviour* possesable);
    void SetForceField(bool open, engine::Vector3 fieldPosition);
    static engine::Vector3 LevelThePosition(engine::Vector3 targetPosition, float y);

    // Possession.
    engine::Routine Posses(float possesTime);
    void ChangeTarget(engine::Transform* newVessel, float transitionTime);
    engine::Routine VesselTransition(float transitionTime,
                                     engine::Handle<engine::Transform> newVessel,
                                     engine::Vector3 targetPosition,
                                     engine::Vector3 targetRotation);
    engine::Routine TweenDelay(float delay);

    // Door and speaker.
    void TryToEnter(bool shouldPass, engine::Transform* entryTarget);
    void GetRejected();
    engine::Routine CamTransition(float delay);
    void HitToPresident();

    void OnLoaded() override;
    void Start() override;
    // The ghost pulls its effect towards the first live object with this tag; what is wrong
    // with `field` (the object found, or nullptr) for that, or "".
    static const char* ForceFieldTag();
    std::string ForceFieldProblem(const engine::GameObject* field) const;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

private:
    uint64_t lastWalkFrame_ = 0;  // the frame MoveWithTouch last moved in

    bool WasEntered(const engine::Transform& body) const;
    void PlayGhostTween(const char* name);
    // Aims the failure camera at the ghost and `other` (see FailShot).
    void FrameFailure(engine::Vector3 other);
};
