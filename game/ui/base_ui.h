#pragma once

// Screen panels that show and hide through their animations. A panel is a controller of the
// hub. Every change of its state is reported three ways, in this order: to code subscribers,
// to the development log ("ResultPanel Shown") and to the panel's callback lists from level
// data. The show and hide animations end by calling SetShown and SetHidden.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/core/ref.h"
#include "engine/data/callback_list.h"
#include "engine/data/reflection.h"
#include "engine/ui/ui_elements.h"
#include "game/framework/base_controller.h"

enum class UIState : int32_t {
    Default = 0,
    Showing = 1,
    Shown = 2,
    Hiding = 3,
    Hidden = 4,
};

// The member's name, or its number for a value outside the enumeration.
std::string UIStateName(UIState state);

// The callback lists of a panel's states, set in level data. Any of them may be left out.
struct UIActionHook {
    static void Reflect(engine::TypeBuilder<UIActionHook>& t);

    engine::CallbackList OnShowing;
    engine::CallbackList OnShown;
    engine::CallbackList OnHiding;
    engine::CallbackList OnHidden;
};

// Code subscribers of a panel's state changes.
class UIStateChanged {
public:
    void AddListener(std::function<void(UIState)> listener) {
        listeners_.push_back(std::move(listener));
    }
    void RemoveAllListeners() { listeners_.clear(); }
    bool HasSubscribers() const { return !listeners_.empty(); }
    // Calls the subscribers of the moment the change starts; ones added meanwhile hear the
    // next change. Each is copied before its call, since a subscriber that subscribes others
    // may move the list while it runs.
    void Invoke(UIState state) const {
        const size_t count = listeners_.size();
        for (size_t i = 0; i < count && i < listeners_.size(); ++i) {
            const std::function<void(UIState)> listener = listeners_[i];
            listener(state);
        }
    }

private:
    std::vector<std::function<void(UIState)>> listeners_;
};

class BaseUI : public BaseController {
public:
    static void Reflect(engine::TypeBuilder<BaseUI>& t);
    void OnLoaded() override;

    // Activates the panel controller's own object (not the panel rectangle).
    void Init() override;

    UIState CurrentState() const { return _currentState; }

    void Show();
    void Hide();
    // Called when the show or hide animation has finished.
    void SetShown();
    void SetHidden();

    // Runs the callback list of `_hook` that belongs to `state`.
    void InvokeActionHooks(UIState state);

    UIStateChanged OnStateChanged;

protected:
    // For derived panels; called after each operation's own steps.
    virtual void OnShowing() {}
    virtual void OnShown() {}
    virtual void OnHiding() {}
    virtual void OnHidden() {}

    engine::Ref<engine::RectTransform> _parentPanel;  // required
    engine::Ref<engine::Animator> _animator;          // optional
    int param_Hiding = engine::Animator::StringToHash("Hiding");
    int param_Showing = engine::Animator::StringToHash("Showing");
    UIState _currentState = UIState::Default;
    UIActionHook _hook;

private:
    void SetCurrentState(UIState value);
};

class VictoryUI : public BaseUI {};
