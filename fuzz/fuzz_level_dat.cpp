// The progress file "level.dat" through the game's own store: whatever the file holds, opening
// the store leaves a file that reads back to exactly the record the game then has in memory
// (a damaged file is set aside and replaced by the default record).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "engine/core/error.h"
#include "engine/core/world.h"
#include "engine/platform/data_folder.h"
#include "fuzz/fuzz_support.h"
#include "game/progress/json_serializer.h"
#include "game/progress/level_save_data.h"

namespace {
using Record = TolvaneCore::Save::Data::LevelSaveData;
std::unique_ptr<engine::World> gWorld;  // only so warnings go to a quiet trace
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::TypeRegistry::Global().Register<Record>("LevelSaveData");
    gWorld = fuzz::MakeQuietWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace save = TolvaneCore::Save;
    fuzz::WriteScratch("progress/level.dat", fuzz::AsText(data, size));
    std::filesystem::remove(fuzz::ScratchDir() / "progress/level.dat.bad");
    const std::string path = (fuzz::ScratchDir() / "progress/level.dat").string();
    const engine::TypeInfo& info = save::detail::RecordType(typeid(Record));

    save::JsonSerializer<Record> store(path);
    const std::string inMemory = save::detail::WriteRecord(info, &store.Data());
    Record onDisk;
    const std::string text =
        engine::DataFolder((fuzz::ScratchDir() / "progress").string()).ReadText("level.dat");
    try {
        save::detail::ReadRecord(info, &onDisk, text, path);
    } catch (const engine::DataError& e) {
        fuzz::Violation(std::string("the store left a file it cannot read: ") + e.what());
    }
    if (save::detail::WriteRecord(info, &onDisk) != inMemory)
        fuzz::Violation("the file and the record in memory differ: " + text + " vs " + inMemory);
    return 0;
}
