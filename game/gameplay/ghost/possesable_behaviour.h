#pragma once

// A person the ghost can possess, and the speaker the correct person takes down.
//
// A ridden person who is not the level's correct person runs a timer shown with them; when it
// runs out the ghost is thrown out and the body falls as a ragdoll under the level root.

#include <vector>

#include "engine/animation/animator.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/core/transform.h"
#include "engine/data/callback_list.h"
#include "engine/data/reflection.h"
#include "engine/render/renderers.h"
#include "engine/ui/ui_elements.h"

class GhostBehaviour;

class PossesableBehaviour : public engine::Behaviour {
public:
    static void Reflect(engine::TypeBuilder<PossesableBehaviour>& t);
    // The tag of the objects the ghost can enter.
    static constexpr const char* kTag = "Possesable";

    bool isCorrectPerson = false;
    engine::Ref<engine::Transform> hip;  // optional ragdoll root
    engine::Ref<engine::Image> timerImage;
    engine::Ref<engine::Animator> _animator;  // found on first need when empty
    bool isPossesed = false;
    bool isUnderControl = false;
    float timer = 0;
    float totalTime = 0;
    engine::Ref<GhostBehaviour> _ghostBehaviour;
    std::vector<engine::Ref<engine::Outline>> _outlinables;  // entries may be empty

    inline static const int Blend = engine::Animator::StringToHash("Blend");
    inline static const int Walk = engine::Animator::StringToHash("Walk");
    inline static const int GetHit = engine::Animator::StringToHash("GetHit");
    inline static const int PossesBlend = engine::Animator::StringToHash("PossesBlend");
    inline static const int PossesBlend1 = engine::Animator::StringToHash("_Posses_Blend");
    inline static const int Hit1 = engine::Animator::StringToHash("Hit");

    void TurnIdle();
    void WalkBlend(float blendValue);
    void SetPossesionBlend(float blendValue);
    void SetPossession(GhostBehaviour* ghost);
    void Hit();
    void HitPresident();
    // Halts the timer (whatever it returns) and tells whether this is the correct person.
    bool GetIfCorrect();
    void RagdollFall();
    // The body's fall starts with `velocity` (world space, along the floor) at its top.
    void CarryIntoFall(engine::Vector3 velocity);
    void OpenOutlinables();
    void CloseOutlinables();
    // Authoring step: every outline on this active object and its active descendants.
    void GetOutlinables();

    void OnLoaded() override;
    void Update() override;

private:
    engine::Animator& AnimatorRef();
};

class PresidentBehaviour : public engine::Behaviour {
public:
    static void Reflect(engine::TypeBuilder<PresidentBehaviour>& t);

    engine::Ref<engine::Animator> animator;  // optional
    engine::Ref<engine::GameObject> hip;     // optional
    float dollDelay = 0.2f;
    float hitSpeed = 3.0f;        // m/s the punch gives the top of the body, away from the hitter
    engine::CallbackList onFall;  // called as the speaker falls

    void RagdollFall();
    // The punch of a person standing at `from`: the ragdoll falls away from it.
    void TakePunch(engine::Vector3 from);
    engine::Routine DelayedRagdoll();
};

// A bouncer: its level data calls Hit, which stops the ridden body's timer.
class BouncerBehaviour : public engine::Behaviour {
public:
    static void Reflect(engine::TypeBuilder<BouncerBehaviour>& t);
    void Hit();
};
