/*
 * Turns stored progress into a level in the world and moves that progress on. LoadLevel takes
 * number and index from GameSaveManager, picks a list, builds the template and announces it
 * through EventManager. NextLevel changes and saves the record but builds nothing; GoToNextLevel
 * swaps the level objects but does not advance the record, so NextLevel has to run before it.
 * GameSaveManager needs its Init before any of these.
 */
#include "game/progress/level_controller.h"

#include <numeric>
#include <string>

#include "engine/core/error.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "game/events/event_manager.h"
#include "game/framework/controller_hub.h"
#include "game/framework/template_copy.h"
#include "game/haptics/haptic_manager.h"
#include "game/progress/save_manager.h"

void LevelContent::Reflect(engine::TypeBuilder<LevelContent>& t) {
    t.Field("levelTemplate", &LevelContent::levelTemplate);
}

const engine::ObjectTemplate& LevelContent::LevelTemplate() const {
    if (!world()) throw engine::Error(Describe() + ": loaded outside a world");
    return levelTemplate.Load(world()->assets());
}

void LevelContent::OnLoaded() {
    if (!levelTemplate) throw engine::DataError("levelTemplate: a level needs its template");
}

void BaseLevelController::Reflect(engine::TypeBuilder<BaseLevelController>& t) {
    t.Field("allLevels", &BaseLevelController::allLevels)
        .Field("levelsToRepeatAfterCompletion", &BaseLevelController::levelsToRepeatAfterCompletion)
        .Operation("LoadLevel", &BaseLevelController::LoadLevel)
        .Operation("NextLevel", &BaseLevelController::NextLevel)
        .Operation("LevelUp", &BaseLevelController::LevelUp)
        .Operation("GoToNextLevel", &BaseLevelController::GoToNextLevel);
}

void BaseLevelController::OnLoaded() {
    // GetLevelContent dereferences the chosen entry unchecked, so an empty slot has to stop the
    // load here.
    auto checkList = [](const std::vector<engine::Ref<LevelContent>>& list, const char* name) {
        for (size_t i = 0; i < list.size(); ++i)
            if (!list[i])
                throw engine::DataError(std::string(name) + "[" + std::to_string(i) +
                                        "]: empty level slot");
    };
    checkList(allLevels, "allLevels");
    checkList(levelsToRepeatAfterCompletion, "levelsToRepeatAfterCompletion");
    if (levelsToRepeatAfterCompletion.empty())
        engine::Log::Warning(Describe() +
                             ": levelsToRepeatAfterCompletion is empty; after the main list the "
                             "last main level is played again");
}

void BaseLevelController::Init() {
    LoadLevel();
}

void BaseLevelController::LoadLevel() {
    // GenerateLevel reads currentLevelContent, so it must be set first; the event goes out last,
    // once the level's objects have been created.
    currentLevelContent = &GetLevelContent();
    GenerateLevel();
    ControllerHub::Get<EventManager>().LevelCreated();
}

LevelContent& BaseLevelController::GetLevelContent() {
    GameSaveManager& save = ControllerHub::Get<GameSaveManager>();
    currentLevelNo = save.CurrentLevelNo();
    int index = save.CurrentLevelIndex();
    // The number counts from 1 across both lists. With 10 main levels, number 10 gives 9 < 10 and
    // stays in the main list; number 11 gives 10 and moves to the repeat list, unless that is
    // empty.
    const bool main = currentLevelNo - 1 < static_cast<int>(allLevels.size()) ||
                      levelsToRepeatAfterCompletion.empty();
    const auto& list = main ? allLevels : levelsToRepeatAfterCompletion;
    const char* listName = main ? "allLevels" : "levelsToRepeatAfterCompletion";
    if (list.empty())
        throw engine::IndexOutOfRangeError(Describe() +
                                           ": allLevels and levelsToRepeatAfterCompletion are "
                                           "empty; there is no level to play");
    // In a list of 5, a stored 7 becomes 4 and a stored -2 becomes 0. The corrected index is saved
    // at once, so NextLevel counts on from the level really played.
    if (index < 0 || index >= static_cast<int>(list.size())) {
        // The lists may have been shortened since the progress was stored: play the last
        // level of the list in use rather than fail.
        const int clamped = index < 0 ? 0 : static_cast<int>(list.size()) - 1;
        engine::Log::Warning(Describe() + ": stored level index " + std::to_string(index) +
                             " is outside " + listName + " (" + std::to_string(list.size()) +
                             " levels); playing index " + std::to_string(clamped));
        index = clamped;
        save.SetCurrentLevelIndex(index, true);
    }
    return *list[static_cast<size_t>(index)];
}

