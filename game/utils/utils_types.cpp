/*
 * Makes the Vector3Axis enumeration known by name to the engine's global type registry.
 */
#include "game/utils/utils_types.h"

#include "engine/data/reflection.h"
#include "game/utils/extension.h"

void RegisterUtilsTypes() {
    using Tolvane::Utils::Vector3Axis;
    // The table is written by hand, so an enumerator added to Vector3Axis in extension.h needs its
    // own row here; the compiler does not report a missing or misspelled name.
    engine::TypeRegistry::Global().RegisterEnum<Vector3Axis>("Vector3Axis",
                                                             {{"None", Vector3Axis::None},
                                                              {"X", Vector3Axis::X},
                                                              {"Y", Vector3Axis::Y},
                                                              {"Z", Vector3Axis::Z},
                                                              {"XY", Vector3Axis::XY},
                                                              {"XZ", Vector3Axis::XZ},
                                                              {"YZ", Vector3Axis::YZ},
                                                              {"XYZ", Vector3Axis::XYZ}});
}
