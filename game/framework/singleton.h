#pragma once

// Single-instance component bases. Each concrete T keeps one class-wide slot holding its
// registered instance; the slot is a weak handle, so it reads as empty once that instance is
// destroyed and the next T to be created takes its place.

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/world.h"

namespace TolvaneCore::Singleton {

namespace detail {

// Records the first T on `self`'s object when no live instance is recorded; otherwise removes a
// duplicate's object at the end of the frame. The caller's own creation steps go on either way.
template <class T>
void RegisterInstance(engine::Handle<T>& slot, engine::Component& self) {
    if (!slot) {
        slot = self.gameObject().template GetComponent<T>();
    } else if (slot.get() != self.gameObject().template GetComponent<T>()) {
        self.world().Destroy(self.gameObject());
    }
}

}  // namespace detail

// One instance for the whole run: it survives scene loads.
template <class T>
class PersistentSingleton : public engine::Behaviour {
public:
    static T* Instance() { return instance.get(); }

    // Subclasses with creation steps of their own call this first.
    void Awake() override {
        detail::RegisterInstance(instance, *this);
        world().DontDestroyOnLoad(gameObject());
    }

protected:
    inline static engine::Handle<T> instance;
};

// One instance per scene: it goes with its scene.
template <class T>
class NonPersistentSingleton : public engine::Behaviour {
public:
    static T* Instance() { return instance.get(); }

    void Awake() override { detail::RegisterInstance(instance, *this); }

protected:
    inline static engine::Handle<T> instance;
};

}  // namespace TolvaneCore::Singleton
