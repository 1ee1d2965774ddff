#pragma once

// A trigger volume's contacts as level data: when a collider whose object carries `tag` enters
// or leaves a trigger collider on this object, the matching callback list runs. A bouncer's
// reach, for one, starts its punch this way.

#include <string>

#include "engine/core/component.h"
#include "engine/data/callback_list.h"
#include "engine/data/reflection.h"

class TriggerRelay : public engine::Behaviour {
public:
    static void Reflect(engine::TypeBuilder<TriggerRelay>& t);

    std::string tag;  // empty: every collider counts
    engine::CallbackList onEnter;
    engine::CallbackList onExit;

    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

private:
    bool Counts(const engine::Collider& other) const;
};
