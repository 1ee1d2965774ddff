#pragma once

// The game's rules over several objects, checked when the level data is read whole at start
// (see engine/data/data_check.h): the controller hub's list, and each level of both level lists
// built beside the scene that plays it (the ghost's force field). Idempotent.
void RegisterGameDataRules();
