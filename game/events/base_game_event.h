#pragma once

// Typed events: each raise hands a data record to every callback, and each listener component
// serves one event.

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/error.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/data/asset.h"
#include "engine/data/callback_list.h"
#include "engine/data/reflection.h"
#include "game/events/callback.h"

template <class T>
class BaseGameEvent : public engine::Asset {
public:
    using Action = events_detail::Callback<const T&>;

    BaseGameEvent() : _action{NoopAction()} {}

    // Calls the callbacks registered when the raise starts, in order of adding, with `item`.
    void Invoke(const T& item) {
        const std::vector<Action> snapshot = _action;
        for (const Action& a : snapshot) a(item);
    }
    void AddListener(Action callback) { _action.push_back(callback); }
    // Removes the last entry equal to `callback`; nothing if there is none.
    void RemoveListener(Action callback) {
        auto it = std::find(_action.rbegin(), _action.rend(), callback);
        if (it != _action.rend()) _action.erase(std::next(it).base());
    }

    size_t listenerCount() const { return _action.size(); }

private:
    // One per record class, shared by all its events.
    static Action NoopAction() {
        static const Action noop{nullptr, [](void*, const T&) {}};
        return noop;
    }

    std::vector<Action> _action;
};

template <class T, class TGameEvent, class TResponse>
class BaseGameEventListener : public engine::Behaviour {
public:
    engine::Ref<TGameEvent> _event;
    float _delay = 0;
    TResponse Response;

    void OnLoaded() override {
        if (!_event) throw engine::DataError("_event: a listener needs the event it serves");
        if (!(_delay >= 0)) throw engine::DataError("_delay: a delay cannot be negative");
    }
    void OnEnable() override { _event->AddListener(Self()); }
    void OnDisable() override {
        // An event gone with its asset database has nobody left to call.
        if (TGameEvent* e = _event.get()) e->RemoveListener(Self());
    }

    template <class D>
    static void Reflect(engine::TypeBuilder<D>& t) {
        t.Field("_event", &BaseGameEventListener::_event)
            .Field("_delay", &BaseGameEventListener::_delay)
            .Field("Response", &BaseGameEventListener::Response);
    }

private:
    typename TGameEvent::Action Self() {
        return TGameEvent::Action::template Of<&BaseGameEventListener::OnEventRaised>(this);
    }

    void OnEventRaised(const T& t) {
        if (_delay != 0) {
            StartCoroutine(LateEventRaised(t, _delay));
            return;
        }
        Response.Invoke(t);
    }

    engine::Routine LateEventRaised(T t, float delay) {
        co_await engine::WaitForSeconds{delay};
        Response.Invoke(t);
    }
};
