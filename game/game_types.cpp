/*
 * Gathers the registration of engine types, game types and data rules into one call that does its
 * work once per run.
 */
#include "game/game_types.h"

#include "engine/data/engine_types.h"
#include "game/analytics/analytics_types.h"
#include "game/events/event_types.h"
#include "game/framework/data_rules.h"
#include "game/framework/framework_types.h"
#include "game/gameplay/ghost/ghost_types.h"
#include "game/gameplay/scene/scene_types.h"
#include "game/haptics/haptic_types.h"
#include "game/progress/progress_types.h"
#include "game/sound/sound_types.h"
#include "game/tween/tween_types.h"
#include "game/ui/ui_types.h"
#include "game/utils/utils_types.h"

void RegisterGameTypes() {
    static bool done = false;
    if (done) return;
    // Set before the calls below, so a nested call returns at once.
    done = true;
    // Engine types go first, ahead of the game classes that build on them; the data rules follow
    // once the types are in.
    engine::RegisterEngineTypes();
    RegisterFrameworkTypes();
    RegisterEventTypes();
    RegisterProgressTypes();
    RegisterHapticTypes();
    RegisterSoundTypes();
    RegisterGameAnalyticsTypes();
    RegisterTweenTypes();
    RegisterGameUiTypes();
    RegisterUtilsTypes();
    RegisterGhostTypes();
    RegisterSceneTypes();
    RegisterGameDataRules();
}
