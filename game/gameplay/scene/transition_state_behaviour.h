#pragma once

// An animation-state hook that picks one of `actionCount` actions at random when its state is
// entered and hands it to the controller as "ActionNo". With shouldChangeWithDelay the very
// first choice waits a random 0.2 to 1.0 seconds, so characters that enter together do not
// move in step; every later entry sets the choice at once.

#include "engine/animation/animator.h"
#include "engine/animation/state_behaviour.h"
#include "engine/data/reflection.h"

class TransitionStateBehaviour : public engine::StateBehaviour {
public:
    static void Reflect(engine::TypeBuilder<TransitionStateBehaviour>& t);

    int actionCount = 1;
    bool shouldChangeWithDelay = false;
    float targetTime = 0;
    float timer = 0;
    int actionNo = 0;

    // Identifier of the integer parameter "ActionNo".
    static int ActionNo();

    void OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& info) override;
    void OnStateUpdate(engine::Animator& animator, const engine::AnimatorStateInfo& info) override;
};
