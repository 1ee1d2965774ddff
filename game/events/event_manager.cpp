/*
 * Turns level milestones into event raises and app events, and plays the win and fail haptics.
 * LevelCreated, LevelComplete and LevelFailed raise their event asset first and then call the
 * matching reporting method, which takes the level number from GameSaveManager and sends it
 * through Report. GhostBusted and CorrectPersonPossesed only raise, and a restart only reports.
 */
#include "game/events/event_manager.h"

#include "engine/core/log.h"
#include "game/analytics/facebook_event_handler.h"
#include "game/framework/controller_hub.h"
#include "game/haptics/haptic_manager.h"
#include "game/progress/save_manager.h"

// Callback lists in level data name operations by these strings, so renaming one here breaks the
// data that uses it.
void EventManager::Reflect(engine::TypeBuilder<EventManager>& t) {
    t.Field("levelCompletedEvent", &EventManager::levelCompletedEvent)
        .Field("levelFailedEvent", &EventManager::levelFailedEvent)
        .Field("ghostBustedGameEvent", &EventManager::ghostBustedGameEvent)
        .Field("levelCreatedGameEvent", &EventManager::levelCreatedGameEvent)
        .Field("correctPersonPossesedGameEvent", &EventManager::correctPersonPossesedGameEvent)
        .Operation("LevelCreated", &EventManager::LevelCreated)
        .Operation("LevelComplete", &EventManager::LevelComplete)
        .Operation("LevelFailed", &EventManager::LevelFailed)
        .Operation("GhostBusted", &EventManager::GhostBusted)
        .Operation("CorrectPersonPossesed", &EventManager::CorrectPersonPossesed)
        .Operation("OnLevelLoad", &EventManager::OnLevelLoad)
        .Operation("OnLevelComplete", &EventManager::OnLevelComplete)
        .Operation("OnLevelFailed", &EventManager::OnLevelFailed)
        .Operation("OnLevelRestarted", &EventManager::OnLevelRestarted)
        .Operation("WinHaptic", &EventManager::WinHaptic)
        .Operation("FailHaptic", &EventManager::FailHaptic);
}

int EventManager::CurrentLevelNo() {
    return ControllerHub::Get<GameSaveManager>().CurrentLevelNo();
}

void EventManager::LevelCreated() {
    levelCreatedGameEvent->Invoke(LevelCreatedData{});
    OnLevelLoad();
}

// The raise has to come first, because OnLevelComplete subtracts 1 from a stored number that a
// listener has already advanced. Winning level 5 moves the store to 6 and the report sends 5;
// reporting before the raise would send 4.
void EventManager::LevelComplete() {
    levelCompletedEvent->Invoke(LevelCompletedData{});
    OnLevelComplete();
}

void EventManager::LevelFailed() {
    levelFailedEvent->Invoke(LevelFailedData{});
    OnLevelFailed();
}

void EventManager::GhostBusted() {
    ghostBustedGameEvent->Invoke(GhostBustedData{});
}

void EventManager::CorrectPersonPossesed() {
    correctPersonPossesedGameEvent->Invoke(CorrectPersonPossesedData{});
}

void EventManager::OnLevelLoad() {
    Report(EventNames::LEVEL_START, CurrentLevelNo());
}

// The level-completed event's undelayed LevelUp has already advanced the progress, so the
// level just won is one below the stored number.
void EventManager::OnLevelComplete() {
    Report(EventNames::LEVEL_COMPLETE, CurrentLevelNo() - 1);
}

void EventManager::OnLevelFailed() {
    Report(EventNames::LEVEL_FAIL, CurrentLevelNo());
}

void EventManager::OnLevelRestarted() {
    Report(EventNames::LEVEL_RESTART, CurrentLevelNo());
}

// A missing handler costs only the report: the event is dropped with a warning and the caller
// carries on.
void EventManager::Report(const char* eventName, int level) {
    FacebookEventHandler* handler = FacebookEventHandler::Instance();
    if (!handler) {
        engine::Log::Warning(std::string("EventManager: '") + eventName +
                             "' not reported: no FacebookEventHandler is registered");
        return;
    }
    engine::Json parameters = engine::Json::object();
    parameters[EventParameters::LEVEL] = static_cast<int32_t>(level);
    handler->SendEvent(eventName, parameters);
}

void EventManager::WinHaptic() {
    HapticManager::Instance().PlayCoroutineHaptic(HapticKind::Success, 2, 0.1f);
}

void EventManager::FailHaptic() {
    HapticManager::Instance().PlayCoroutineHaptic(HapticKind::Failure, 1, 0.1f);
}
