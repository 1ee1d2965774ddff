#pragma once

// The one entry point for app events sent to the social network's service.

#include <string>

#include "engine/data/reflection.h"
#include "game/framework/singleton.h"

class FacebookEventHandler
    : public TolvaneCore::Singleton::NonPersistentSingleton<FacebookEventHandler> {
public:
    // Logs one app event with no value to sum and `parameters` (a JSON object) unchanged.
    void SendEvent(const std::string& eventName, const engine::Json& parameters);

    static void Reflect(engine::TypeBuilder<FacebookEventHandler>&) {}
};
