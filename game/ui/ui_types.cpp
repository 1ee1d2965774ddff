/*
 * Registers the panel classes, their state enumeration and the safe area component, with base
 * classes ahead of derived ones.
 */
#include "game/ui/ui_types.h"

#include "engine/data/reflection.h"
#include "game/framework/base_controller.h"
#include "game/ui/base_ui.h"
#include "game/ui/safe_area_helper.h"

void RegisterGameUiTypes() {
    engine::TypeRegistry& r = engine::TypeRegistry::Global();
    // The panels' base; a no-op when the framework registered it first.
    r.Register<BaseController, engine::Behaviour>("BaseController");
    r.RegisterEnum<UIState>("UIState", {{"Default", UIState::Default},
                                        {"Showing", UIState::Showing},
                                        {"Shown", UIState::Shown},
                                        {"Hiding", UIState::Hiding},
                                        {"Hidden", UIState::Hidden}});
    r.Register<UIActionHook>("UIActionHook");
    r.Register<BaseUI, BaseController>("BaseUI");
    // VictoryUI adds no members to BaseUI, yet it needs its own entry so that data can name it as
    // a separate type.
    r.Register<VictoryUI, BaseUI>("VictoryUI");
    r.Register<SafeAreaHelper, engine::Behaviour>("SafeAreaHelper");
}
