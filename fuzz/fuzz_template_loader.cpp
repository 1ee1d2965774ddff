// Template files through the real loader: the input is "templates/Fuzz.json". A template that
// loads is copied twice (its ids are local to each copy), once more inside a scene as a
// template copy with overrides, and the frames run.

#include <cstddef>
#include <cstdint>

#include "engine/core/error.h"
#include "engine/core/world.h"
#include "engine/data/asset_database.h"
#include "engine/data/object_template.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::RegisterTypes();
    fuzz::WriteFixtureData();
    fuzz::WriteScratch("data/scenes/Copies.json",
                       R"({"format": 1, "type": "Scene", "objects": [
                           {"template": "@templates/Fuzz", "id": "a", "position": [1, 2, 3]},
                           {"name": "User", "components": [{"type": "Probe", "buddy": "a"}]}]})");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::WriteScratch("data/templates/Fuzz.json", fuzz::AsText(data, size));
    fuzz::ResetSpawnBudget();
    auto world = fuzz::MakeQuietWorld();
    const engine::ObjectTemplate* source = nullptr;
    try {
        source = &world->assets().Load<engine::ObjectTemplate>("templates/Fuzz");
    } catch (const engine::DataError&) {
        return 0;
    }
    for (int copy = 0; copy < 2; ++copy) {
        try {
            if (copy == 0)
                world->Instantiate(*source);  // at the pose its root has in the data
            else
                world->Instantiate(*source, {1, 0, 0}, engine::Quaternion::identity());
        } catch (const engine::DataError&) {
            if (!world->sceneRoots().empty())
                fuzz::Violation("a refused template copy left objects behind");
            return 0;
        }
    }
    try {
        world->LoadSceneNow("Copies");
    } catch (const engine::DataError&) {
        // Overrides and ids from outside the copy can still be refused.
    }
    world->RunFrames(3);
    return 0;
}
