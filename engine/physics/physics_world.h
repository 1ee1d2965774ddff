#pragma once

// The physics service: keeps the enabled colliders, finds which trigger volumes overlap which
// colliders on every frame's physics phase, and delivers trigger enters and exits. Also answers
// overlap queries for character movers.
//
// Most of a level stands still, so a step works on what changed: colliders watch their
// transforms, which list themselves with the world when they move or their object changes
// layer, and colliders tell the physics world when a shape setting or the trigger flag changes.
// A step looks again only at those colliders and tests only pairs with one of them; the other
// contacts carry over. Only pairs with a trigger are tested: solid-solid contacts report
// nothing. A step in which nothing changed costs next to nothing.
//
// Broadphase: a uniform grid over the ground plane (X and Z) in two tables of (cell, collider)
// entries (physics::CellTable). Colliders that have stood still for a few steps are moved in
// batches into the settled table, rebuilt only when a batch is large next to it; the rest sit in
// the moving table, rebuilt in time linear in its own entries when one of them changed, and
// searched in one pass when most of it changed. Colliders too large for a few cells (floors) are
// kept in a short list of their own. Contacts are kept per collider, so a step reads only the
// contacts of what changed.
//
// A collider that moves a little every step keeps its settled neighbours: those around a box a
// margin larger than its bounds, gathered once and read again while its bounds stay inside that
// box and the settled table is not rebuilt. In a world larger than the caches, searching the
// table's cells for every mover on every step would miss the cache for each of them.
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
#include "engine/physics/cell_table.h"
#include "engine/physics/collider.h"
#include "engine/physics/contact_list.h"
#include "engine/physics/shapes.h"

namespace engine {

template <class T>
class TypeBuilder;

class PhysicsWorld : public WorldService {
public:
    static constexpr int kLayerCount = 32;

    explicit PhysicsWorld(World& world);
    ~PhysicsWorld() override;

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
    size_t contactCount() const { return contactCount_; }

    // Called by colliders as they are switched on and off, and when a shape setting changes.
    void Register(Collider& collider);
    void Unregister(Collider& collider);
    void MarkChanged(const Collider& collider);

    // Colliders in the settled table (for tests and benchmarks).
    size_t settledCount() const { return settledCount_; }

private:
    // Laid out for the cache: the first two lines hold what a test against a neighbour reads,
    // the third what only the collider's own refresh and search read.
    struct alignas(64) Body {
        physics::Aabb bounds;
        uint32_t layerBit = 0;
        uint32_t collidesWith = 0;
        const GameObject* object = nullptr;
        bool trigger = false;
        physics::WorldShape shape;

        alignas(64) Collider* collider = nullptr;  // null: a free slot
        const Transform* transform = nullptr;
        uint64_t poseVersion = 0;  // of the pose the shape was computed from
        int32_t cx0 = 0, cz0 = 0, cx1 = -1, cz1 = -1;
        uint32_t nextOnTransform = ~0u;  // the next collider on the same transform
        uint32_t serial = 0;             // changes whenever the slot is taken again
        uint32_t changedStep = 0;        // the step in which it last changed (low bits)
        int layer = 0;                   // the layer the shape was computed on
        bool pending = false;            // to be looked at again by the next refresh
        bool shapeEdited = false;        // a shape setting or the trigger flag was set
        bool fresh = true;               // nothing computed yet
        bool placed = false;             // has finite bounds and is in the broadphase
        bool large = false;
        bool inMoving = false;  // listed in moving_
        bool warnedLayer = false;
    };
    static_assert(sizeof(Body) <= 192);
    struct Event {
        uint32_t a, b;
        uint32_t serialA, serialB;
    };
    // A collider's settled neighbours around `box` (on the ground plane), as the settled table of
    // `generation` held them; entries whose collider has changed since are skipped on reading.
    struct alignas(64) NearSet {
        static constexpr uint8_t kCapacity = 8;
        static constexpr uint8_t kOverflow = 0xFF;  // more than fit: search the table instead
        float minX = 0, minZ = 0, maxX = -1, maxZ = -1;
        uint32_t generation = 0;  // 0: none gathered
        uint8_t count = 0;
        struct Near {
            uint32_t slot;
            float minX, minZ, maxX, maxZ;
        } near[kCapacity];

