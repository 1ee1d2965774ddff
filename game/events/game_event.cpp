/*
 * Raises events that carry no data and lets one listener component serve several of them. Each
 * wrapper ties an event to a delay and a response. The listener passes itself to its wrappers in
 * Awake, since delayed responses run as coroutines on it, and adds or removes their callbacks as
 * it is enabled or disabled.
 */
#include "game/events/game_event.h"

#include <algorithm>
#include <string>

#include "engine/core/error.h"

namespace {
void Noop(void*) {}
// Shared by every GameEvent, so a raise never meets an empty list.
const GameEvent::Action kNoop{nullptr, &Noop};
}  // namespace

GameEvent::GameEvent() : _action{kNoop} {}

void GameEvent::Invoke() {
    // Callbacks added or removed while this raise runs count from the next raise.
    const std::vector<Action> snapshot = _action;
    for (const Action& a : snapshot) a();
}

void GameEvent::AddListener(Action callback) {
    _action.push_back(callback);
}

// Searches from the back, so the newest equal entry goes: removing A from [noop, A, B, A] leaves
// [noop, A, B]. std::next(it).base() turns the reverse iterator into a forward one at the same
// element.
void GameEvent::RemoveListener(Action callback) {
    auto it = std::find(_action.rbegin(), _action.rend(), callback);
    if (it != _action.rend()) _action.erase(std::next(it).base());
}

void GameEventWrapper::Reflect(engine::TypeBuilder<GameEventWrapper>& t) {
    t.Field("_event", &GameEventWrapper::_event)
        .Field("_delay", &GameEventWrapper::_delay)
        .Field("Response", &GameEventWrapper::Response);
}

// The callback stores this wrapper's address, so the wrapper must not move while it is registered.
void GameEventWrapper::AddListener() {
    if (GameEvent* e = _event.get())
        e->AddListener(GameEvent::Action::Of<&GameEventWrapper::OnEventRaised>(this));
}

void GameEventWrapper::RemoveListener() {
    if (GameEvent* e = _event.get())
        e->RemoveListener(GameEvent::Action::Of<&GameEventWrapper::OnEventRaised>(this));
}

void GameEventWrapper::OnEventRaised() {
    if (_delay == 0) {
        Response.Invoke();
        return;
    }
    if (!_listener)
        throw engine::InvalidOperationError("GameEventWrapper: raised before Initialize");
    _listener->StartCoroutine(LateEventRaised(_delay));
}

engine::Routine GameEventWrapper::LateEventRaised(float delay) {
    co_await engine::WaitForSeconds{delay};
    Response.Invoke();
}

void GameEventListener::Reflect(engine::TypeBuilder<GameEventListener>& t) {
    t.Field("_gameEvents", &GameEventListener::_gameEvents);
}

// Written as a negated >= so that NaN is refused as well.
void GameEventListener::OnLoaded() {
    for (size_t i = 0; i < _gameEvents.size(); ++i)
        if (!(_gameEvents[i]._delay >= 0))
            throw engine::DataError("_gameEvents[" + std::to_string(i) +
                                    "]._delay: a delay cannot be negative");
}

void GameEventListener::Awake() {
    for (GameEventWrapper& w : _gameEvents) w.Initialize(this);
}

void GameEventListener::OnEnable() {
    for (GameEventWrapper& w : _gameEvents) w.AddListener();
}

void GameEventListener::OnDisable() {
    for (GameEventWrapper& w : _gameEvents) w.RemoveListener();
}
