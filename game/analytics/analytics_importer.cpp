/*
 * Brings up install attribution, social app events and game analytics, in that order, when the
 * component starts. A missing attribution token skips only the first step. The objects made for
 * the first two are kept across scene loads.
 */
#include "game/analytics/analytics_importer.h"

#include <cstdlib>

#include "engine/analytics/install_attribution.h"
#include "engine/analytics/play_analytics.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "game/analytics/facebook_init.h"
#include "game/framework/template_copy.h"

void AnalyticsImporter::Reflect(engine::TypeBuilder<AnalyticsImporter>& t) {
    t.Field("analyticsTemplate", &AnalyticsImporter::analyticsTemplate)
        .Field("_androidToken", &AnalyticsImporter::_androidToken)
        .Field("_iosToken", &AnalyticsImporter::_iosToken);
}

void AnalyticsImporter::Start() {
    StartInstallAttribution();
    StartSocialAppEvents();
    StartGameAnalytics();
}

// A token in the level data wins; the environment is read only when that one is empty. If both are
// empty, the method returns before it creates an agent object or starts the service.
void AnalyticsImporter::StartInstallAttribution() {
    // The shipped data leaves the token empty; a build for the stores sets it in the
    // environment rather than in the repository.
    if (_androidToken.empty())
        if (const char* fromEnv = std::getenv("GHOST_ATTRIBUTION_TOKEN")) _androidToken = fromEnv;
    if (_androidToken.empty()) return;
    engine::AttributionConfig config(_androidToken, engine::AttributionEnvironment::Production,
                                     true);
    config.SetLogLevel(engine::AttributionLogLevel::Info);
    config.SetSendInBackground(true);
    engine::GameObject& go = world().CreateObject(engine::InstallAttribution::kAgentObjectName);
    go.AddComponent<engine::AttributionAgent>();
    world().DontDestroyOnLoad(go);
    world().Service<engine::InstallAttribution>().Start(config);
}

void AnalyticsImporter::StartSocialAppEvents() {
    engine::GameObject& go = world().CreateObject("FacebookInit");
    go.AddComponent<FacebookInit>();
    world().DontDestroyOnLoad(go);
}

void AnalyticsImporter::StartGameAnalytics() {
    // An agent already in the world is used as it is, so a second copy is not made; Initialize
    // runs in both cases. The template is dereferenced only when no agent is found.
    if (!world().FindFirstComponent<engine::PlayAnalyticsAgent>()) {
        engine::GameObject& copy = TolvaneCore::InstantiateAtOwnPose(world(), *analyticsTemplate);
        copy.SetActive(true);
    }
    world().Service<engine::PlayAnalytics>().Initialize();
}
