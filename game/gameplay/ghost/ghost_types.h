#pragma once

// Registers the ghost, the people, the speaker, the bouncer and the camera follow target for
// level data. Idempotent.
void RegisterGhostTypes();
