/*
 * Binds the component's settings to their data keys and declares limits: alpha from 0 to 1, and no
 * negative margin, clearance or fadeTime; heights has none.
 */
#include "engine/render/clear_sight.h"

namespace engine {

void ClearSight::Reflect(TypeBuilder<ClearSight>& t) {
    t.Field("heights", &ClearSight::heights)  // metres above the object
        .Field("alpha", &ClearSight::alpha)
        .Range(0, 1)
        .Field("margin", &ClearSight::margin)  // metres
        .AtLeast(0)
        .Field("clearance", &ClearSight::clearance)  // metres
        .AtLeast(0)
        .Field("fadeTime", &ClearSight::fadeTime)  // seconds
        .AtLeast(0);
}

}  // namespace engine
