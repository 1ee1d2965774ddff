// The preferences file: any bytes must read as a store (damaged files read as empty), and a
// store written back must read again to the same file.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/world.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/preferences.h"
#include "fuzz/fuzz_support.h"

namespace {
std::unique_ptr<engine::World> gWorld;  // only so warnings go to a quiet trace
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gWorld = fuzz::MakeQuietWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::WriteScratch("prefs/preferences.json", fuzz::AsText(data, size));
    engine::DataFolder folder((fuzz::ScratchDir() / "prefs").string());
    engine::Preferences first(&folder);
    const int before = first.GetInt("volume", -1);
    first.SetInt("fuzzed", 7);
    const std::string written = folder.ReadText(engine::Preferences::kFileName);

    engine::Preferences second(&folder);
    if (second.GetInt("fuzzed") != 7 || second.GetInt("volume", -1) != before)
        fuzz::Violation("preferences changed across a save: " + written);
    second.Save();
    if (folder.ReadText(engine::Preferences::kFileName) != written)
        fuzz::Violation("preferences file changed on a second save: " + written);
    return 0;
}
