/*
 * Tracks which colliders touch trigger volumes, reports enters and exits to both objects, and
 * answers box and shape queries. Each registered collider has a slot with a snapshot of its pose,
 * layer, shape and bounds, which Refresh brings up to date. Slots are filed in X/Z cells, in a
 * settled table that is rebuilt rarely or a moving table that is rebuilt when its content changes,
 * while very wide colliders go in a separate list. A step runs Refresh, FindPairs, BuildEvents and
 * Dispatch in that order, so contact lists are already final when enter and exit hooks run.
 */
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/error.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/data/reflection.h"
#include "engine/physics/collider.h"

namespace engine {

namespace {

constexpr int32_t kCellHalfRange = physics::CellTable::kCellHalfRange;
// Keeps slot numbers well below bit 31, which kFoundMark borrows inside the contact lists.
constexpr uint32_t kMaxSlots = 1u << 24;
constexpr uint32_t kNoSlot = ~0u;
// Set on a contact list entry while a step finds that contact again.
constexpr uint32_t kFoundMark = 1u << 31;
constexpr int kMaxCellsPerCollider = 16;  // more than this: kept in the large list
constexpr int kMaxCellsPerQuery = 64;     // more than this: a query scans every collider
// A collider still for this many steps may join the settled table.
constexpr uint64_t kSettleSteps = 8;
// The settled table is rebuilt once the colliders waiting to join make up this share of it.
constexpr size_t kSettleShare = 8;
// A changed collider's settled neighbours are gathered around its bounds grown by this share of
// a cell, so one that moves a little each step gathers them again only every few steps.
constexpr float kNearMargin = 0.25f;

// Rounds down rather than towards zero, so with cells of 4 a position of -1 falls in cell -1 and
// not in cell 0. The clamp comes before the cast because converting an out-of-range float to an
// integer is undefined; positions beyond the range share the border cells.
int32_t CellOf(float v, float cellSize) {
    float c = std::floor(v / cellSize);
    c = std::clamp(c, -static_cast<float>(kCellHalfRange), static_cast<float>(kCellHalfRange - 1));
    return static_cast<int32_t>(c);
}

uint64_t CellKey(int32_t cx, int32_t cz) {
    return physics::CellTable::Key(cx, cz);
}

// The smaller slot goes in the upper half, so (5, 2) and (2, 5) give the same key. Sorting and
// removing duplicates rely on that.
uint64_t PairKey(uint32_t a, uint32_t b) {
    if (a > b) std::swap(a, b);
    return (static_cast<uint64_t>(a) << 32) | b;
}

bool Finite(const physics::Aabb& b) {
    return std::isfinite(b.min.x) && std::isfinite(b.min.y) && std::isfinite(b.min.z) &&
           std::isfinite(b.max.x) && std::isfinite(b.max.y) && std::isfinite(b.max.z);
}

void CheckLayer(int layer, const char* what) {
    if (layer < 0 || layer >= PhysicsWorld::kLayerCount)
        throw IndexOutOfRangeError(std::string(what) + " " + std::to_string(layer) +
                                   " is outside the layers 0 to 31");
}

}  // namespace

PhysicsWorld::PhysicsWorld(World& world) : WorldService(world) {
    ResetLayerCollisions();
    world.SubscribePhase(FramePhase::Physics, PhaseSlot::PhysicsStep, *this);
}

PhysicsWorld::~PhysicsWorld() {
    // Colliders still registered outlive this service only as the world is torn down.
    for (Body& b : bodies_) {
        if (!b.collider) continue;
        // With physics_ null, a later shape edit on the collider no longer calls into this
        // service.
        b.collider->physics_ = nullptr;
        b.collider->slot_ = -1;
    }
}

void PhysicsWorld::OnPhase(FramePhase phase) {
    if (phase == FramePhase::Physics) Step();
}

// ---- layers ----

void PhysicsWorld::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
    CheckLayer(layerA, "layer");
    CheckLayer(layerB, "layer");
    // Both rows change together because TestPair reads only the first collider's row, and the
    // answer must not depend on which side is tested.
    if (ignore) {
        collides_[layerA] &= ~(1u << layerB);
        collides_[layerB] &= ~(1u << layerA);
    } else {
        collides_[layerA] |= 1u << layerB;
        collides_[layerB] |= 1u << layerA;
    }
    // Each body holds a copy of its layer's row, so the bodies have to be recomputed before a
    // change here takes effect.
    resetAll_ = true;
}

bool PhysicsWorld::GetIgnoreLayerCollision(int layerA, int layerB) const {
    CheckLayer(layerA, "layer");
    CheckLayer(layerB, "layer");
    return (collides_[layerA] & (1u << layerB)) == 0;
}

