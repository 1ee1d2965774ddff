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

constexpr int32_t kCellHalfRange = 1 << 19;  // cell coordinates kept in 20 bits each
constexpr uint32_t kMaxSlots = 1u << 24;
constexpr int kMaxCellsPerCollider = 16;  // more than this: kept in the large list
constexpr int kMaxCellsPerQuery = 64;     // more than this: a query scans every collider

int32_t CellOf(float v, float cellSize) {
    float c = std::floor(v / cellSize);
    c = std::clamp(c, -static_cast<float>(kCellHalfRange), static_cast<float>(kCellHalfRange - 1));
    return static_cast<int32_t>(c);
}

uint64_t CellKey(int32_t cx, int32_t cz) {
    return (static_cast<uint64_t>(cx + kCellHalfRange) << 20) |
           static_cast<uint64_t>(cz + kCellHalfRange);
}

uint32_t BucketOf(uint64_t cell, int bits) {
    return static_cast<uint32_t>((cell * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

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
    world.SubscribePhase(FramePhase::Physics, *this);
}

void PhysicsWorld::OnPhase(FramePhase phase) {
    if (phase == FramePhase::Physics) Step();
}

// ---- layers ----

void PhysicsWorld::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
    CheckLayer(layerA, "layer");
    CheckLayer(layerB, "layer");
    if (ignore) {
        collides_[layerA] &= ~(1u << layerB);
        collides_[layerB] &= ~(1u << layerA);
    } else {
        collides_[layerA] |= 1u << layerB;
        collides_[layerB] |= 1u << layerA;
    }
}

bool PhysicsWorld::GetIgnoreLayerCollision(int layerA, int layerB) const {
    CheckLayer(layerA, "layer");
    CheckLayer(layerB, "layer");
    return (collides_[layerA] & (1u << layerB)) == 0;
}

void PhysicsWorld::ResetLayerCollisions() {
    std::fill(std::begin(collides_), std::end(collides_), ~0u);
}

uint32_t PhysicsWorld::CollisionMaskOf(int layer) const {
    return layer >= 0 && layer < kLayerCount ? collides_[layer] : 0u;
}

void PhysicsWorld::SetCellSize(float size) {
    if (!(size > 0.0f) || !std::isfinite(size))
        throw InvalidOperationError("physics cell size must be above 0, got " +
                                    std::to_string(size));
    cellSize_ = size;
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
        if (bodies_.size() >= kMaxSlots)
            throw InvalidOperationError(collider.Describe() + ": too many colliders");
        slot = static_cast<uint32_t>(bodies_.size());
        bodies_.emplace_back();
    }
    Body& b = bodies_[slot];
    uint32_t serial = b.serial + 1;
    b = Body{};
    b.collider = &collider;
    b.serial = serial;
    collider.slot_ = static_cast<int32_t>(slot);
    dirty_ = true;
}

void PhysicsWorld::Unregister(Collider& collider) {
    if (collider.slot_ < 0) return;
    const uint32_t slot = static_cast<uint32_t>(collider.slot_);
    collider.slot_ = -1;
    // Contacts end silently: a collider switched off or an object gone reports no exit.
    std::erase_if(contacts_, [slot](uint64_t key) {
        return static_cast<uint32_t>(key >> 32) == slot || static_cast<uint32_t>(key) == slot;
    });
    Body& b = bodies_[slot];
    b.collider = nullptr;
    b.placed = false;
    b.serial++;
    freeSlots_.push_back(slot);
    dirty_ = true;
}

// ---- the step ----

void PhysicsWorld::Step() {
    RefreshBroadphase();
    FindPairs();
    BuildEvents();
    Dispatch(exits_, false);
    Dispatch(enters_, true);
}

