/*
 * Moves a panel through its states and lets code and level data react. Show and Hide enter a
 * passing state and fire the matching animator trigger; SetShown and SetHidden enter the settled
 * state and do not touch the animator. All four go through SetCurrentState, which does the
 * reporting, and end with the virtual method for derived panels.
 */
#include "game/ui/base_ui.h"

#include "engine/core/error.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

std::string UIStateName(UIState state) {
    switch (state) {
        case UIState::Default:
            return "Default";
        case UIState::Showing:
            return "Showing";
        case UIState::Shown:
            return "Shown";
        case UIState::Hiding:
            return "Hiding";
        case UIState::Hidden:
            return "Hidden";
    }
    return std::to_string(static_cast<int32_t>(state));
}

void UIActionHook::Reflect(engine::TypeBuilder<UIActionHook>& t) {
    t.Field("OnShowing", &UIActionHook::OnShowing)
        .Field("OnShown", &UIActionHook::OnShown)
        .Field("OnHiding", &UIActionHook::OnHiding)
        .Field("OnHidden", &UIActionHook::OnHidden);
}

void BaseUI::Reflect(engine::TypeBuilder<BaseUI>& t) {
    t.Field("_parentPanel", &BaseUI::_parentPanel)
        .Field("_animator", &BaseUI::_animator)
        .Field("_hook", &BaseUI::_hook)
        .Operation("Show", &BaseUI::Show)
        .Operation("Hide", &BaseUI::Hide)
        .Operation("SetShown", &BaseUI::SetShown)
        .Operation("SetHidden", &BaseUI::SetHidden);
}

void BaseUI::OnLoaded() {
    // Checked at load because the operations and the log line use the rectangle without testing
    // it; the animator is tested at each use instead.
    if (!_parentPanel)
        throw engine::DataError("_parentPanel is not set: a panel needs its rectangle");
}

void BaseUI::Init() {
    gameObject().SetActive(true);
}

// The new state is stored before anyone is told, so a subscriber reading CurrentState sees it.
// Setting the same state again reports nothing, though the calling operation still runs its other
// steps. If a subscriber changes the state, that nested change is reported in full before the
// outer one reaches the log and the callback lists.
void BaseUI::SetCurrentState(UIState value) {
    const UIState old = _currentState;
    _currentState = value;
    if (value == old) return;
    if (OnStateChanged.HasSubscribers()) OnStateChanged.Invoke(value);
    engine::Log::Info(_parentPanel->gameObject().name() + " " + UIStateName(value));
    InvokeActionHooks(value);
}

void BaseUI::InvokeActionHooks(UIState state) {
    switch (state) {
        case UIState::Showing:
            _hook.OnShowing.Invoke();
            break;
        case UIState::Shown:
            _hook.OnShown.Invoke();
            break;
        case UIState::Hiding:
            _hook.OnHiding.Invoke();
            break;
        case UIState::Hidden:
            _hook.OnHidden.Invoke();
            break;
        default:
            break;
    }
}

void BaseUI::Show() {
    // Listeners hear Showing before the panel's object is activated, whereas SetShown activates it
    // first.
    SetCurrentState(UIState::Showing);
    _parentPanel->gameObject().SetActive(true);
    if (_animator) _animator->SetTrigger(param_Showing);
    OnShowing();
}

void BaseUI::Hide() {
    SetCurrentState(UIState::Hiding);
    // The panel stays active while its hide animation plays.
    if (_animator) _animator->SetTrigger(param_Hiding);
    OnHiding();
}

void BaseUI::SetShown() {
    _parentPanel->gameObject().SetActive(true);
    SetCurrentState(UIState::Shown);
    OnShown();
}

void BaseUI::SetHidden() {
    // Reported before the object is switched off, so listeners still find it as it was.
    SetCurrentState(UIState::Hidden);
    _parentPanel->gameObject().SetActive(false);
    OnHidden();
}