void PhysicsWorld::ResetLayerCollisions() {
    std::fill(std::begin(collides_), std::end(collides_), ~0u);
    resetAll_ = true;
}

uint32_t PhysicsWorld::CollisionMaskOf(int layer) const {
    return layer >= 0 && layer < kLayerCount ? collides_[layer] : 0u;
}

void PhysicsWorld::SetCellSize(float size) {
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!(size > 0.0f) || !std::isfinite(size))
        throw InvalidOperationError("physics cell size must be above 0, got " +
                                    std::to_string(size));
    cellSize_ = size;
    // The cell ranges stored in the bodies were computed with the old size, so everything has to
    // be filed again.
    resetAll_ = true;
    dirty_ = true;
}

// ---- registration ----

void PhysicsWorld::Register(Collider& collider) {
    if (collider.slot_ >= 0) return;
    uint32_t slot;
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        // A new slot grows five arrays side by side; they are indexed by the same slot and must
        // stay equal in length.
        if (bodies_.size() >= kMaxSlots)
            throw InvalidOperationError(collider.Describe() + ": too many colliders");
        slot = static_cast<uint32_t>(bodies_.size());
        bodies_.emplace_back();
        settled_.push_back(0);
        isChanged_.push_back(0);
        near_.emplace_back();
        partners_.emplace_back();
    }
    // A reused slot must not keep the neighbours gathered for its former collider.
    near_[slot] = NearSet{};
    Body& b = bodies_[slot];
    // The serial survives the reset and goes up, so an event recorded for the slot's former
    // collider no longer matches.
    uint32_t serial = b.serial + 1;
    b = Body{};
    b.collider = &collider;
    b.transform = &collider.transform();
    b.object = &collider.gameObject();
    b.serial = serial;
    collider.slot_ = static_cast<int32_t>(slot);
    collider.physics_ = this;
    collider.transform().AddChangeWatcher();
    // Colliders on one transform form a linked list through nextOnTransform, with its head stored
    // under the transform's index. TakeWorldChanges follows it to get from a moved transform to
    // its slots.
    const uint32_t t = collider.transform().id().index;
    if (t >= firstOnTransform_.size()) firstOnTransform_.resize(t + 1, kNoSlot);
    b.nextOnTransform = firstOnTransform_[t];
    firstOnTransform_[t] = slot;
    MarkPending(slot);
    dirty_ = true;
}

void PhysicsWorld::Unregister(Collider& collider) {
    if (collider.slot_ < 0) return;
    const uint32_t slot = static_cast<uint32_t>(collider.slot_);
    collider.slot_ = -1;
    collider.physics_ = nullptr;
    collider.transform().RemoveChangeWatcher();
    // Walks the links themselves rather than the slots, so removing the head and removing a later
    // entry are the same assignment.
    for (uint32_t* link = &firstOnTransform_[collider.transform().id().index]; *link != kNoSlot;
         link = &bodies_[*link].nextOnTransform)
        if (*link == slot) {
            *link = bodies_[slot].nextOnTransform;
            break;
        }
    // Contacts end silently: a collider switched off or an object gone reports no exit.
    physics::ContactList& mine = partners_[slot];
    // Contacts are stored on both sides, so this slot is taken out of each partner's list before
    // its own list is emptied. The count is lowered in between, while the size is still known.
    for (uint32_t i = 0; i < mine.size(); ++i) partners_[mine[i]].Remove(slot);
    contactCount_ -= mine.size();
    mine.Clear();
    Body& b = bodies_[slot];
    if (b.inMoving) {
        // moving_ and large_ are kept sorted by slot, so the binary search lands exactly on this
        // entry.
        moving_.erase(std::lower_bound(moving_.begin(), moving_.end(), slot));
        movingDirty_ = true;
    }
    if (b.placed && b.large) large_.erase(std::lower_bound(large_.begin(), large_.end(), slot));
    if (isChanged_[slot]) std::erase(changed_, slot);
    isChanged_[slot] = 0;
    if (settled_[slot]) settledCount_--;
    // Entries left in the settled table are not removed here. Lookups pass over them while this
    // flag is 0, and the next Settle builds the table without them.
    settled_[slot] = 0;
    // Raised on release as well, so events for this collider that are still waiting in Dispatch
    // are dropped, even if it is switched on again in the same slot.
    const uint32_t serial = b.serial + 1;
    b = Body{};
    b.serial = serial;
    freeSlots_.push_back(slot);
    dirty_ = true;
}

