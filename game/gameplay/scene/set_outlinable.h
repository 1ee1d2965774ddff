#pragma once

// Editing aid: gives every skinned mesh under this object an outline.

#include "engine/core/component.h"
#include "engine/data/reflection.h"

class SetOutlinable : public engine::Behaviour {
public:
    static void Reflect(engine::TypeBuilder<SetOutlinable>& t);

    // Adds a default outline to the object of each skinned mesh renderer on this object and its
    // active descendants, unless that object already has one. Safe to call again.
    void AddOutlinables();
};
