#pragma once

// The game-analytics service. Its settings live on its own component, PlayAnalyticsAgent, which
// designers place in a template; Initialize reads them from the first live agent. Initialising
// queues one "initialise" record; later calls are traced and otherwise ignored.

#include <string>

#include "engine/analytics/analytics_service.h"
#include "engine/core/component.h"

namespace engine {

template <class T>
class TypeBuilder;

class PlayAnalyticsAgent : public Component {
public:
    std::string gameKey;
    std::string secretKey;
    std::string build;

    static void Reflect(TypeBuilder<PlayAnalyticsAgent>& t);
};

class PlayAnalytics : public AnalyticsService {
public:
    explicit PlayAnalytics(World& world) : AnalyticsService(world, "play") {}

    // Initialises from the first live PlayAnalyticsAgent. Without one it logs an error and stays
    // uninitialised (a later call may succeed).
    void Initialize();
    bool IsInitialized() const { return initialized_; }
    const std::string& build() const { return build_; }

private:
    bool initialized_ = false;
    std::string build_;
};

}  // namespace engine