void PhysicsWorld::MarkChanged(const Collider& collider) {
    if (collider.physics_ != this || collider.slot_ < 0) return;
    const uint32_t slot = static_cast<uint32_t>(collider.slot_);
    // Set by hand because an edited size or radius leaves the transform's pose version alone, and
    // Differs would otherwise not notice.
    bodies_[slot].shapeEdited = true;
    MarkPending(slot);
}

void PhysicsWorld::MarkPending(uint32_t slot) {
    Body& b = bodies_[slot];
    // The flag keeps a slot from being listed twice. A slot released and reused can still appear
    // twice, which Refresh handles by clearing the flag on the first visit.
    if (b.pending) return;
    b.pending = true;
    pending_.push_back(slot);
}

// ---- the step ----

void PhysicsWorld::Step() {
    ++step_;
    Refresh();
    // changed_ may also hold slots from a Refresh that a query ran since the last step. It is kept
    // until FindPairs has used it, so those changes still produce events.
    if (changed_.empty()) {
        // Every contact carries over and nothing begins or ends.
        exits_.clear();
        enters_.clear();
        return;
    }
    FindPairs();
    BuildEvents();
    // Exits go out before enters, so an object hears what it left before what it reached in the
    // same step.
    Dispatch(exits_, false);
    Dispatch(enters_, true);
}

void PhysicsWorld::Refresh() {
    // Layer rows or the cell size changed, so nothing filed earlier can be relied on. Settled
    // colliders lose their place, the new generation outdates the gathered neighbour sets, and
    // each live slot is marked fresh to force its recomputation.
    if (resetAll_) {
        std::fill(settled_.begin(), settled_.end(), 0);
        settledCount_ = 0;
        settledTable_.Clear();
        NextSettledGeneration();
        for (uint32_t slot = 0; slot < bodies_.size(); ++slot) {
            Body& b = bodies_[slot];
            if (!b.collider) continue;
            b.fresh = true;
            MarkPending(slot);
        }
        resetAll_ = false;
    }
    TakeWorldChanges();
    // In slot order, as a look at every collider would go.
    std::sort(pending_.begin(), pending_.end());
    for (uint32_t slot : pending_) {
        Body& b = bodies_[slot];
        if (!b.collider || !b.pending) continue;  // gone, or a repeat of a slot taken again
        b.pending = false;
        // Being listed is only a hint: a slot whose pose, layer, trigger state and shape are as
        // before is left out of changed_ and costs no pair search.
        if (b.fresh || Differs(b)) Recompute(slot);
    }
    pending_.clear();
    size_t candidates = 0;
    for (uint32_t slot : moving_)
        if (StepsSinceChange(bodies_[slot]) >= kSettleSteps) candidates++;
    // Rebuilding the settled table costs as much as its full size, so it waits until enough
    // colliders have come to rest. With 800 settled it takes 100 waiting, as 100 * 8 reaches 800;
    // with none settled, a single one is enough.
    if (candidates > 0 && candidates * kSettleShare >= settledCount_) Settle();
    // The moving table is built anew from moving_ and never patched, so it holds no outdated
    // entries once Refresh is done.
    if (movingDirty_) {
        movingTable_.Stage();
        for (uint32_t slot : moving_) AddCells(movingTable_, slot);
        movingTable_.Build();
        movingDirty_ = false;
    }
    dirty_ = false;
}

void PhysicsWorld::TakeWorldChanges() {
    const std::vector<ObjectId>& listed = world().watchedChanges();
    if (listed.empty()) return;
    for (ObjectId id : listed) {
        // Gone since it was listed: its colliders went with it.
        if (!ObjectTable::Find(id) || id.index >= firstOnTransform_.size()) continue;
        for (uint32_t slot = firstOnTransform_[id.index]; slot != kNoSlot;
             slot = bodies_[slot].nextOnTransform)
            MarkPending(slot);
    }
    // Cleared only after the slots are marked, since from here on the pending list is the sole
    // record of these changes.
    world().ClearWatchedChanges();
}

bool PhysicsWorld::Differs(const Body& b) const {
    const Collider& c = *b.collider;
    // An edit set back before the step is computed again, to the same shape.
    return b.shapeEdited || b.transform->poseVersion() != b.poseVersion ||
           b.object->layer() != b.layer || c.IsTriggerVolume() != b.trigger;
}

