/*
 * Draws a random action number on state entry and passes it to the animator, either at once or
 * after a wait. In the delayed mode OnStateUpdate adds up frame time until targetTime and then
 * sends the number already drawn on entry.
 */
#include "game/gameplay/scene/transition_state_behaviour.h"

#include "engine/core/random.h"
#include "engine/core/world.h"

void TransitionStateBehaviour::Reflect(engine::TypeBuilder<TransitionStateBehaviour>& t) {
    t.Field("actionCount", &TransitionStateBehaviour::actionCount)
        .Field("shouldChangeWithDelay", &TransitionStateBehaviour::shouldChangeWithDelay);
}

int TransitionStateBehaviour::ActionNo() {
    // Hashed on the first call and shared by all instances afterwards.
    static const int id = engine::Animator::StringToHash("ActionNo");
    return id;
}

void TransitionStateBehaviour::OnStateEnter(engine::Animator& animator,
                                            const engine::AnimatorStateInfo&) {
    actionNo = engine::Random::Range(0, actionCount);
    if (!shouldChangeWithDelay)
        animator.SetInteger(ActionNo(), actionNo);
    else
        targetTime = engine::Random::Range(0.2f, 1.0f);
}

void TransitionStateBehaviour::OnStateUpdate(engine::Animator& animator,
                                             const engine::AnimatorStateInfo&) {
    if (!shouldChangeWithDelay) return;
    timer += animator.world().time().deltaTime;
    if (timer >= targetTime) {
        // Ends the counting and sends later entries down the immediate branch of OnStateEnter.
        shouldChangeWithDelay = false;
        animator.SetInteger(ActionNo(), actionNo);
    }
}