        bool Holds(const physics::Aabb& b, uint32_t settledGeneration) const {
            return generation == settledGeneration && minX <= b.min.x && minZ <= b.min.z &&
                   b.max.x <= maxX && b.max.z <= maxZ;
        }
    };

    // Looks again at the colliders that may have changed, recomputes those that did and
    // rebuilds the moving table when it changed.
    void Refresh();
    void MarkPending(uint32_t slot);
    void TakeWorldChanges();
    bool Differs(const Body& b) const;
    uint32_t StepsSinceChange(const Body& b) const {
        return static_cast<uint32_t>(step_) - b.changedStep;  // wraps with the low bits
    }
    void Recompute(uint32_t slot);
    void UpdateLists(uint32_t slot);
    void Settle();
    void AddCells(physics::CellTable& table, uint32_t slot) const;
    void FindPairs();
    // fn(slot) for every settled collider whose bounds may meet the changed collider's.
    template <class Fn>
    void ForEachSettledNear(uint32_t slot, Fn&& fn);
    void GatherNear(uint32_t slot);
    // Pairs within the moving table with a changed side, in one pass over the table.
    void FindMovingPairs();
    // Keeps the pair when it meets; a's shape is tested against b's.
    bool TestPair(uint32_t a, uint32_t b);
    // Splits the found pairs into contacts lost and gained, and updates the contacts.
    void UpdateContacts();
    static bool MarkPartner(physics::ContactList& partners, uint32_t slot);
    void AddContact(uint32_t a, uint32_t b);
    void RemoveContact(uint32_t a, uint32_t b);
    void BuildEvents();
    void Dispatch(const std::vector<Event>& events, bool enter);
    bool StillValid(uint32_t slot, uint32_t serial) const;
    void Deliver(Collider& receiver, Collider& other, const Event& e, bool enter);
    // fn(entry, cx, cz) for every entry of both tables in the cells, settled entries first.
    template <class Fn>
    void ForEachInCells(int32_t cx0, int32_t cz0, int32_t cx1, int32_t cz1, Fn&& fn) const;
    // The same for one table; settled entries of colliders that changed since are skipped.
    template <class Fn>
    void ForEachInCells(const physics::CellTable& table, int32_t cx0, int32_t cz0, int32_t cx1,
                        int32_t cz1, Fn&& fn) const;
    void NextSettledGeneration();

    float cellSize_ = 2.0f;
    uint32_t collides_[kLayerCount];
    std::vector<Body> bodies_;
    std::vector<uint32_t> freeSlots_;
    // Per slot, whether its entries in the settled table are current, and whether its pairs are
    // still to be tested again; apart from the bodies so a step reads them for neighbours
    // without touching those.
    std::vector<uint8_t> settled_, isChanged_;
    // Slots to look at again; slots whose pairs are to be tested; placed colliders outside the
    // settled table and large ones, both in slot order.
    std::vector<uint32_t> pending_, changed_, moving_, large_;
    // Per transform (by its object table index), the first of its colliders' slots.
    std::vector<uint32_t> firstOnTransform_;
    physics::CellTable settledTable_, movingTable_;
    size_t settledCount_ = 0;
    // Changes whenever the settled table is rebuilt or cleared; never 0.
    uint32_t settledGeneration_ = 1;
    // Per slot, its settled neighbours (kept only for colliders that changed).
    std::vector<NearSet> near_;
    uint64_t step_ = 0;
    // Per slot, the slots it is in contact with.
    std::vector<physics::ContactList> partners_;
    size_t contactCount_ = 0;
    std::vector<uint64_t> found_, lost_, gained_;
    std::vector<Event> exits_, enters_;
    std::vector<ObjectId> receivers_;
    bool dirty_ = true;         // colliders came or went since the last refresh
    bool movingDirty_ = false;  // the moving table no longer matches moving_
    bool resetAll_ = false;  // layer matrix or cell size changed: every collider is looked at anew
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

    void OnEnable() override;
    static void Reflect(TypeBuilder<PhysicsSettings>& t);
};

}  // namespace engine
