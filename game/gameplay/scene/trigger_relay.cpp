/*
 * Forwards trigger contacts that pass the tag test to callback lists. It keeps no tally of who is
 * inside, so two matching colliders entering run onEnter twice.
 */
#include "game/gameplay/scene/trigger_relay.h"

#include "engine/core/game_object.h"
#include "engine/physics/collider.h"

void TriggerRelay::Reflect(engine::TypeBuilder<TriggerRelay>& t) {
    t.Field("tag", &TriggerRelay::tag)
        .Field("onEnter", &TriggerRelay::onEnter)
        .Field("onExit", &TriggerRelay::onExit);
}

bool TriggerRelay::Counts(const engine::Collider& other) const {
    return tag.empty() || other.gameObject().CompareTag(tag);
}

void TriggerRelay::OnTriggerEnter(engine::Collider& other) {
    if (Counts(other)) onEnter.Invoke();
}

void TriggerRelay::OnTriggerExit(engine::Collider& other) {
    if (Counts(other)) onExit.Invoke();
}
