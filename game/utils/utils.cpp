/*
 * Answers the UI-selection query from the given world's current EventSystem; the overload without
 * arguments passes in the engine's current world, so both share one lookup and one failure path.
 */
#include "game/utils/utils.h"

#include "engine/core/error.h"
#include "engine/core/world.h"
#include "engine/ui/event_system.h"

namespace Tolvane::Utils {

bool Utils::IsPointerOverUIElement(engine::World& world) {
    engine::EventSystem* events = engine::EventSystem::current(world);
    if (!events) throw engine::NotFoundError("IsPointerOverUIElement: no active EventSystem");
    return events->currentSelectedGameObject() != nullptr;
}

bool Utils::IsPointerOverUIElement() {
    return IsPointerOverUIElement(engine::World::Current());
}

}  // namespace Tolvane::Utils
