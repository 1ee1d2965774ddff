#pragma once

// Controllers over the progress store. Every manager here opens the same file,
// "level.dat" in the persistent data folder; the game looks up only GameSaveManager.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/world.h"
#include "engine/data/reflection.h"
#include "engine/platform/data_folder.h"
#include "game/framework/base_controller.h"
#include "game/progress/json_serializer.h"
#include "game/progress/level_save_data.h"
#include "game/utils/consts.h"
#include "game/utils/utils.h"

namespace TolvaneCore::Save {

// Full path of the progress file in `world`'s persistent data folder.
std::string LevelDataPath(engine::World& world);

template <class T>
class SaveManager : public BaseController {
public:
    void Init() override {
        serializer = std::make_unique<JsonSerializer<T>>(LevelDataPath(world()));
    }
    void SaveData() { Serializer().SaveData(); }
    void ClearData() { Serializer().ClearData(); }

protected:
    IDataSerializer<T>& Serializer() const {
        if (!serializer) throw engine::InvalidOperationError(Describe() + ": used before its Init");
        return *serializer;
    }

    std::unique_ptr<IDataSerializer<T>> serializer;
};

class LevelSaveManager : public SaveManager<Data::LevelSaveData> {
public:
    int CurrentLevelIndex() const { return Serializer().Data().currentLevelIndex; }
    int CurrentLevelNo() const { return Serializer().Data().currentLevelNo; }
    const std::vector<int>& LevelIndicesToRepeat() const {
        return Serializer().Data().levelIndicesToRepeat;
    }
    void SetCurrentLevelIndex(int currentLevelIndex);
    void SetCurrentLevelNo(int currentLevelNo);
    void SetLevelIndicesToRepeat(std::vector<int> levelIndicesToRepeat);

    static void Reflect(engine::TypeBuilder<LevelSaveManager>& t);
};

}  // namespace TolvaneCore::Save

// The progress store the game uses, reached with ControllerHub::Get<GameSaveManager>().
class GameSaveManager : public BaseController {
public:
    using LevelSaveData = TolvaneCore::Save::Data::LevelSaveData;

    // Opens "level.dat", creating it with the default record when it does not exist.
    void Init() override;

    int CurrentLevelIndex() const { return Record().currentLevelIndex; }
    int CurrentLevelNo() const { return Record().currentLevelNo; }
    // The stored list itself: changing it changes the record (the file follows on next write).
    std::vector<int>& LevelIndicesToRepeat() const { return Record().levelIndicesToRepeat; }

    void SetCurrentLevelIndex(int currentLevelIndex, bool save);
    void SetCurrentLevelNo(int currentLevelNo, bool save);
    void SetLevelIndicesToRepeat(std::vector<int> levelIndicesToRepeat, bool save);

    void SaveLevelData();
    // The progress could not be written at the last save and lives in memory only.
    bool ProgressUnsaved() const {
        return levelDataSerializer && levelDataSerializer->saveFailing();
    }
    void ClearLevelData();
    void ClearAllData();

    static void Reflect(engine::TypeBuilder<GameSaveManager>& t);

private:
    LevelSaveData& Record() const;

    std::unique_ptr<TolvaneCore::Save::IDataSerializer<LevelSaveData>> levelDataSerializer;
};