// Takes a new snapshot of the collider and files it again. The pair search reads only this
// snapshot, so all its fields must come from the same moment. It also puts the slot in changed_,
// which makes the next step search for its contacts again.
void PhysicsWorld::Recompute(uint32_t slot) {
    Body& b = bodies_[slot];
    const Collider& c = *b.collider;
    b.fresh = false;
    b.poseVersion = b.transform->poseVersion();
    b.layer = b.object->layer();
    b.trigger = c.IsTriggerVolume();
    b.shapeEdited = false;
    b.shape = c.ComputeWorldShape();
    b.bounds = b.shape.Bounds();
    if (b.layer >= 0 && b.layer < kLayerCount) {
        b.layerBit = 1u << b.layer;
        b.collidesWith = collides_[b.layer];
    } else {
        if (!b.warnedLayer)
            Log::Warning(c.Describe() + ": layer " + std::to_string(b.layer) +
                         " is outside 0 to 31, so it meets nothing");
        b.warnedLayer = true;
        // A zero bit and a zero mask make the layer test in TestPair fail from either side.
        b.layerBit = 0;
        b.collidesWith = 0;
    }
    // Several refreshes can happen before one step, and the flag keeps the slot in changed_ only
    // once.
    if (!isChanged_[slot]) changed_.push_back(slot);
    isChanged_[slot] = 1;
    b.changedStep = static_cast<uint32_t>(step_);
    // Its entries in the settled table no longer hold; lookups skip them from now on.
    if (settled_[slot]) settledCount_--;
    settled_[slot] = 0;
    const bool wasLarge = b.placed && b.large;
    // Bounds with an infinity or NaN have no cells. Such a collider is in neither table nor in the
    // large list, so it meets nothing until its bounds are finite again.
    b.placed = Finite(b.bounds);
    b.large = false;
    if (b.placed) {
        b.cx0 = CellOf(b.bounds.min.x, cellSize_);
        b.cz0 = CellOf(b.bounds.min.z, cellSize_);
        b.cx1 = CellOf(b.bounds.max.x, cellSize_);
        b.cz1 = CellOf(b.bounds.max.z, cellSize_);
        // A span of 4 by 4 cells makes 16 and stays in the tables, while 17 by 1 goes to the large
        // list. The product is taken in 64 bits so that a huge span cannot overflow.
        const int64_t cellCount =
            static_cast<int64_t>(b.cx1 - b.cx0 + 1) * static_cast<int64_t>(b.cz1 - b.cz0 + 1);
        b.large = cellCount > kMaxCellsPerCollider;
    }
    if (wasLarge != (b.placed && b.large)) {
        // The search gives the slot's own position when it is leaving the list, and the position
        // that keeps the list sorted when it is joining.
        auto at = std::lower_bound(large_.begin(), large_.end(), slot);
        if (wasLarge)
            large_.erase(at);
        else
            large_.insert(at, slot);
    }
    UpdateLists(slot);
}

void PhysicsWorld::UpdateLists(uint32_t slot) {
    // The moving table takes what has cells, is not large and is not settled. Recompute has just
    // cleared the settled flag, so a changed collider of ordinary size ends up here.
    Body& b = bodies_[slot];
    // Its cells may have changed even when it stays listed.
    const bool moving = b.placed && !b.large && !settled_[slot];
    movingDirty_ = movingDirty_ || moving || b.inMoving;
    if (moving == b.inMoving) return;
    auto at = std::lower_bound(moving_.begin(), moving_.end(), slot);
    if (moving)
        moving_.insert(at, slot);
    else
        moving_.erase(at);
    b.inMoving = moving;
}

// Builds the settled table from scratch with the slots already settled and those still for long
// enough. This drops the outdated entries that earlier changes left behind, and the new generation
// makes each neighbour set be gathered again.
void PhysicsWorld::Settle() {
    settledTable_.Stage();
    settledCount_ = 0;
    for (uint32_t slot = 0; slot < bodies_.size(); ++slot) {
        Body& b = bodies_[slot];
        if (!b.collider || !b.placed || b.large) continue;
        if (!settled_[slot] && StepsSinceChange(b) < kSettleSteps) continue;
        settled_[slot] = 1;
        settledCount_++;
        AddCells(settledTable_, slot);
    }
    settledTable_.Build();
    NextSettledGeneration();
    // Slots that have just settled must leave the moving list, or lookups that read both tables
    // would report them twice.
    std::erase_if(moving_, [this](uint32_t slot) {
        if (!settled_[slot]) return false;
        bodies_[slot].inMoving = false;
        return true;
    });
    movingDirty_ = true;
}