void BaseLevelController::GenerateLevel() {
    TolvaneCore::InstantiateAtOwnPose(world(), currentLevelContent->LevelTemplate());
}

void BaseLevelController::NextLevel() {
    // The record changes in memory and is written once: a crash between separate writes of
    // the index and the number would leave them out of step for the rest of the game.
    GameSaveManager& save = ControllerHub::Get<GameSaveManager>();
    // The number is still that of the level being left: with 3 main levels, 1 and 2 step the index
    // by one, while 3 goes on to the repeats.
    if (save.CurrentLevelNo() < static_cast<int>(allLevels.size())) {
        save.SetCurrentLevelIndex(save.CurrentLevelIndex() + 1, false);
    } else if (levelsToRepeatAfterCompletion.empty()) {
        // Nothing to cycle through: stay on the last main level (logged at load).
        save.SetCurrentLevelIndex(static_cast<int>(allLevels.size()) - 1, false);
    } else {
        // Holds the repeat indices still to come in this cycle and is saved with the record, so a
        // restart goes on where it stopped. With 3 repeat levels an empty queue becomes 0, 1, 2;
        // index 0 is taken and 1, 2 are stored.
        std::vector<int>& queue = save.LevelIndicesToRepeat();
        if (queue.empty()) {
            std::vector<int> fresh(levelsToRepeatAfterCompletion.size());
            std::iota(fresh.begin(), fresh.end(), 0);
            queue = std::move(fresh);
        }
        save.SetCurrentLevelIndex(queue.front(), false);
        queue.erase(queue.begin());
        // The setter takes its list by value, so a copy is made before the record's own list,
        // which queue refers to, is assigned.
        save.SetLevelIndicesToRepeat(queue, false);
    }
    save.SetCurrentLevelNo(save.CurrentLevelNo() + 1, false);
    save.SaveLevelData();
}

void BaseLevelController::LevelUp() {
    NextLevel();
}

void BaseLevelController::GoToNextLevel() {
    const engine::TypeRegistry& registry = engine::TypeRegistry::Global();
    if (const engine::TypeInfo* rootType = registry.Find(kLevelRootType)) {
        std::vector<engine::Component*> live;
        world().FindComponents(live);
        for (engine::Component* c : live) {
            const engine::TypeInfo* type = registry.TypeOf(*c);
            // IsA also accepts types derived from the root type. The search ends at the first
            // match, so at most one root is destroyed per call.
            if (type && type->IsA(*rootType)) {
                world().Destroy(c->gameObject());
                break;
            }
        }
    }
    LoadLevel();
    // The int 1 picks the overload that counts pulses; 1.0f would pick the one that takes a
    // duration.
    HapticManager::Instance().PlayCoroutineHaptic(HapticKind::Selection, 1, 0.0f);
}

void BaseLevelController::Update() {
    engine::Input* input = world().FindService<engine::Input>();
    if (!input) return;
    // W is tested first, so with both keys pressed in one frame U already loads the advanced
    // level.
    if (input->KeyPressedThisFrame("W")) NextLevel();
    if (input->KeyPressedThisFrame("U")) GoToNextLevel();
}
