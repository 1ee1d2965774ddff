#pragma once

// A uniform grid over the ground plane kept as a hash table of (cell, collider) entries. Entries
// are staged, then the table is built in two linear passes (a counting sort by bucket), so
// building costs time linear in the entries and, once the vectors have grown, no heap allocation.
// Each entry carries the collider's bounds on the ground plane, so a neighbour search reads one
// bucket in a row and looks at a collider itself only when those meet.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/physics/shapes.h"

namespace engine::physics {

class CellTable {
public:
    struct Entry {
        uint64_t cell;
        uint32_t slot;
        // Whether this is the collider's first cell along X and along Z: a search over a range
        // of cells meets a collider once, where both are first for the search or the collider.
        bool firstX, firstZ;
        // The collider's bounds on the ground plane.
        float minX, minZ, maxX, maxZ;

        bool OverlapsXZ(const Aabb& b) const {
            return minX <= b.max.x && b.min.x <= maxX && minZ <= b.max.z && b.min.z <= maxZ;
        }
    };

    // Forgets the staged entries; the built table stays readable until the next Build.
    void Stage() { staging_.clear(); }
    void Add(const Entry& e) { staging_.push_back(e); }
    // Replaces the table with the staged entries; within a cell, entries keep the staged order.
    void Build();
    void Clear();

    // Calls fn(entry) for every entry of `cell`.
    template <class Fn>
    void ForEach(uint64_t cell, Fn&& fn) const {
        const uint32_t b = BucketOf(cell);
        for (uint32_t i = bucketStart_[b], end = bucketStart_[b + 1]; i < end; ++i)
            if (entries_[i].cell == cell) fn(entries_[i]);
    }
    size_t size() const { return entries_.size(); }

private:
    uint32_t BucketOf(uint64_t cell) const {
        return static_cast<uint32_t>((cell * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
    }

    std::vector<Entry> staging_, entries_;
    std::vector<uint32_t> bucketStart_ = std::vector<uint32_t>(3, 0);
    int bits_ = 1;
};

}  // namespace engine::physics
