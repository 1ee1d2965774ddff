/*
 * Runs the social app-events service: initialisation is requested by Init but completed in the
 * next Input phase, which then calls the owner back. Settings come from UseSettings or, failing
 * that, from a data file loaded on demand. App events are reported whether or not initialisation
 * has succeeded, each carrying that state in its "initialised" field. Callbacks run through
 * GuardCall on behalf of the owner passed to Init.
 */
#include "engine/analytics/social_app_events.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/analytics/secret.h"
#include "engine/core/component.h"
#include "engine/core/error.h"
#include "engine/core/log.h"
#include "engine/data/asset_database.h"
#include "engine/data/reflection.h"

namespace engine {

void SocialAppEventsSettings::Reflect(TypeBuilder<SocialAppEventsSettings>& t) {
    t.Field("appId", &SocialAppEventsSettings::appId)
        .Field("clientToken", &SocialAppEventsSettings::clientToken);
}

SocialAppEvents::SocialAppEvents(World& world) : AnalyticsService(world, "social") {
    world.SubscribePhase(FramePhase::Input, PhaseSlot::SocialAppEvents, *this);
}

// Only stores the request. A second Init before the Input phase replaces the owner and both
// callbacks, so one completion serves the later call.
void SocialAppEvents::Init(Component& owner, InitCallback onInitComplete, HideCallback onHideGame) {
    owner_ = Handle<Component>(&owner);
    onInitComplete_ = std::move(onInitComplete);
    onHideGame_ = std::move(onHideGame);
    initPending_ = true;
    TraceOnly("initialiseRequested", Json::object());
}

void SocialAppEvents::OnPhase(FramePhase phase) {
    if (phase == FramePhase::Input && initPending_) CompleteInit();
}

void SocialAppEvents::UseSettings(std::string appId, std::string clientToken) {
    appId_ = std::move(appId);
    clientToken_ = std::move(clientToken);
    // Like the other keys, the token stays out of the repository: the environment may give it.
    const char* fromEnv = clientToken_.empty() ? std::getenv("GHOST_SOCIAL_CLIENT_TOKEN") : nullptr;
    if (fromEnv) clientToken_ = fromEnv;
    // Makes LoadSettings return at once, so settings given here take precedence over the file.
    haveSettings_ = true;
}

bool SocialAppEvents::LoadSettings() {
    if (haveSettings_) return true;
    AssetDatabase& assets = world().assets();
    std::filesystem::path file =
        std::filesystem::path(assets.dataRoot()) / AssetDatabase::FileOf(kSettingsPath);
    std::error_code ec;
    // A missing file is reported through the return value alone; a file that exists but cannot be
    // loaded is also logged.
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    try {
        const auto& settings = assets.Load<SocialAppEventsSettings>(kSettingsPath);
        UseSettings(settings.appId, settings.clientToken);
        return true;
    } catch (const Error& e) {
        Log::Error(std::string("social app events: cannot read the settings: ") + e.what());
        return false;
    }
}

void SocialAppEvents::CompleteInit() {
    // Cleared before the callback runs, so an Init made inside it sets the flag again and is
    // completed in a later Input phase.
    initPending_ = false;
    // Once initialised, a further Init skips the settings and only gets its callback. After a
    // failure, the next Init tries the settings again.
    if (!initialized_) {
        const char* reason = nullptr;
        if (!LoadSettings())
            reason = "no settings";
        else if (appId_.empty())
            reason = "no app id";
        initialized_ = reason == nullptr;
        Json fields = {{"ok", initialized_},
                       {"appId", MaskSecret(appId_)},
                       {"clientToken", MaskSecret(clientToken_)}};
        if (reason) fields["reason"] = reason;
        TraceOnly("initialise", std::move(fields));
        if (initialized_) StartSending(clientToken_);
    }
    // The callback also runs when initialisation failed; it is given no result.
    if (!owner_ || !onInitComplete_) return;
    // Init called from inside the callback replaces it: run a copy so the running one lives on.
    InitCallback callback = onInitComplete_;
    world().GuardCall(owner_.get(), "social app events init callback", callback);
}

void SocialAppEvents::ActivateApp() {
    Report("activateApp", {{"initialised", initialized_}});
}

void SocialAppEvents::LogAppEvent(const std::string& name, std::optional<double> valueToSum,
                                  const Json& parameters) {
    if (name.empty()) throw InvalidOperationError("social app events: an app event needs a name");
    if (!parameters.is_null() && !parameters.is_object())
        throw InvalidOperationError("social app events: the parameters of '" + name +
                                    "' must be an object");
    // JSON has no form for NaN or infinity, so they are refused before a record is built.
    if (valueToSum && !std::isfinite(*valueToSum))
        throw InvalidOperationError("social app events: the value to sum of '" + name +
                                    "' is not a finite number");
    Json fields = Json::object();
    fields["name"] = name;
    // A missing value is written as null, which keeps it distinct from a real 0.
    fields["valueToSum"] = valueToSum ? Json(*valueToSum) : Json();
    fields["parameters"] = parameters.is_null() ? Json::object() : parameters;
    fields["initialised"] = initialized_;
    Report("appEvent", std::move(fields));
}

void SocialAppEvents::RaiseHideGame(bool isGameShown) {
    bool deliver = owner_ && onHideGame_;
    // Traced even when nobody receives it, with "delivered" telling the two cases apart.
    TraceOnly("hideGame", {{"isGameShown", isGameShown}, {"delivered", deliver}});
    if (!deliver) return;
    // Copied because the callback may call Init, which would replace the stored one while it runs.
    HideCallback callback = onHideGame_;
    world().GuardCall(owner_.get(), "social app events hide callback",
                      [&] { callback(isGameShown); });
}

}  // namespace engine
