/*
 * Fills the controller registry from the list set in the data and runs the start-up sequence from
 * Awake. The map answers lookups by exact class, while order_ keeps the list's order, which an
 * unordered map would lose. The message builders at the end word the three ways a lookup can fail.
 */
#include "game/framework/controller_hub.h"

#include <algorithm>

void ControllerHub::Reflect(engine::TypeBuilder<ControllerHub>& t) {
    t.Field("controllersPriorityList", &ControllerHub::controllersPriorityList)
        .Field("controllersInitializedEvent", &ControllerHub::controllersInitializedEvent);
}

// The event goes out last, so its listeners find every listed controller initialised. An exception
// from the list check or from an Init leaves it unraised.
void ControllerHub::Awake() {
    PersistentSingleton::Awake();
    Populate();
    InitializeAll();
    controllersInitializedEvent->Invoke();
}

void ControllerHub::CheckList() const {
    std::vector<std::type_index> seen;
    for (size_t i = 0; i < controllersPriorityList.size(); ++i) {
        const BaseController* c = controllersPriorityList[i].get();
        const std::string where =
            Describe() + ": controllersPriorityList[" + std::to_string(i) + "]";
        if (!c) throw engine::EmptyReferenceError(where + " is empty");
        // typeid of the object gives its concrete class, so two different subclasses of one base
        // may both be listed, while a list of A, B, A throws at index 2.
        std::type_index type(typeid(*c));
        if (std::find(seen.begin(), seen.end(), type) != seen.end())
            throw engine::DuplicateKeyError(where + ": a " + engine::TypeNameOf(typeid(*c)) +
                                            " is already registered");
        seen.push_back(type);
    }
}

void ControllerHub::Populate() {
    // The whole registry is filled before the first Init, so every Init may look up any
    // controller of the list.
    CheckList();
    // CheckList has already ruled out empty slots and repeated classes; without it, emplace would
    // silently keep the first of two while order_ took both.
    for (const engine::Ref<BaseController>& ref : controllersPriorityList) {
        BaseController* c = ref.get();
        std::type_index type(typeid(*c));
        controllers.emplace(type, c);
        order_.push_back(type);
    }
}

void ControllerHub::InitializeAll() {
    for (const std::type_index& type : order_) controllers.at(type)->Init();
}

std::string ControllerHub::NoHubMessage(const std::type_info& type) {
    return "ControllerHub.Get<" + engine::TypeNameOf(type) + ">: no ControllerHub has been created";
}

std::string ControllerHub::NotFoundMessage(const std::type_info& type) {
    return "ControllerHub.Get<" + engine::TypeNameOf(type) +
           ">: no controller is registered under this exact class";
}

std::string ControllerHub::GoneMessage(const std::type_info& type) {
    return "ControllerHub.Get<" + engine::TypeNameOf(type) +
           ">: the registered controller has been destroyed";
}
