#pragma once

// File and UI queries of the helper library.

#include <string>

namespace engine {
class World;
}

namespace Tolvane::Utils {

class Utils {
public:
    // Replaces the file at `path` with `s` (UTF-8, no byte-order mark). The text goes to a
    // temporary file in the same folder first and is renamed over the target, so a crash or a
    // full disk leaves the old contents whole. Throws engine::Error on failure.
    static void SaveToDisk(const std::string& s, const std::string& path);
    // The whole text of the file in UTF-8. A byte-order mark picks the file's encoding (UTF-8,
    // UTF-16 or UTF-32, either byte order) and is dropped; without one the file is UTF-8.
    // Throws engine::NotFoundError when missing, engine::Error when unreadable.
    static std::string LoadFromDisk(const std::string& path);

    // Whether the UI has a currently selected element (the UI selection, not a hit test of the
    // pointer). Throws NotFoundError when the scene has no active event system.
    static bool IsPointerOverUIElement();
    // The same for a given world.
    static bool IsPointerOverUIElement(engine::World& world);
};

}  // namespace Tolvane::Utils
