/*
 * Makes the event assets, their listeners and the event manager available to level data by name.
 * The events without data are registered one by one, the typed ones in pairs through RegisterKind.
 */
#include "game/events/event_types.h"

#include "engine/data/reflection.h"
#include "game/events/event_manager.h"
#include "game/events/game_event.h"
#include "game/events/typed_events.h"
#include "game/framework/base_controller.h"

namespace {
// Builds both names from one word, so an event and its listener cannot drift apart: "LevelFailed"
// gives "LevelFailedGameEvent" and "LevelFailedGameEventListener".
template <class Event, class Listener>
void RegisterKind(const std::string& kind) {
    engine::TypeRegistry& r = engine::TypeRegistry::Global();
    r.Register<Event, engine::Asset>(kind + "GameEvent");
    r.Register<Listener, engine::Behaviour>(kind + "GameEventListener");
}
}  // namespace

void RegisterEventTypes() {
    engine::TypeRegistry& r = engine::TypeRegistry::Global();
    r.Register<GameEvent, engine::Asset>("GameEvent");
    r.Register<GameEventWrapper>("GameEventWrapper");
    r.Register<GameEventListener, engine::Behaviour>("GameEventListener");
    RegisterKind<LevelCreatedGameEvent, LevelCreatedGameEventListener>("LevelCreated");
    RegisterKind<LevelCompletedGameEvent, LevelCompletedGameEventListener>("LevelCompleted");
    RegisterKind<LevelFailedGameEvent, LevelFailedGameEventListener>("LevelFailed");
    RegisterKind<GhostBustedGameEvent, GhostBustedGameEventListener>("GhostBusted");
    RegisterKind<CorrectPersonPossesedGameEvent, CorrectPersonPossesedGameEventListener>(
        "CorrectPersonPossesed");
    r.Register<EventManager, BaseController>("EventManager");
}
