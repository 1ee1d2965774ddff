#pragma once

// Registers the level scene's types for level data: TouchControl, AgentBehaviour,
// LevelBehaviour (with its SkyboxColors and OutlineColors records), RotatingScript,
// PropMovementScript, BoneLocker, TransitionStateBehaviour, SetOutlinable and HandGesture, with
// the engine types they build on. Idempotent.
void RegisterSceneTypes();
