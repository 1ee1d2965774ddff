/*
 * Passes each event straight on to the world's SocialAppEvents service; nothing is queued or
 * checked here.
 */
#include "game/analytics/facebook_event_handler.h"

#include <optional>

#include "engine/analytics/social_app_events.h"
#include "engine/core/world.h"

void FacebookEventHandler::SendEvent(const std::string& eventName, const engine::Json& parameters) {
    world().Service<engine::SocialAppEvents>().LogAppEvent(eventName, std::nullopt, parameters);
}
