/*
 * Puts the analytics types into the global type registry, each under its base type and a fixed
 * name, once the engine's own types are registered.
 */
#include "engine/analytics/analytics_types.h"

#include "engine/analytics/analytics_sender.h"
#include "engine/analytics/install_attribution.h"
#include "engine/analytics/play_analytics.h"
#include "engine/analytics/social_app_events.h"
#include "engine/data/engine_types.h"
#include "engine/data/reflection.h"

namespace engine {

void RegisterAnalyticsTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterEngineTypes();
    TypeRegistry& r = TypeRegistry::Global();
    // The strings are the names data is looked up by, so renaming one breaks data that uses it.
    r.Register<AttributionAgent, Component>("AttributionAgent");
    r.Register<PlayAnalyticsAgent, Component>("PlayAnalyticsAgent");
    r.Register<SocialAppEventsSettings, Asset>("SocialAppEventsSettings");
    r.Register<CollectorSettings, Asset>("CollectorSettings");
}

}  // namespace engine
