#pragma once

// The ears of the world: positional sounds (SoundAsset's maxDistance) are heard from this
// object's place and panned by its right-hand side. Put it on what shows the view (the camera
// director's object). The last one enabled listens; disabling it leaves the world without ears,
// so positional sounds play as plain ones.

#include "engine/core/component.h"
#include "engine/data/reflection.h"

namespace engine {

class SoundListener : public Behaviour {
public:
    void OnEnable() override;
    void OnDisable() override;
    static void Reflect(TypeBuilder<SoundListener>& t);
};

}  // namespace engine
