#pragma once

#include <vector>

#include "engine/data/reflection.h"

namespace TolvaneCore::Save::Data {

// The player's progress, as stored in "level.dat" (fields in file order).
class LevelSaveData {
public:
    int currentLevelIndex = 0;
    int currentLevelNo = 1;
    std::vector<int> levelIndicesToRepeat;

    static void Reflect(engine::TypeBuilder<LevelSaveData>& t) {
        t.Field("currentLevelIndex", &LevelSaveData::currentLevelIndex)
            .Field("currentLevelNo", &LevelSaveData::currentLevelNo)
            .Field("levelIndicesToRepeat", &LevelSaveData::levelIndicesToRepeat);
    }
};

}  // namespace TolvaneCore::Save::Data