// Adds one entry per covered cell and flags the lowest column and row. Bounds over columns 2 to 3
// in row 5 give (2, 5) with both flags set and (3, 5) with only firstZ. Searches use the flags to
// report a collider once although it sits in several cells.
void PhysicsWorld::AddCells(physics::CellTable& table, uint32_t slot) const {
    const Body& b = bodies_[slot];
    for (int32_t cx = b.cx0; cx <= b.cx1; ++cx)
        for (int32_t cz = b.cz0; cz <= b.cz1; ++cz)
            table.Add({CellKey(cx, cz), slot, cx == b.cx0, cz == b.cz0, b.bounds.min.x,
                       b.bounds.min.z, b.bounds.max.x, b.bounds.max.z});
}

template <class Fn>
void PhysicsWorld::ForEachInCells(int32_t cx0, int32_t cz0, int32_t cx1, int32_t cz1,
                                  Fn&& fn) const {
    for (int32_t cx = cx0; cx <= cx1; ++cx) {
        for (int32_t cz = cz0; cz <= cz1; ++cz) {
            const uint64_t key = CellKey(cx, cz);
            settledTable_.ForEach(key, [&](const physics::CellTable::Entry& e) {
                // Only the settled table can hold outdated entries, so only its entries are
                // checked against the flag.
                if (settled_[e.slot]) fn(e, cx, cz);
            });
            movingTable_.ForEach(key, [&](const physics::CellTable::Entry& e) { fn(e, cx, cz); });
        }
    }
}

template <class Fn>
void PhysicsWorld::ForEachInCells(const physics::CellTable& table, int32_t cx0, int32_t cz0,
                                  int32_t cx1, int32_t cz1, Fn&& fn) const {
    const bool settled = &table == &settledTable_;
    for (int32_t cx = cx0; cx <= cx1; ++cx)
        for (int32_t cz = cz0; cz <= cz1; ++cz)
            table.ForEach(CellKey(cx, cz), [&](const physics::CellTable::Entry& e) {
                if (!settled || settled_[e.slot]) fn(e, cx, cz);
            });
}

void PhysicsWorld::NextSettledGeneration() {
    // Skips 0 when the counter wraps round.
    if (++settledGeneration_ == 0) settledGeneration_ = 1;
}

void PhysicsWorld::GatherNear(uint32_t slot) {
    const Body& C = bodies_[slot];
    NearSet& near = near_[slot];
    // With cells of 4 the margin is 1, so the set stays usable while the collider moves less than
    // that from where it was gathered and no new generation begins.
    const float margin = cellSize_ * kNearMargin;
    near.minX = C.bounds.min.x - margin;
    near.minZ = C.bounds.min.z - margin;
    near.maxX = C.bounds.max.x + margin;
    near.maxZ = C.bounds.max.z + margin;
    near.generation = settledGeneration_;
    near.count = 0;
    // The heights are left at 0 because only X and Z are compared here; TestPair checks the full
    // bounds later.
    const physics::Aabb box{{near.minX, 0, near.minZ}, {near.maxX, 0, near.maxZ}};
    const int32_t x0 = CellOf(box.min.x, cellSize_), z0 = CellOf(box.min.z, cellSize_);
    const int32_t x1 = CellOf(box.max.x, cellSize_), z1 = CellOf(box.max.z, cellSize_);
    ForEachInCells(settledTable_, x0, z0, x1, z1,
                   [&](const physics::CellTable::Entry& e, int32_t cx, int32_t cz) {
                       if (near.count == NearSet::kOverflow || e.slot == slot) return;
                       if (!e.OverlapsXZ(box)) return;
                       // Accepts an entry on each axis in its own first cell or in the first cell
                       // searched, whichever comes later. For a search over columns 3 to 5 and an
                       // entry over 2 to 4, column 3 is accepted and column 4 is not.
                       if (!(e.firstX || cx == x0) || !(e.firstZ || cz == z0)) return;
                       if (near.count == NearSet::kCapacity) {
                           // A full set is given up rather than cut short, since a missing
                           // neighbour would mean a missed contact.
                           near.count = NearSet::kOverflow;
                           return;
                       }
                       near.near[near.count++] = {e.slot, e.minX, e.minZ, e.maxX, e.maxZ};
                   });
}

