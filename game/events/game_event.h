#pragma once

// The argument-less event asset and the listener component that connects events to responses
// set in level data, each with an optional delay.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/data/asset.h"
#include "engine/data/callback_list.h"
#include "engine/data/reflection.h"
#include "game/events/callback.h"

class GameEventListener;

class GameEvent : public engine::Asset {
public:
    using Action = events_detail::Callback<>;

    GameEvent();

    // Calls the callbacks registered when the raise starts, in order of adding. An exception
    // stops the raise there and goes on to the sender.
    void Invoke();
    void AddListener(Action callback);
    // Removes the last entry equal to `callback`; nothing if there is none.
    void RemoveListener(Action callback);

    size_t listenerCount() const { return _action.size(); }

private:
    std::vector<Action> _action;
};

// Responses of one subscription, called in order with no argument.
class GameEventResponse : public engine::CallbackList {};

class GameEventWrapper {
public:
    engine::Ref<GameEvent> _event;
    float _delay = 0;
    GameEventResponse Response;

    void Initialize(GameEventListener* listener) { _listener = listener; }
    void AddListener();
    void RemoveListener();

    static void Reflect(engine::TypeBuilder<GameEventWrapper>& t);

private:
    void OnEventRaised();
    engine::Routine LateEventRaised(float delay);

    GameEventListener* _listener = nullptr;
};

class GameEventListener : public engine::Behaviour {
public:
    std::vector<GameEventWrapper> _gameEvents;

    void OnLoaded() override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    static void Reflect(engine::TypeBuilder<GameEventListener>& t);
};

namespace engine {
template <>
struct Codec<GameEventResponse> : Codec<CallbackList> {};
}  // namespace engine