void PhysicsWorld::RefreshBroadphase() {
    triggers_.clear();
    large_.clear();
    staging_.clear();
    for (uint32_t slot = 0; slot < bodies_.size(); ++slot) {
        Body& b = bodies_[slot];
        b.placed = false;
        if (!b.collider) continue;
        Collider& c = *b.collider;
        b.shape = c.ComputeWorldShape();
        b.bounds = b.shape.Bounds();
        b.trigger = c.IsTriggerVolume();
        const int layer = c.gameObject().layer();
        if (layer >= 0 && layer < kLayerCount) {
            b.layerBit = 1u << layer;
            b.collidesWith = collides_[layer];
        } else {
            if (!b.warnedLayer)
                Log::Warning(c.Describe() + ": layer " + std::to_string(layer) +
                             " is outside 0 to 31, so it meets nothing");
            b.warnedLayer = true;
            b.layerBit = 0;
            b.collidesWith = 0;
        }
        if (!Finite(b.bounds)) continue;
        b.cx0 = CellOf(b.bounds.min.x, cellSize_);
        b.cz0 = CellOf(b.bounds.min.z, cellSize_);
        b.cx1 = CellOf(b.bounds.max.x, cellSize_);
        b.cz1 = CellOf(b.bounds.max.z, cellSize_);
        const int64_t cellCount =
            static_cast<int64_t>(b.cx1 - b.cx0 + 1) * static_cast<int64_t>(b.cz1 - b.cz0 + 1);
        b.large = cellCount > kMaxCellsPerCollider;
        b.placed = true;
        if (b.large) {
            large_.push_back(slot);
        } else {
            for (int32_t cx = b.cx0; cx <= b.cx1; ++cx)
                for (int32_t cz = b.cz0; cz <= b.cz1; ++cz)
                    staging_.push_back({CellKey(cx, cz), slot});
        }
        if (b.trigger) triggers_.push_back(slot);
    }
    // Counting sort into buckets: two linear passes, and slot order kept within each bucket.
    bucketBits_ = 10;
    while ((size_t{1} << bucketBits_) < staging_.size() * 2 && bucketBits_ < 30) ++bucketBits_;
    const size_t buckets = size_t{1} << bucketBits_;
    bucketStart_.assign(buckets + 1, 0);
    for (const CellEntry& e : staging_) bucketStart_[BucketOf(e.cell, bucketBits_) + 1]++;
    for (size_t b = 0; b < buckets; ++b) bucketStart_[b + 1] += bucketStart_[b];
    cells_.resize(staging_.size());
    for (const CellEntry& e : staging_) {
        // bucketStart_[b] serves as the write cursor, then is shifted back below.
        cells_[bucketStart_[BucketOf(e.cell, bucketBits_)]++] = e;
    }
    for (size_t b = buckets; b > 0; --b) bucketStart_[b] = bucketStart_[b - 1];
    bucketStart_[0] = 0;
    dirty_ = false;
}

template <class Fn>
void PhysicsWorld::ForEachInCells(int32_t cx0, int32_t cz0, int32_t cx1, int32_t cz1,
                                  Fn&& fn) const {
    for (int32_t cx = cx0; cx <= cx1; ++cx) {
        for (int32_t cz = cz0; cz <= cz1; ++cz) {
            const uint64_t key = CellKey(cx, cz);
            const uint32_t b = BucketOf(key, bucketBits_);
            for (uint32_t i = bucketStart_[b], end = bucketStart_[b + 1]; i < end; ++i)
                if (cells_[i].cell == key) fn(cells_[i].slot, cx, cz);
        }
    }
}

void PhysicsWorld::FindPairs() {
    current_.clear();
    for (uint32_t t : triggers_) {
        const Body& T = bodies_[t];
        if (T.large) {
            for (uint32_t s = 0; s < bodies_.size(); ++s)
                if (s != t && bodies_[s].placed) TestPair(t, s);
            continue;
        }
        ForEachInCells(T.cx0, T.cz0, T.cx1, T.cz1, [&](uint32_t s, int32_t cx, int32_t cz) {
            if (s == t) return;
            const Body& S = bodies_[s];
            // Two colliders sharing several cells meet in exactly one of them.
            if (cx != std::max(T.cx0, S.cx0) || cz != std::max(T.cz0, S.cz0)) return;
            TestPair(t, s);
        });
        for (uint32_t l : large_)
            if (l != t) TestPair(t, l);
    }
    std::sort(current_.begin(), current_.end());
    current_.erase(std::unique(current_.begin(), current_.end()), current_.end());
}

void PhysicsWorld::TestPair(uint32_t t, uint32_t s) {
    const Body& T = bodies_[t];
    const Body& S = bodies_[s];
    if (S.trigger && s < t) return;  // the other trigger tests this pair
    if ((T.collidesWith & S.layerBit) == 0) return;
    if (&T.collider->gameObject() == &S.collider->gameObject()) return;
    if (!T.bounds.Overlaps(S.bounds)) return;
    if (!physics::Overlap(T.shape, S.shape)) return;
    current_.push_back(PairKey(t, s));
}

