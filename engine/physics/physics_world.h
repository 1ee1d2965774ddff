#pragma once

// The physics service: keeps the enabled colliders, finds which trigger volumes overlap which
// colliders on every frame's physics phase, and delivers trigger enters and exits. Also answers
// overlap queries for character movers.
//
// Broadphase: a uniform grid over the ground plane (X and Z), kept as a hash table of
// (cell, collider) entries rebuilt each step in linear time, so cost grows with the number of
// colliders and their neighbours, not with every pair. Colliders too large for a few cells (floors)
// are kept in a short list of their own. Only pairs with a trigger are tested: solid-solid contacts
// report nothing.
//
// Per step, exits are delivered before enters, in a fixed order. A pair is reported only while
// both colliders are still registered and neither object is being destroyed; a hook that switches
// a collider off cancels what was still to come for it in that step. The trigger's object hears
// first, then the other object; on each, every enabled component in order (disabled behaviours
// hear nothing).

#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/world.h"
#include "engine/physics/shapes.h"

namespace engine {

template <class T>
class TypeBuilder;
class Collider;

class PhysicsWorld : public WorldService {
public:
    static constexpr int kLayerCount = 32;

    explicit PhysicsWorld(World& world);

    void OnPhase(FramePhase phase) override;
    // One physics step: refresh the broadphase, find trigger overlaps, deliver enters and exits.
    void Step();

    // Layer collision matrix; every layer meets every layer by default.
    void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;
    void ResetLayerCollisions();
    // Bit i set: objects on `layer` meet objects on layer i. 0 for a layer out of range.
    uint32_t CollisionMaskOf(int layer) const;

    // Side of a broadphase grid cell in world units.
    float cellSize() const { return cellSize_; }
    void SetCellSize(float size);

    // Colliders whose last known bounds overlap `box` (a superset; callers test shapes).
    // Refreshes the broadphase first if colliders came or went since the last step.
    void QueryCandidates(const physics::Aabb& box, std::vector<Collider*>& out);
    // Enabled colliders on layers in `layerMask` whose volume overlaps `shape`.
    void OverlapShape(const physics::WorldShape& shape, uint32_t layerMask,
                      std::vector<Collider*>& out, bool includeTriggers = true);

    size_t colliderCount() const { return bodies_.size() - freeSlots_.size(); }
    size_t contactCount() const { return contacts_.size(); }

    // Called by colliders as they are switched on and off.
    void Register(Collider& collider);
    void Unregister(Collider& collider);

private:
    struct Body {
        Collider* collider = nullptr;  // null: a free slot
        uint32_t serial = 0;           // changes whenever the slot is taken again
        physics::WorldShape shape;
        physics::Aabb bounds;
        int32_t cx0 = 0, cz0 = 0, cx1 = -1, cz1 = -1;
        uint32_t layerBit = 0;
        uint32_t collidesWith = 0;
        bool trigger = false;
        bool large = false;
        bool placed = false;  // has finite bounds and is in the broadphase
        bool warnedLayer = false;
    };
    struct Event {
        uint32_t a, b;
        uint32_t serialA, serialB;
    };

    void RefreshBroadphase();
    void FindPairs();
    void TestPair(uint32_t t, uint32_t s);
    void BuildEvents();
    void Dispatch(const std::vector<Event>& events, bool enter);
    bool StillValid(uint32_t slot, uint32_t serial) const;
    void Deliver(Collider& receiver, Collider& other, const Event& e, bool enter);
    template <class Fn>
    void ForEachInCells(int32_t cx0, int32_t cz0, int32_t cx1, int32_t cz1, Fn&& fn) const;

    float cellSize_ = 2.0f;
    uint32_t collides_[kLayerCount];
    std::vector<Body> bodies_;
    std::vector<uint32_t> freeSlots_;
    std::vector<uint32_t> triggers_, large_;
    struct CellEntry {
        uint64_t cell;
        uint32_t slot;
    };
    // Broadphase grid as a hash table filled by counting sort: entries of bucket b lie in
    // cells_[bucketStart_[b], bucketStart_[b + 1]), in slot order.
    std::vector<CellEntry> staging_, cells_;
    std::vector<uint32_t> bucketStart_;
    int bucketBits_ = 10;
    std::vector<uint64_t> contacts_, current_;
    std::vector<Event> exits_, enters_;
    std::vector<ObjectId> receivers_;
    std::vector<uint32_t> candidates_;
    bool dirty_ = true;
};

// Level data for the physics service, placed once in a scene: the grid size and the pairs of
// layers that do not meet. Applied when it is enabled.
struct LayerPair {
    int layerA = 0;
    int layerB = 0;
    static void Reflect(TypeBuilder<LayerPair>& t);
};

class PhysicsSettings : public Component {
public:
    float cellSize = 2.0f;
    std::vector<LayerPair> ignoredLayerPairs;

    void OnLoaded() override;
    void OnEnable() override;
    static void Reflect(TypeBuilder<PhysicsSettings>& t);
};

}  // namespace engine
