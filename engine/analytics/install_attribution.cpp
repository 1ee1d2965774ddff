/*
 * Starts the attribution service once from a configuration and filters its log messages by level.
 * Start checks the token and looks for a live, correctly named agent before it changes any state,
 * then copies the settings, reports a masked "start" record and begins sending. The stored level
 * then decides which messages LogAt lets through.
 */
#include "engine/analytics/install_attribution.h"

#include "engine/analytics/secret.h"
#include "engine/core/error.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace engine {

const char* AttributionEnvironmentName(AttributionEnvironment environment) {
    return environment == AttributionEnvironment::Production ? "production" : "sandbox";
}

const char* AttributionLogLevelName(AttributionLogLevel level) {
    switch (level) {
        case AttributionLogLevel::Verbose:
            return "verbose";
        case AttributionLogLevel::Debug:
            return "debug";
        case AttributionLogLevel::Info:
            return "info";
        case AttributionLogLevel::Warn:
            return "warn";
        case AttributionLogLevel::Error:
            return "error";
        case AttributionLogLevel::Assert:
            return "assert";
        case AttributionLogLevel::Suppress:
            return "suppress";
    }
    // Reached only by a value outside the enumerators.
    return "info";
}

AttributionConfig::AttributionConfig(std::string appToken, AttributionEnvironment environment,
                                     bool allowSuppressLogLevel)
    : appToken_(std::move(appToken)),
      environment_(environment),
      allowSuppressLogLevel_(allowSuppressLogLevel) {}

// Resolved on reading, not in SetLogLevel, so the level that was asked for stays stored unchanged.
AttributionLogLevel AttributionConfig::logLevel() const {
    if (logLevel_ == AttributionLogLevel::Suppress && !allowSuppressLogLevel_)
        return AttributionLogLevel::Assert;
    return logLevel_;
}

// Rejects a misplaced agent as it wakes; Start checks the name again through HasLiveAgent.
void AttributionAgent::Awake() {
    if (gameObject().name() != InstallAttribution::kAgentObjectName)
        throw InvalidOperationError(Describe() +
                                    ": the install-attribution agent must sit on an "
                                    "object named '" +
                                    InstallAttribution::kAgentObjectName + "'");
}

namespace {
// An agent on an object with another name does not count, so the search goes on past it.
bool HasLiveAgent(World& world) {
    std::vector<AttributionAgent*> agents;
    world.FindComponents(agents);
    for (AttributionAgent* a : agents)
        if (a->gameObject().name() == InstallAttribution::kAgentObjectName) return true;
    return false;
}
}  // namespace

void InstallAttribution::Start(const AttributionConfig& config) {
    if (started_) {
        // Filtered by the level the first start stored: at Error or above this warning is not
        // written.
        LogAt(AttributionLogLevel::Warn,
              "install attribution: already started; a second start is ignored");
        return;
    }
    if (config.appToken().empty())
        throw InvalidOperationError("install attribution: cannot start without an app token");
    if (!HasLiveAgent(world()))
        throw InvalidOperationError(
            std::string("install attribution: cannot start: no live AttributionAgent on an "
                        "object named '") +
            kAgentObjectName + "'");
    // Set only after both checks pass, so a Start that threw can be tried again.
    started_ = true;
    environment_ = config.environment();
    logLevel_ = config.logLevel();
    sendInBackground_ = config.sendInBackground();
    // The record and the log line get the masked token; only StartSending receives the full one.
    Report("start", {{"appToken", MaskSecret(config.appToken())},
                     {"environment", AttributionEnvironmentName(environment_)},
                     {"logLevel", AttributionLogLevelName(logLevel_)},
                     {"sendInBackground", sendInBackground_}});
    StartSending(config.appToken());
    LogAt(AttributionLogLevel::Info, std::string("install attribution: started (") +
                                         AttributionEnvironmentName(environment_) + ", token " +
                                         MaskSecret(config.appToken()) + ")");
}

void InstallAttribution::LogAt(AttributionLogLevel level, const std::string& message) const {
    // Relies on the enumerators running from Verbose up to Suppress. At Warn, an Info message is
    // dropped and an Error passes. The second test also stops a message whose own level is
    // Suppress.
    if (level < logLevel_ || logLevel_ == AttributionLogLevel::Suppress) return;
    if (level >= AttributionLogLevel::Error)
        Log::Error(message);
    else if (level == AttributionLogLevel::Warn)
        Log::Warning(message);
    else
        Log::Info(message);
}

}  // namespace engine
