/*
 * Initialises game analytics from the first agent component found in the world. Keys missing from
 * the agent's data are looked up in the environment, then a masked record is reported and sending
 * starts with the game key.
 */
#include "engine/analytics/play_analytics.h"

#include <cstdlib>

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
    // A repeat leaves the build and keys of the first successful call in force, even if the agent
    // has changed since.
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
    // Set only once an agent is found, so a failed call can be repeated.
    initialized_ = true;
    build_ = agent->build;
    // Keys stay out of the repository: empty in data, they may come from the environment.
    auto keyOr = [](const std::string& value, const char* variable) {
        // The environment is consulted only for an empty value; with the variable unset as well,
        // the key stays empty.
        const char* fromEnv = value.empty() ? std::getenv(variable) : nullptr;
        return fromEnv ? std::string(fromEnv) : value;
    };
    const std::string gameKey = keyOr(agent->gameKey, "GHOST_GAME_KEY");
    const std::string secretKey = keyOr(agent->secretKey, "GHOST_SECRET_KEY");
    Report("initialise", {{"gameKey", MaskSecret(gameKey)},
                          {"secretKey", MaskSecret(secretKey)},
                          {"build", build_}});
    // Called even when a key is missing; that case adds only the log line below.
    StartSending(gameKey);
    if (gameKey.empty() || secretKey.empty())
        Log::Info("play analytics: " + agent->Describe() +
                  " has no game key or secret key (GHOST_GAME_KEY, GHOST_SECRET_KEY); events "
                  "are kept in the queue");
}

}  // namespace engine