template <class Fn>
void PhysicsWorld::ForEachSettledNear(uint32_t slot, Fn&& fn) {
    const Body& C = bodies_[slot];
    const NearSet& near = near_[slot];
    // near refers to the stored set, so the lines below see what GatherNear has just written.
    if (!near.Holds(C.bounds, settledGeneration_)) GatherNear(slot);
    if (near.count == NearSet::kOverflow) {
        // Too crowded to keep: search the table as it stands.
        ForEachInCells(settledTable_, C.cx0, C.cz0, C.cx1, C.cz1,
                       [&](const physics::CellTable::Entry& e, int32_t cx, int32_t cz) {
                           if (e.slot == slot || !e.OverlapsXZ(C.bounds)) return;
                           if (!(e.firstX || cx == C.cx0) || !(e.firstZ || cz == C.cz0)) return;
                           fn(e.slot);
                       });
        return;
    }
    for (uint8_t i = 0; i < near.count; ++i) {
        const NearSet::Near& n = near.near[i];
        if (!settled_[n.slot]) continue;  // changed since: in the moving table now
        // The set was gathered with a margin, so each neighbour is compared again with the
        // collider's present bounds.
        if (n.minX <= C.bounds.max.x && C.bounds.min.x <= n.maxX && n.minZ <= C.bounds.max.z &&
            C.bounds.min.z <= n.maxZ)
            fn(n.slot);
    }
}

void PhysicsWorld::FindMovingPairs() {
    using Entry = physics::CellTable::Entry;
    movingTable_.ForEachBucket([&](const Entry* begin, const Entry* end) {
        for (const Entry* p = begin; p != end; ++p)
            for (const Entry* q = p + 1; q != end; ++q) {
                // One bucket can hold entries of different cells, and those are not neighbours.
                if (p->cell != q->cell) continue;
                const bool pChanged = isChanged_[p->slot], qChanged = isChanged_[q->slot];
                if (!pChanged && !qChanged) continue;  // carries over
                // Met in the first cell both are in.
                if (!(p->firstX || q->firstX) || !(p->firstZ || q->firstZ)) continue;
                if (p->minX > q->maxX || q->minX > p->maxX || p->minZ > q->maxZ ||
                    q->minZ > p->maxZ)
                    continue;
                // Tested from each changed side, as a search from each would.
                if (pChanged && TestPair(p->slot, q->slot)) continue;
                if (qChanged) TestPair(q->slot, p->slot);
            }
    });
}

void PhysicsWorld::FindPairs() {
    found_.clear();
    // When most of the moving table changed, one pass over it finds its pairs sooner than a
    // search from each changed collider.
    const bool joinMoving = changed_.size() * 2 >= moving_.size();
    if (joinMoving) FindMovingPairs();
    for (uint32_t c : changed_) {
        const Body& C = bodies_[c];
        if (!C.placed) continue;
        // A large collider is in no cell table, so it is tested against each placed slot directly.
        // Smaller ones reach it through large_ further down.
        if (C.large) {
            for (uint32_t s = 0; s < bodies_.size(); ++s)
                if (s != c && bodies_[s].placed) TestPair(c, s);
            continue;
        }
        ForEachSettledNear(c, [&](uint32_t s) { TestPair(c, s); });
        if (!joinMoving)
            ForEachInCells(movingTable_, C.cx0, C.cz0, C.cx1, C.cz1,
                           [&](const physics::CellTable::Entry& e, int32_t cx, int32_t cz) {
                               if (e.slot == c || !e.OverlapsXZ(C.bounds)) return;
                               // Two colliders sharing several cells meet in exactly one of them.
                               if (!(e.firstX || cx == C.cx0) || !(e.firstZ || cz == C.cz0)) return;
                               TestPair(c, e.slot);
                           });
        for (uint32_t l : large_)
            if (l != c) TestPair(c, l);
    }
    UpdateContacts();
    // The flags are cleared only now because UpdateContacts reads them to tell kept contacts from
    // ended ones.
    for (uint32_t c : changed_) isChanged_[c] = 0;
    changed_.clear();
}

void PhysicsWorld::UpdateContacts() {
    // Contacts between colliders that did not change carry over; a changed collider's contacts
    // end unless found again. Found contacts are marked on the changed side's list, so what is
    // left unmarked there has ended.
    gained_.clear();
    for (uint64_t key : found_) {
        const uint32_t a = static_cast<uint32_t>(key >> 32), b = static_cast<uint32_t>(key);
        bool had = false;
        // When both sides changed, both lists must carry the mark, or the unmarked one would
        // report the contact as ended. This is why the second line calls MarkPartner before
        // looking at had; the other order would skip the call.
        if (isChanged_[a]) had = MarkPartner(partners_[a], b);
        if (isChanged_[b]) had = MarkPartner(partners_[b], a) || had;
        if (!had) gained_.push_back(key);
    }
    // A pair of two changed colliders is found from both sides.
    std::sort(gained_.begin(), gained_.end());
    gained_.erase(std::unique(gained_.begin(), gained_.end()), gained_.end());
    lost_.clear();
    for (uint32_t c : changed_)
        for (uint32_t i = 0, n = partners_[c].size(); i < n; ++i) {
            // Taken by reference so that the mark is wiped from the list itself. Between steps the
            // entries have to be plain slot numbers, because Unregister uses them as indexes.
            uint32_t& entry = partners_[c][i];
            if (entry & kFoundMark) {
                entry &= ~kFoundMark;
                continue;
            }
            // Lost from both sides when both changed: kept once.
            if (!isChanged_[entry] || c < entry) lost_.push_back(PairKey(c, entry));
        }
    std::sort(lost_.begin(), lost_.end());
    // Removal waits until the loop above is over, since Remove moves the last entry into the gap
    // and would upset a list still being read.
    for (uint64_t key : lost_)
        RemoveContact(static_cast<uint32_t>(key >> 32), static_cast<uint32_t>(key));
    for (uint64_t key : gained_)
        AddContact(static_cast<uint32_t>(key >> 32), static_cast<uint32_t>(key));
}

