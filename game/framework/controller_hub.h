#pragma once

// The controller hub: owns every controller of the game, keyed by each controller's exact
// class, initialises them in list order at creation and then announces that start-up is done.

#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/data/reflection.h"
#include "game/events/game_event.h"
#include "game/framework/base_controller.h"
#include "game/framework/singleton.h"

class ControllerHub : public TolvaneCore::Singleton::PersistentSingleton<ControllerHub> {
public:
    std::vector<engine::Ref<BaseController>> controllersPriorityList;
    engine::Ref<GameEvent> controllersInitializedEvent;

    // The controller registered under exactly T (not a base of its class). Throws
    // NotFoundError when T is not registered or no hub exists yet.
    template <class T>
    static T& Get() {
        ControllerHub* hub = instance.get();
        if (!hub) throw engine::NotFoundError(NoHubMessage(typeid(T)));
        auto it = hub->controllers.find(std::type_index(typeid(T)));
        if (it == hub->controllers.end()) throw engine::NotFoundError(NotFoundMessage(typeid(T)));
        BaseController* c = it->second.get();
        if (!c) throw engine::NotFoundError(GoneMessage(typeid(T)));
        return static_cast<T&>(*c);
    }

    void Awake() override;
    // Throws what Awake would for the list: an empty slot, or a class listed twice.
    void CheckList() const;

    // Registered classes in order of addition.
    const std::vector<std::type_index>& registrationOrder() const { return order_; }

    static void Reflect(engine::TypeBuilder<ControllerHub>& t);

private:
    static std::string NoHubMessage(const std::type_info& type);
    static std::string NotFoundMessage(const std::type_info& type);
    static std::string GoneMessage(const std::type_info& type);

    void Populate();
    void InitializeAll();

    std::unordered_map<std::type_index, engine::Handle<BaseController>> controllers;
    std::vector<std::type_index> order_;
};
