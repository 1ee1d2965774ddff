#pragma once

// Starts the three analytics services once, on its first frame: install attribution, the
// social network's app events, then game analytics. Tokens come from level data only.

#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/data/object_template.h"
#include "engine/data/reflection.h"

class AnalyticsImporter : public engine::Behaviour {
public:
    engine::Ref<engine::ObjectTemplate> analyticsTemplate;
    std::string _androidToken;
    std::string _iosToken;

    void Start() override;

    static void Reflect(engine::TypeBuilder<AnalyticsImporter>& t);

private:
    void StartInstallAttribution();
    void StartSocialAppEvents();
    void StartGameAnalytics();
};
