/*
 * Keeps one object in the world, built from the current entry of a level list. A step searches the
 * list for that entry, moves one place with wrap-around and passes the position to Show, which
 * swaps the objects. Loading rejects empty slots and missing templates, so Show can dereference
 * both unchecked.
 */
#include "game/progress/demo_level_controller.h"

#include <string>

#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/core/world.h"
#include "game/framework/template_copy.h"

void DemoLevelData::Reflect(engine::TypeBuilder<DemoLevelData>& t) {
    t.Field("LevelTemplate", &DemoLevelData::LevelTemplate);
}

void DemoLevelData::OnLoaded() {
    if (!LevelTemplate) throw engine::DataError("LevelTemplate: a demo level needs its template");
}

void DemoLevelController::Reflect(engine::TypeBuilder<DemoLevelController>& t) {
    t.Field("Levels", &DemoLevelController::Levels)
        .Operation("_NextLevel", &DemoLevelController::_NextLevel)
        .Operation("_PreviousLevel", &DemoLevelController::_PreviousLevel);
}

void DemoLevelController::OnLoaded() {
    for (size_t i = 0; i < Levels.size(); ++i)
        if (!Levels[i])
            throw engine::DataError("Levels[" + std::to_string(i) + "]: empty level slot");
}

void DemoLevelController::Awake() {
    if (!Levels.empty()) Show(0);
}

// Compares by identity, so an asset listed twice is found at its first place. -1 means that
// nothing is current or that it is no longer in the list.
int DemoLevelController::PositionOfCurrent() const {
    for (size_t i = 0; i < Levels.size(); ++i)
        if (Levels[i].get() == _currentLevel.get() && _currentLevel) return static_cast<int>(i);
    return -1;
}

void DemoLevelController::_NextLevel() {
    if (Levels.empty()) {
        engine::Log::Warning(Describe() + ": no levels to show");
        return;
    }
    // With three levels, 2 + 1 = 3 wraps to 0; from -1 the step also lands on 0.
    const int next = PositionOfCurrent() + 1;
    Show(next < static_cast<int>(Levels.size()) ? next : 0);
}

void DemoLevelController::_PreviousLevel() {
    if (Levels.empty()) {
        engine::Log::Warning(Describe() + ": no levels to show");
        return;
    }
    // Both 0 - 1 = -1 and, with nothing current, -1 - 1 = -2 lead to the last level.
    const int previous = PositionOfCurrent() - 1;
    Show(previous >= 0 ? previous : static_cast<int>(Levels.size()) - 1);
}

void DemoLevelController::Show(int position) {
    _currentLevel = Levels[static_cast<size_t>(position)].get();
    if (engine::GameObject* old = _instantiatedLevel.get()) world().Destroy(*old);
    _instantiatedLevel = &TolvaneCore::InstantiateAtOwnPose(world(), *_currentLevel->LevelTemplate);
    world().trace().Emit("demo", {{"template", _currentLevel->LevelTemplate->path()}});
}
