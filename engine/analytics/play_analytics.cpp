#include "engine/analytics/play_analytics.h"

#include "engine/analytics/secret.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/data/reflection.h"

namespace engine {

void PlayAnalyticsAgent::Reflect(TypeBuilder<PlayAnalyticsAgent>& t) {
    t.Field("gameKey", &PlayAnalyticsAgent::gameKey)
        .Field("secretKey", &PlayAnalyticsAgent::secretKey)
        .Field("build", &PlayAnalyticsAgent::build);
}

void PlayAnalytics::Initialize() {
    if (initialized_) {
        TraceOnly("initialise", {{"ok", true}, {"repeat", true}});
        return;
    }
    const PlayAnalyticsAgent* agent = world().FindFirstComponent<PlayAnalyticsAgent>();
    if (!agent) {
        TraceOnly("initialise", {{"ok", false}, {"reason", "no agent"}});
        Log::Error(
            "play analytics: cannot initialise: no live PlayAnalyticsAgent in the loaded "
            "scenes");
        return;
    }
    initialized_ = true;
    build_ = agent->build;
    Report("initialise", {{"gameKey", MaskSecret(agent->gameKey)},
                          {"secretKey", MaskSecret(agent->secretKey)},
                          {"build", build_}});
    if (agent->gameKey.empty() || agent->secretKey.empty())
        Log::Warning("play analytics: " + agent->Describe() +
                     " has no game key or secret key; events are queued but could not be sent");
}

}  // namespace engine
