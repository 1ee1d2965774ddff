/*
 * Gives the global type registry the table from names to HapticKind values, after asking for the
 * engine's own types. The names match the strings HapticKindName returns, so a new kind needs an
 * entry in both places.
 */
#include "engine/haptics/haptics_types.h"

#include "engine/data/engine_types.h"
#include "engine/data/reflection.h"
#include "engine/haptics/haptics.h"

namespace engine {

void RegisterHapticsTypes() {
    static bool done = false;
    if (done) return;
    // Set before registering, so a nested call also returns at once.
    done = true;
    RegisterEngineTypes();
    TypeRegistry::Global().RegisterEnum<HapticKind>("HapticKind",
                                                    {{"Selection", HapticKind::Selection},
                                                     {"Success", HapticKind::Success},
                                                     {"Warning", HapticKind::Warning},
                                                     {"Failure", HapticKind::Failure},
                                                     {"LightImpact", HapticKind::LightImpact},
                                                     {"MediumImpact", HapticKind::MediumImpact},
                                                     {"HeavyImpact", HapticKind::HeavyImpact}});
}

}  // namespace engine
