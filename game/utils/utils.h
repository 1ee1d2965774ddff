#pragma once

// UI queries of the helper library.

namespace engine {
class World;
}

namespace Tolvane::Utils {

// Whether the UI has a currently selected element (the UI selection, not a hit test of the
// pointer). Throws NotFoundError when the scene has no active event system.
bool IsPointerOverUIElement(engine::World& world);
// The same for the world whose frame is running.
bool IsPointerOverUIElement();

}  // namespace Tolvane::Utils
