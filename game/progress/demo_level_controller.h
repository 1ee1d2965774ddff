#pragma once

// Shows one level template at a time from a list; two buttons step forwards and backwards,
// wrapping at both ends. Stores and reports nothing.

#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/data/asset.h"
#include "engine/data/object_template.h"
#include "engine/data/reflection.h"

class DemoLevelData : public engine::Asset {
public:
    engine::Ref<engine::ObjectTemplate> LevelTemplate;

    void OnLoaded() override;
    static void Reflect(engine::TypeBuilder<DemoLevelData>& t);
};

class DemoLevelController : public engine::Behaviour {
public:
    std::vector<engine::Ref<DemoLevelData>> Levels;

    void _NextLevel();
    void _PreviousLevel();

    DemoLevelData* currentLevel() const { return _currentLevel.get(); }
    engine::GameObject* instantiatedLevel() const { return _instantiatedLevel.get(); }

    void OnLoaded() override;
    void Awake() override;

    static void Reflect(engine::TypeBuilder<DemoLevelController>& t);

private:
    int PositionOfCurrent() const;
    void Show(int position);

    engine::Handle<DemoLevelData> _currentLevel;
    engine::Handle<engine::GameObject> _instantiatedLevel;
};
