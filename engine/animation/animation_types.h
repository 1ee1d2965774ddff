#pragma once

namespace engine {

// Registers the animation types for level data: Animator, AnimatorController (data asset),
// StateBehaviour (base of state hooks) and the records and enumerations of controllers.
// Idempotent.
void RegisterAnimationTypes();

}  // namespace engine
