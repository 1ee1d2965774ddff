/*
 * Registers the engine's analytics types, then the game's three components under the names level
 * data uses for them, each with engine::Behaviour given as its base.
 */
#include "game/analytics/analytics_types.h"

#include "engine/analytics/analytics_types.h"
#include "engine/data/reflection.h"
#include "game/analytics/analytics_importer.h"
#include "game/analytics/facebook_event_handler.h"
#include "game/analytics/facebook_init.h"

void RegisterGameAnalyticsTypes() {
    engine::RegisterAnalyticsTypes();
    engine::TypeRegistry& r = engine::TypeRegistry::Global();
    r.Register<AnalyticsImporter, engine::Behaviour>("AnalyticsImporter");
    r.Register<FacebookInit, engine::Behaviour>("FacebookInit");
    r.Register<FacebookEventHandler, engine::Behaviour>("FacebookEventHandler");
}
