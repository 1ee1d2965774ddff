#pragma once

// The install-attribution service. A game builds a configuration from its app token, installs
// the service's agent component on an object with the name the service requires, and starts
// the service once:
//
//   engine::AttributionConfig config(token, engine::AttributionEnvironment::Production, true);
//   config.SetLogLevel(engine::AttributionLogLevel::Info);
//   config.SetSendInBackground(true);
//   auto& go = world.CreateObject(engine::InstallAttribution::kAgentObjectName);
//   go.AddComponent<engine::AttributionAgent>();
//   world.DontDestroyOnLoad(go);
//   world.Service<engine::InstallAttribution>().Start(config);
//
// Offline, starting queues one "start" record. The token is kept in memory only; the trace, the
// log and the queue show it masked.

#include <string>

#include "engine/analytics/analytics_service.h"
#include "engine/core/component.h"

namespace engine {

enum class AttributionEnvironment { Sandbox, Production };
const char* AttributionEnvironmentName(AttributionEnvironment environment);

// How much the service writes to the development log, from everything (Verbose) to nothing
// (Suppress, honoured only when the configuration allows it).
enum class AttributionLogLevel { Verbose, Debug, Info, Warn, Error, Assert, Suppress };
const char* AttributionLogLevelName(AttributionLogLevel level);

class AttributionConfig {
public:
    AttributionConfig(std::string appToken, AttributionEnvironment environment,
                      bool allowSuppressLogLevel);

    void SetLogLevel(AttributionLogLevel level) { logLevel_ = level; }
    void SetSendInBackground(bool value) { sendInBackground_ = value; }

    const std::string& appToken() const { return appToken_; }
    AttributionEnvironment environment() const { return environment_; }
    bool allowSuppressLogLevel() const { return allowSuppressLogLevel_; }
    bool sendInBackground() const { return sendInBackground_; }
    // The level in force: Suppress without permission falls back to Assert (the quietest level
    // that still reports faults).
    AttributionLogLevel logLevel() const;

private:
    std::string appToken_;
    AttributionEnvironment environment_;
    bool allowSuppressLogLevel_;
    AttributionLogLevel logLevel_ = AttributionLogLevel::Info;
    bool sendInBackground_ = false;
};

// The service's own component. It must sit on an object named kAgentObjectName; Start refuses
// to run without a live one.
class AttributionAgent : public Component {
public:
    void Awake() override;
};

class InstallAttribution : public AnalyticsService {
public:
    static constexpr const char* kAgentObjectName = "InstallAttribution";

    explicit InstallAttribution(World& world) : AnalyticsService(world, "attribution") {}

    // Starts the service. Throws InvalidOperationError for an empty token or when no live
    // AttributionAgent sits on an object named kAgentObjectName. A second start is ignored with
    // a warning.
    void Start(const AttributionConfig& config);

    bool started() const { return started_; }
    AttributionEnvironment environment() const { return environment_; }
    AttributionLogLevel logLevel() const { return logLevel_; }
    bool sendInBackground() const { return sendInBackground_; }

private:
    void LogAt(AttributionLogLevel level, const std::string& message) const;

    bool started_ = false;
    AttributionEnvironment environment_ = AttributionEnvironment::Sandbox;
    AttributionLogLevel logLevel_ = AttributionLogLevel::Info;
    bool sendInBackground_ = false;
};

}  // namespace engine
