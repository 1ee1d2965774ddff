/*
 * Activates the app at once if the social service is already initialised; otherwise Awake gives
 * Init two callbacks, one to activate the app or log the failure, one to freeze and resume the
 * game.
 */
#include "game/analytics/facebook_init.h"

#include "engine/analytics/social_app_events.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/world.h"

void FacebookInit::Awake() {
    auto& sdk = world().Service<engine::SocialAppEvents>();
    if (sdk.IsInitialized()) {
        sdk.ActivateApp();
        return;
    }
    sdk.Init(
        *this, [this] { InitCallback(); }, [this](bool isGameShown) { OnHideGame(isGameShown); });
}

void FacebookInit::InitCallback() {
    auto& sdk = world().Service<engine::SocialAppEvents>();
    if (sdk.IsInitialized())
        sdk.ActivateApp();
    else
        engine::Log::Error(kInitFailedMessage);
}

// Hidden means time scale 0 and paused audio; shown sets the scale to 1, whatever it was before.
void FacebookInit::OnHideGame(bool isGameShown) {
    world().time().timeScale = isGameShown ? 1.0f : 0.0f;
    world().Service<engine::Audio>().SetPaused(!isGameShown);
}

void FacebookInit::Reflect(engine::TypeBuilder<FacebookInit>& t) {
    t.Operation("OnHideGame", &FacebookInit::OnHideGame);
}
