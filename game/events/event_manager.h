#pragma once

// The controller through which gameplay announces level milestones: each raises its event and,
// for a level built, won or lost, reports an app event with the level number.

#include <string>

#include "engine/core/ref.h"
#include "engine/data/reflection.h"
#include "game/events/typed_events.h"
#include "game/framework/base_controller.h"

class EventManager : public BaseController {
public:
    struct EventNames {
        static constexpr const char* LEVEL_START = "Level Started";
        static constexpr const char* LEVEL_COMPLETE = "Level Completed";
        static constexpr const char* LEVEL_FAIL = "Level Failed";
        static constexpr const char* LEVEL_RESTART = "Level Restarted";
    };
    struct EventParameters {
        static constexpr const char* LEVEL = "level";
    };

    engine::Ref<LevelCompletedGameEvent> levelCompletedEvent;
    engine::Ref<LevelFailedGameEvent> levelFailedEvent;
    engine::Ref<GhostBustedGameEvent> ghostBustedGameEvent;
    engine::Ref<LevelCreatedGameEvent> levelCreatedGameEvent;
    engine::Ref<CorrectPersonPossesedGameEvent> correctPersonPossesedGameEvent;

    void LevelCreated();
    void LevelComplete();
    void LevelFailed();
    void GhostBusted();
    void CorrectPersonPossesed();

    void OnLevelLoad();
    void OnLevelComplete();
    void OnLevelFailed();
    void OnLevelRestarted();

    void WinHaptic();
    void FailHaptic();

    static void Reflect(engine::TypeBuilder<EventManager>& t);

private:
    void Report(const char* eventName, int level);
    static int CurrentLevelNo();
};
