// Data-asset files through the real loader: the input is "assets/Fuzz.json". An asset that
// loads must write out fields that read back to the same values.

#include <cstddef>
#include <cstdint>

#include "engine/core/error.h"
#include "engine/core/world.h"
#include "engine/data/asset_database.h"
#include "engine/data/load_context.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::RegisterTypes();
    fuzz::WriteFixtureData();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::WriteScratch("data/assets/Fuzz.json", fuzz::AsText(data, size));
    auto world = fuzz::MakeQuietWorld();
    engine::Asset* asset = nullptr;
    try {
        asset = &world->assets().LoadAny("assets/Fuzz");
    } catch (const engine::DataError&) {
        if (world->assets().Find("assets/Fuzz"))
            fuzz::Violation("a refused asset stayed in the database");
        return 0;
    }
    auto* tuning = dynamic_cast<fuzz::Tuning*>(asset);
    if (!tuning) return 0;
    tuning->onUse.Invoke();

    // What the engine writes, it must read again, to the same text.
    const engine::TypeInfo& info = engine::TypeRegistry::Global().Require(typeid(fuzz::Tuning));
    engine::Json written = info.WriteFields(tuning);
    written.erase("onUse");  // callback lists write a description for people, not data
    fuzz::Tuning again;
    engine::LoadContext ctx("assets/Fuzz.json (written again)", &world->assets(), world.get());
    ctx.AllowIds(false);
    engine::Json reread;
    try {
        info.ReadFields(&again, written, ctx);
        reread = info.WriteFields(&again);
    } catch (const engine::DataError& e) {
        fuzz::Violation(std::string("written fields do not read back: ") + e.what() + "\n" +
                        written.dump());
    }
    // Rotations go through Euler angles and may come back a rounding step away.
    written.erase("turn");
    reread.erase("turn");
    reread.erase("onUse");
    if (written != reread)
        fuzz::Violation("fields changed on a second read:\n" + written.dump() + "\n" +
                        reread.dump());
    return 0;
}
