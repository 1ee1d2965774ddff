#pragma once

// A component that writes down every trigger hook it hears, and a fixture that loads small
// scenes with it.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/data/reflection.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_types.h"
#include "engine/physics/shapes.h"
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

// Forty boxes off to one side, half of them triggers, so that a one-volume scene still gives the
// broadphase and its settled table something to hold.
inline void AddFillers(engine::World& w) {
    for (int i = 0; i < 40; ++i) {
        auto& filler = w.CreateObject("filler");
        filler.transform().SetPosition(
            {20.0f + static_cast<float>(i % 8) * 3, 0, static_cast<float>(i / 8) * 3});
        filler.AddComponent<engine::BoxCollider>().SetIsTrigger(i % 2 == 0);
    }
}

// A collider of a randomised scene with the names it heard enter and not yet leave.
struct TrackedCollider {
    engine::Collider* collider;
    std::multiset<std::string> touching;
};

// Folds what each collider's probe heard since the last call into its `touching`; fails on an
// exit heard without its enter.
inline void TakeHeard(std::vector<TrackedCollider>& colliders) {
    for (TrackedCollider& m : colliders) {
        for (const std::string& e : m.collider->gameObject().GetComponent<TriggerProbe>()->Take()) {
            if (e.rfind("enter ", 0) == 0) {
                m.touching.insert(e.substr(6));
            } else {
                auto it = m.touching.find(e.substr(5));
                ASSERT_NE(it, m.touching.end()) << "exit without enter: " << e;
                m.touching.erase(it);
            }
        }
    }
}

// The names `colliders[i]` should be touching, by a test of every pair: a trigger on either side,
// shapes that overlap, and `mayTouch` allowing the pair.
inline std::multiset<std::string> TouchingByTestOfEveryPair(
    const std::vector<TrackedCollider>& colliders, size_t i,
    const std::function<bool(const engine::Collider&, const engine::Collider&)>& mayTouch) {
    const engine::Collider& a = *colliders[i].collider;
    std::multiset<std::string> touching;
    for (size_t j = 0; j < colliders.size(); ++j) {
        const engine::Collider& b = *colliders[j].collider;
        if (i == j || (!a.isTrigger() && !b.isTrigger()) || !mayTouch(a, b)) continue;
        if (engine::physics::Overlap(a.ComputeWorldShape(), b.ComputeWorldShape()))
            touching.insert(b.gameObject().name());
    }
    return touching;
}

}  // namespace test
