// Scene files through the real loader: the input is "scenes/Fuzz.json" of a fresh world whose
// data folder also holds a few valid templates and assets to refer to. A scene that loads runs
// a few frames, so its callbacks, references and template copies are used as the game would.

#include <cstddef>
#include <cstdint>

#include "engine/core/error.h"
#include "engine/core/world.h"
#include "engine/data/asset_database.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::RegisterTypes();
    fuzz::WriteFixtureData();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::WriteScratch("data/scenes/Fuzz.json", fuzz::AsText(data, size));
    fuzz::ResetSpawnBudget();
    auto world = fuzz::MakeQuietWorld();
    try {
        world->LoadSceneNow("Fuzz");
    } catch (const engine::DataError&) {
        // Refused with a message: what bad data must do. Nothing may stay half-built.
        if (!world->sceneRoots().empty()) fuzz::Violation("a refused scene left objects behind");
        return 0;
    }
    world->RunFrames(3);
    return 0;
}
