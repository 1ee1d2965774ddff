/*
 * Adds the progress record, the save managers, the level assets and the level controllers to the
 * global type registry.
 */
#include "game/progress/progress_types.h"

#include "engine/data/reflection.h"
#include "game/framework/base_controller.h"
#include "game/progress/demo_level_controller.h"
#include "game/progress/level_controller.h"
#include "game/progress/level_save_data.h"
#include "game/progress/save_manager.h"

void RegisterProgressTypes() {
    engine::TypeRegistry& r = engine::TypeRegistry::Global();
    // RecordType looks the record up by this entry. Without it the store can neither write nor
    // read progress, so it must be in place before a save manager's Init.
    r.Register<TolvaneCore::Save::Data::LevelSaveData>("LevelSaveData");
    r.Register<TolvaneCore::Save::LevelSaveManager, BaseController>("LevelSaveManager");
    r.Register<GameSaveManager, BaseController>("GameSaveManager");
    r.Register<LevelContent, engine::Asset>("LevelContent");
    r.Register<BaseLevelController, BaseController>("BaseLevelController");
    r.Register<DemoLevelData, engine::Asset>("DemoLevelData");
    r.Register<DemoLevelController, engine::Behaviour>("DemoLevelController");
}