bool PhysicsWorld::MarkPartner(physics::ContactList& partners, uint32_t slot) {
    // Compares without the mark, so an entry found a second time still matches.
    for (uint32_t i = 0, n = partners.size(); i < n; ++i)
        if ((partners[i] & ~kFoundMark) == slot) {
            partners[i] |= kFoundMark;
            return true;
        }
    return false;
}

void PhysicsWorld::AddContact(uint32_t a, uint32_t b) {
    partners_[a].Push(b);
    partners_[b].Push(a);
    // Counts pairs, not list entries: one contact adds two entries and raises this by one.
    contactCount_++;
}

void PhysicsWorld::RemoveContact(uint32_t a, uint32_t b) {
    partners_[a].Remove(b);
    partners_[b].Remove(a);
    contactCount_--;
}

bool PhysicsWorld::TestPair(uint32_t a, uint32_t b) {
    const Body& A = bodies_[a];
    const Body& B = bodies_[b];
    // Contacts exist for enter and exit reports only, so at least one side must be a trigger. The
    // cheap checks come first and the exact shape test last. A hit is appended to found_ even if
    // the pair is already there, as UpdateContacts copes with repeats.
    if (!A.trigger && !B.trigger) return false;
    if ((A.collidesWith & B.layerBit) == 0) return false;
    if (A.object == B.object) return false;
    if (!A.bounds.Overlaps(B.bounds)) return false;
    if (!physics::Overlap(A.shape, B.shape)) return false;
    found_.push_back(PairKey(a, b));
    return true;
}

void PhysicsWorld::BuildEvents() {
    auto event = [this](uint64_t key) {
        uint32_t a = static_cast<uint32_t>(key >> 32), b = static_cast<uint32_t>(key);
        // The trigger's object hears first.
        if (!bodies_[a].trigger && bodies_[b].trigger) std::swap(a, b);
        return Event{a, b, bodies_[a].serial, bodies_[b].serial};
    };
    exits_.clear();
    enters_.clear();
    for (uint64_t key : lost_) exits_.push_back(event(key));
    for (uint64_t key : gained_) enters_.push_back(event(key));
}

// True only while the slot still holds the same registration as when the event was made and its
// object is not being destroyed.
bool PhysicsWorld::StillValid(uint32_t slot, uint32_t serial) const {
    if (slot >= bodies_.size()) return false;
    const Body& b = bodies_[slot];
    return b.collider && b.serial == serial && !b.collider->gameObject().isBeingDestroyed();
}

void PhysicsWorld::Dispatch(const std::vector<Event>& events, bool enter) {
    for (size_t i = 0; i < events.size(); ++i) {
        // Hooks can register or remove colliders, which may move bodies_ in memory. The event is
        // therefore copied and the colliders are looked up again for each delivery.
        const Event e = events[i];
        if (!StillValid(e.a, e.serialA) || !StillValid(e.b, e.serialB)) continue;
        Deliver(*bodies_[e.a].collider, *bodies_[e.b].collider, e, enter);
        // Checked again because the first delivery may have switched off or destroyed either side.
        if (!StillValid(e.a, e.serialA) || !StillValid(e.b, e.serialB)) continue;
        Deliver(*bodies_[e.b].collider, *bodies_[e.a].collider, e, enter);
    }
}

