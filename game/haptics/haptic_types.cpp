/*
 * Fills the global type registry with the haptic enum and two haptic classes, so that they can be
 * looked up by name.
 */
#include "game/haptics/haptic_types.h"

#include "engine/data/reflection.h"
#include "game/haptics/haptic_manager.h"

void RegisterHapticTypes() {
    engine::TypeRegistry& r = engine::TypeRegistry::Global();
    // The pairs are listed by hand, so a new HapticKind has no name here until its own pair is
    // added.
    r.RegisterEnum<HapticKind>("HapticKind", {{"Selection", HapticKind::Selection},
                                              {"Success", HapticKind::Success},
                                              {"Warning", HapticKind::Warning},
                                              {"Failure", HapticKind::Failure},
                                              {"LightImpact", HapticKind::LightImpact},
                                              {"MediumImpact", HapticKind::MediumImpact},
                                              {"HeavyImpact", HapticKind::HeavyImpact}});
    r.Register<HapticSound>("HapticSound");
    r.Register<HapticManager, engine::Behaviour>("HapticManager");
}
