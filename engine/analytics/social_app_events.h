#pragma once

// The social network's app-events service. Initialisation completes at the start of the next
// frame, as a real network round trip would, and then calls the completion callback; the
// service counts as initialised when its settings name an app id. The hide callback tells the
// game when the service's own screens hide it and show it again: offline those screens do not
// exist, so RaiseHideGame drives the callback from outside (the headless runner, tests).
//
// Settings come from configuration (UseSettings) or from the data asset kSettingsPath; the app
// id and client token are shown masked wherever they are reported.

#include <functional>
#include <optional>
#include <string>

#include "engine/analytics/analytics_service.h"
#include "engine/core/object.h"
#include "engine/data/asset.h"

namespace engine {

class Component;
template <class T>
class TypeBuilder;

// Data asset "analytics/SocialAppEvents": the app's identity with the social network.
class SocialAppEventsSettings : public Asset {
public:
    std::string appId;
    std::string clientToken;

    static void Reflect(TypeBuilder<SocialAppEventsSettings>& t);
};

class SocialAppEvents : public AnalyticsService {
public:
    static constexpr const char* kSettingsPath = "analytics/SocialAppEvents";

    using InitCallback = std::function<void()>;
    using HideCallback = std::function<void(bool isGameShown)>;

    explicit SocialAppEvents(World& world);

    bool IsInitialized() const { return initialized_; }

    // Starts initialisation; `onInitComplete` runs at the start of the next frame, after which
    // IsInitialized tells whether it worked. `onHideGame` is kept for RaiseHideGame. Both belong
    // to `owner` and are not called once it is destroyed. Calling again replaces the callbacks.
    void Init(Component& owner, InitCallback onInitComplete, HideCallback onHideGame);

    // Records that the app came to the foreground.
    void ActivateApp();
    // Records one app event. `parameters` is an object of any values (or null for none);
    // `valueToSum` must be finite when given. Events logged before initialisation are queued
    // all the same. Throws InvalidOperationError for an empty name or bad arguments.
    void LogAppEvent(const std::string& name, std::optional<double> valueToSum,
                     const Json& parameters);

    // The service hides the game (false) or shows it again (true): calls the hide callback.
    void RaiseHideGame(bool isGameShown);

    // Settings from configuration; used in place of the data asset.
    void UseSettings(std::string appId, std::string clientToken);

    void OnPhase(FramePhase phase) override;

private:
    void CompleteInit();
    bool LoadSettings();

    bool initialized_ = false;
    bool initPending_ = false;
    bool haveSettings_ = false;
    std::string appId_;
    std::string clientToken_;
    Handle<Component> owner_;
    InitCallback onInitComplete_;
    HideCallback onHideGame_;
};

}  // namespace engine