void PhysicsWorld::Deliver(Collider& receiver, Collider& other, const Event& e, bool enter) {
    // Snapshot the receivers by id: hooks may add, switch off or destroy components.
    const size_t base = receivers_.size();
    for (const auto& c : receiver.gameObject().components())
        if (c->isActiveAndEnabled()) receivers_.push_back(c->id());
    const size_t end = receivers_.size();
    for (size_t i = base; i < end; ++i) {
        // Looked up by id because an earlier hook may have destroyed this component, or disabled
        // it, after the snapshot was taken.
        auto* c = static_cast<Component*>(ObjectTable::Find(receivers_[i]));
        if (!c || !c->isActiveAndEnabled()) continue;
        // Stops the whole delivery once either collider is gone, as other would then no longer
        // stand for a live contact.
        if (!StillValid(e.a, e.serialA) || !StillValid(e.b, e.serialB)) break;
        if (enter)
            world().GuardCall(c, "OnTriggerEnter", [c, &other] { c->OnTriggerEnter(other); });
        else
            world().GuardCall(c, "OnTriggerExit", [c, &other] { c->OnTriggerExit(other); });
    }
    receivers_.resize(base);
}

// ---- queries ----

void PhysicsWorld::QueryCandidates(const physics::Aabb& box, std::vector<Collider*>& out) {
    // Registering and unregistering set dirty_, so a query sees colliders just switched on and
    // none just switched off. MarkPending does not set it, so a move or shape edit alone waits for
    // the next step.
    if (dirty_ || resetAll_) Refresh();
    if (!Finite(box)) return;
    const int32_t qx0 = CellOf(box.min.x, cellSize_), qz0 = CellOf(box.min.z, cellSize_);
    const int32_t qx1 = CellOf(box.max.x, cellSize_), qz1 = CellOf(box.max.z, cellSize_);
    const int64_t cellCount =
        static_cast<int64_t>(qx1 - qx0 + 1) * static_cast<int64_t>(qz1 - qz0 + 1);
    // A box over 8 by 8 cells is still looked up by cell; 9 by 8 makes 72, and a scan of all slots
    // is used instead.
    if (cellCount > kMaxCellsPerQuery) {
        for (const Body& b : bodies_)
            if (b.placed && b.bounds.Overlaps(box)) out.push_back(b.collider);
        return;
    }
    ForEachInCells(qx0, qz0, qx1, qz1,
                   [&](const physics::CellTable::Entry& e, int32_t cx, int32_t cz) {
                       if (!e.OverlapsXZ(box)) return;
                       // Reports a collider spanning several of the searched cells only once.
                       if (!(e.firstX || cx == qx0) || !(e.firstZ || cz == qz0)) return;
                       const Body& S = bodies_[e.slot];
                       if (S.bounds.Overlaps(box)) out.push_back(S.collider);
                   });
    for (uint32_t l : large_) {
        const Body& L = bodies_[l];
        if (L.placed && L.bounds.Overlaps(box)) out.push_back(L.collider);
    }
}

// Appends to out and leaves what was there before. Candidates come from the stored bounds, but
// layer, trigger state and shape are read from the collider as it is now. Survivors are moved down
// over rejected entries, so the order is kept.
void PhysicsWorld::OverlapShape(const physics::WorldShape& shape, uint32_t layerMask,
                                std::vector<Collider*>& out, bool includeTriggers) {
    const size_t base = out.size();
    QueryCandidates(shape.Bounds(), out);
    size_t kept = base;
    for (size_t i = base; i < out.size(); ++i) {
        Collider* c = out[i];
        const int layer = c->gameObject().layer();
        if (layer < 0 || layer >= kLayerCount || (layerMask & (1u << layer)) == 0) continue;
        if (!includeTriggers && c->IsTriggerVolume()) continue;
        if (!physics::Overlap(shape, c->ComputeWorldShape())) continue;
        out[kept++] = c;
    }
    out.resize(kept);
}

// ---- level data ----

void LayerPair::Reflect(TypeBuilder<LayerPair>& t) {
    t.Field("layerA", &LayerPair::layerA).Layer().Field("layerB", &LayerPair::layerB).Layer();
}

void PhysicsSettings::OnEnable() {
    PhysicsWorld& physics = world().Service<PhysicsWorld>();
    physics.SetCellSize(cellSize);
    // Opens all layer pairs again first, so pairs set up earlier do not linger among the ones
    // listed here. A cell size that SetCellSize refuses throws before the layers are touched.
    physics.ResetLayerCollisions();
    for (const LayerPair& p : ignoredLayerPairs) physics.IgnoreLayerCollision(p.layerA, p.layerB);
}

void PhysicsSettings::Reflect(TypeBuilder<PhysicsSettings>& t) {
    // The lower bound matches SetCellSize, which throws for a size that is not above 0.
    t.Field("cellSize", &PhysicsSettings::cellSize)
        .Above(0)
        .Field("ignoredLayerPairs", &PhysicsSettings::ignoredLayerPairs);
}

}  // namespace engine
