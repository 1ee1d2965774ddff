#include "game/utils/utils.h"

#include <filesystem>

#include "engine/platform/data_folder.h"

namespace Tolvane::Utils {

namespace {
std::filesystem::path Parent(const std::filesystem::path& p) {
    return p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
}
}  // namespace

void Utils::SaveToDisk(const std::string& s, const std::string& path) {
    std::filesystem::path p(path);
    engine::DataFolder(Parent(p).string()).WriteTextAtomic(p.filename().string(), s);
}

std::string Utils::LoadFromDisk(const std::string& path) {
    std::filesystem::path p(path);
    return engine::DataFolder(Parent(p).string()).ReadText(p.filename().string());
}

}  // namespace Tolvane::Utils