void PhysicsWorld::BuildEvents() {
    exits_.clear();
    enters_.clear();
    auto event = [this](uint64_t key) {
        uint32_t a = static_cast<uint32_t>(key >> 32), b = static_cast<uint32_t>(key);
        // The trigger's object hears first.
        if (!bodies_[a].trigger && bodies_[b].trigger) std::swap(a, b);
        return Event{a, b, bodies_[a].serial, bodies_[b].serial};
    };
    size_t i = 0, j = 0;
    while (i < contacts_.size() || j < current_.size()) {
        if (j == current_.size() || (i < contacts_.size() && contacts_[i] < current_[j])) {
            exits_.push_back(event(contacts_[i++]));
        } else if (i == contacts_.size() || current_[j] < contacts_[i]) {
            enters_.push_back(event(current_[j++]));
        } else {
            ++i;
            ++j;
        }
    }
    contacts_.swap(current_);
}

bool PhysicsWorld::StillValid(uint32_t slot, uint32_t serial) const {
    if (slot >= bodies_.size()) return false;
    const Body& b = bodies_[slot];
    return b.collider && b.serial == serial && !b.collider->gameObject().isBeingDestroyed();
}

void PhysicsWorld::Dispatch(const std::vector<Event>& events, bool enter) {
    for (size_t i = 0; i < events.size(); ++i) {
        const Event e = events[i];
        if (!StillValid(e.a, e.serialA) || !StillValid(e.b, e.serialB)) continue;
        Deliver(*bodies_[e.a].collider, *bodies_[e.b].collider, e, enter);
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
        auto* c = static_cast<Component*>(ObjectTable::Find(receivers_[i]));
        if (!c || !c->isActiveAndEnabled()) continue;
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
    if (dirty_) RefreshBroadphase();
    if (!Finite(box)) return;
    const int32_t qx0 = CellOf(box.min.x, cellSize_), qz0 = CellOf(box.min.z, cellSize_);
    const int32_t qx1 = CellOf(box.max.x, cellSize_), qz1 = CellOf(box.max.z, cellSize_);
    const int64_t cellCount =
        static_cast<int64_t>(qx1 - qx0 + 1) * static_cast<int64_t>(qz1 - qz0 + 1);
    if (cellCount > kMaxCellsPerQuery) {
        for (const Body& b : bodies_)
            if (b.placed && b.bounds.Overlaps(box)) out.push_back(b.collider);
        return;
    }
    ForEachInCells(qx0, qz0, qx1, qz1, [&](uint32_t s, int32_t cx, int32_t cz) {
        const Body& S = bodies_[s];
        if (!S.placed) return;
        if (cx != std::max(qx0, S.cx0) || cz != std::max(qz0, S.cz0)) return;
        if (S.bounds.Overlaps(box)) out.push_back(S.collider);
    });
    for (uint32_t l : large_) {
        const Body& L = bodies_[l];
        if (L.placed && L.bounds.Overlaps(box)) out.push_back(L.collider);
    }
}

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
    t.Field("layerA", &LayerPair::layerA).Field("layerB", &LayerPair::layerB);
}

void PhysicsSettings::OnLoaded() {
    if (!(cellSize > 0.0f) || !std::isfinite(cellSize))
        throw DataError("cellSize must be above 0, got " + std::to_string(cellSize));
    for (size_t i = 0; i < ignoredLayerPairs.size(); ++i) {
        const LayerPair& p = ignoredLayerPairs[i];
        for (int layer : {p.layerA, p.layerB})
            if (layer < 0 || layer >= PhysicsWorld::kLayerCount)
                throw DataError("ignoredLayerPairs[" + std::to_string(i) + "]: layer " +
                                std::to_string(layer) + " is outside 0 to 31");
    }
}

void PhysicsSettings::OnEnable() {
    PhysicsWorld& physics = world().Service<PhysicsWorld>();
    physics.SetCellSize(cellSize);
    physics.ResetLayerCollisions();
    for (const LayerPair& p : ignoredLayerPairs) physics.IgnoreLayerCollision(p.layerA, p.layerB);
}

void PhysicsSettings::Reflect(TypeBuilder<PhysicsSettings>& t) {
    t.Field("cellSize", &PhysicsSettings::cellSize)
        .Field("ignoredLayerPairs", &PhysicsSettings::ignoredLayerPairs);
}

}  // namespace engine
