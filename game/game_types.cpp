#include "game/game_types.h"

void RegisterGameTypes() {}
