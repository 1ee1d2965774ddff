#pragma once

// Picks the current level from the stored progress, builds it and advances the progress. The
// main levels play once in order; then the repeat levels cycle in ascending order, without end.

#include <vector>

#include "engine/core/ref.h"
#include "engine/data/asset.h"
#include "engine/data/deferred_ref.h"
#include "engine/data/object_template.h"
#include "engine/data/reflection.h"
#include "game/framework/base_controller.h"

class LevelContent : public engine::Asset {
public:
    // Read when the level is first built: the game scene names every level.
    engine::DeferredRef<engine::ObjectTemplate> levelTemplate;

    // The level's objects. Throws DataError for a fault in the template's file.
    const engine::ObjectTemplate& LevelTemplate() const;
    void OnLoaded() override;
    static void Reflect(engine::TypeBuilder<LevelContent>& t);
};

class BaseLevelController : public BaseController {
public:
    // Registered name of the component that marks a level's root object.
    static constexpr const char* kLevelRootType = "LevelBehaviour";

    std::vector<engine::Ref<LevelContent>> allLevels;
    std::vector<engine::Ref<LevelContent>> levelsToRepeatAfterCompletion;
    engine::Ref<LevelContent> currentLevelContent;
    int currentLevelNo = 0;

    void Init() override;
    virtual void LoadLevel();
    virtual void NextLevel();
    void LevelUp();
    void GoToNextLevel();

    void OnLoaded() override;
    void Update() override;

    static void Reflect(engine::TypeBuilder<BaseLevelController>& t);

private:
    LevelContent& GetLevelContent();
    void GenerateLevel();
};
