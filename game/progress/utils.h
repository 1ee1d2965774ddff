#pragma once

#include <string>

namespace Tolvane::Utils {

class Consts {
public:
    static constexpr const char* LevelDataFileName = "level.dat";
};

class Utils {
public:
    // Replaces the file at `path` with `s` (UTF-8, no byte-order mark). The text goes to a
    // temporary file in the same folder first and is renamed over the target, so a crash or a
    // full disk leaves the old contents whole. Throws engine::Error on failure.
    static void SaveToDisk(const std::string& s, const std::string& path);
    // The whole text of the file; a byte-order mark is dropped. Throws engine::NotFoundError
    // when missing, engine::Error when unreadable.
    static std::string LoadFromDisk(const std::string& path);
};

}  // namespace Tolvane::Utils
