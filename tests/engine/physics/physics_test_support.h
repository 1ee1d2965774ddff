#pragma once

// A component that writes down every trigger hook it hears, and a fixture that loads small
// scenes with it.

#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/data/reflection.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_types.h"
#include "tests/support/test_world.h"

namespace test {

class TriggerProbe : public engine::Behaviour {
public:
    std::vector<std::string> events;  // "enter Other", "exit Other"
    void OnTriggerEnter(engine::Collider& other) override {
        events.push_back("enter " + other.gameObject().name());
    }
    void OnTriggerExit(engine::Collider& other) override {
        events.push_back("exit " + other.gameObject().name());
    }
    std::vector<std::string> Take() { return std::exchange(events, {}); }
};

class PhysicsTest : public WorldTest {
protected:
    PhysicsTest() {
        engine::RegisterPhysicsTypes();
        engine::TypeRegistry::Global().Register<TriggerProbe, engine::Behaviour>("TriggerProbe");
    }
    engine::GameObject& Object(const std::string& name) {
        for (engine::GameObject* root : world().sceneRoots())
            if (auto* found = FindIn(*root, name)) return *found;
        throw std::runtime_error("no object named " + name);
    }
    TriggerProbe& Probe(const std::string& name) {
        return *Object(name).GetComponent<TriggerProbe>();
    }
    void Place(const std::string& name, engine::Vector3 p) {
        Object(name).transform().SetPosition(p);
    }

private:
    static engine::GameObject* FindIn(engine::GameObject& go, const std::string& name) {
        if (go.name() == name) return &go;
        for (engine::Transform* child : go.transform().children())
            if (auto* found = FindIn(child->gameObject(), name)) return found;
        return nullptr;
    }
};

using Events = std::vector<std::string>;

}  // namespace test
