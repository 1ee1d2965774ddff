/*
 * Turns engine callbacks into text such as "a.Awake", so a test can compare the order of calls
 * across several components as one list. The log outlives each world, so a test has to clear it
 * before the part it measures.
 */
#pragma once

// A behaviour that writes every hook it receives into one shared log, for lifecycle tests.

#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/data/reflection.h"

namespace test {

std::vector<std::string>& HookLog();

class HookRecorder : public engine::Behaviour {
public:
    // Shows in the log for hooks that run before a label is set, such as "?.Awake" from
    // AddComponent.
    std::string label = "?";
    engine::Ref<HookRecorder> peer;
    engine::Ref<engine::GameObject> target;

    // These names are the keys used in level data, and error texts repeat them, as in
    // "HookRecorder.peer".
    static void Reflect(engine::TypeBuilder<HookRecorder>& t) {
        t.Field("label", &HookRecorder::label)
            .Field("peer", &HookRecorder::peer)
            .Field("target", &HookRecorder::target)
            .Operation("Ping", &HookRecorder::Ping);
    }
    static void Register() {
        engine::TypeRegistry::Global().Register<HookRecorder, engine::Behaviour>("HookRecorder");
    }

    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void Ping(std::string text) { Note("Ping " + text); }

    void Note(const std::string& hook) { HookLog().push_back(label + "." + hook); }
};

}  // namespace test
