#pragma once

// Starts the social network's service, records the app activation and stops the game clock
// while the service's own screens hide the game.

#include "engine/core/component.h"
#include "engine/data/reflection.h"

class FacebookInit : public engine::Behaviour {
public:
    static constexpr const char* kInitFailedMessage = "Failed to Initialize the Facebook SDK";

    void Awake() override;
    void InitCallback();
    void OnHideGame(bool isGameShown);

    static void Reflect(engine::TypeBuilder<FacebookInit>& t);
};
