#pragma once

namespace engine {

// Registers the analytics types level data can name: the components AttributionAgent and
// PlayAnalyticsAgent (gameKey, secretKey, build) and the data asset SocialAppEventsSettings
// (appId, clientToken). Idempotent.
void RegisterAnalyticsTypes();

}  // namespace engine
