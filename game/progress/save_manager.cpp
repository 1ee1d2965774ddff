/*
 * Sits between the game and the JSON progress store: setters change the record in memory, and a
 * save writes the whole record to the file. LevelSaveManager saves after each change, while
 * GameSaveManager lets the caller delay it, so that several changes go out in one write. Each
 * manager holds its own record in memory.
 */
#include "game/progress/save_manager.h"

namespace TolvaneCore::Save {

std::string LevelDataPath(engine::World& world) {
    return world.files().Path(Tolvane::Utils::Consts::LevelDataFileName);
}

void LevelSaveManager::SetCurrentLevelIndex(int currentLevelIndex) {
    Serializer().Data().currentLevelIndex = currentLevelIndex;
    SaveData();
}

void LevelSaveManager::SetCurrentLevelNo(int currentLevelNo) {
    Serializer().Data().currentLevelNo = currentLevelNo;
    SaveData();
}

void LevelSaveManager::SetLevelIndicesToRepeat(std::vector<int> levelIndicesToRepeat) {
    Serializer().Data().levelIndicesToRepeat = std::move(levelIndicesToRepeat);
    SaveData();
}

void LevelSaveManager::Reflect(engine::TypeBuilder<LevelSaveManager>& t) {
    t.Operation("SaveData", &LevelSaveManager::SaveData)
        .Operation("ClearData", &LevelSaveManager::ClearData);
}

}  // namespace TolvaneCore::Save

void GameSaveManager::Init() {
    // The constructor loads the file, so a second Init rereads it and drops changes that were not
    // saved.
    levelDataSerializer = std::make_unique<TolvaneCore::Save::JsonSerializer<LevelSaveData>>(
        TolvaneCore::Save::LevelDataPath(world()));
}

// The reference stays valid until ClearLevelData or another Init, both of which replace the record
// object.
GameSaveManager::LevelSaveData& GameSaveManager::Record() const {
    if (!levelDataSerializer)
        throw engine::InvalidOperationError(Describe() +
                                            ": progress read before the store was opened (Init)");
    return levelDataSerializer->Data();
}

void GameSaveManager::SetCurrentLevelIndex(int currentLevelIndex, bool save) {
    Record().currentLevelIndex = currentLevelIndex;
    if (save) SaveLevelData();
}

void GameSaveManager::SetCurrentLevelNo(int currentLevelNo, bool save) {
    Record().currentLevelNo = currentLevelNo;
    if (save) SaveLevelData();
}

void GameSaveManager::SetLevelIndicesToRepeat(std::vector<int> levelIndicesToRepeat, bool save) {
    Record().levelIndicesToRepeat = std::move(levelIndicesToRepeat);
    if (save) SaveLevelData();
}

void GameSaveManager::SaveLevelData() {
    // Called just for its check: it throws before a null serializer could be dereferenced.
    Record();
    levelDataSerializer->SaveData();
}

void GameSaveManager::ClearLevelData() {
    Record();
    // Writes the default record at once: index 0, number 1 and an empty repeat queue.
    levelDataSerializer->ClearData();
}

void GameSaveManager::ClearAllData() {
    ClearLevelData();
}

void GameSaveManager::Reflect(engine::TypeBuilder<GameSaveManager>& t) {
    t.Operation("SaveLevelData", &GameSaveManager::SaveLevelData)
        .Operation("ClearLevelData", &GameSaveManager::ClearLevelData)
        .Operation("ClearAllData", &GameSaveManager::ClearAllData);
}
