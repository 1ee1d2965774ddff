#pragma once

// A uniform grid over the ground plane kept as a table of (cell, collider) entries. Entries are
// staged, then the table is built in two linear passes (a counting sort by bucket), so building
// costs time linear in the entries and, once the vectors have grown, no heap allocation.
// Each entry carries the collider's bounds on the ground plane, so a neighbour search reads one
// bucket in a row and looks at a collider itself only when those meet.
//
// When the entries' cells fill their bounding rectangle densely enough, every cell is a bucket
// of its own, laid out along Z, so neighbouring cells sit side by side in memory and the bucket
// starts fit a small array; otherwise cells are hashed into buckets.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/physics/shapes.h"

namespace engine::physics {

class CellTable {
public:
    static constexpr int32_t kCellHalfRange = 1 << 19;  // cell coordinates kept in 20 bits each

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

    // Cell coordinates, each within +-kCellHalfRange, as one key.
    static uint64_t Key(int32_t cx, int32_t cz) {
        return (static_cast<uint64_t>(cx + kCellHalfRange) << 20) |
               static_cast<uint64_t>(cz + kCellHalfRange);
    }

    // Forgets the staged entries; the built table stays readable until the next Build.
    void Stage() { staging_.clear(); }
    void Add(const Entry& e) { staging_.push_back(e); }
    // Replaces the table with the staged entries; within a cell, entries keep the staged order.
    void Build();
    void Clear();

    // Calls fn(entry) for every entry of `cell`.
    template <class Fn>
    void ForEach(uint64_t cell, Fn&& fn) const {
        if (dense_) {
            const int64_t x = static_cast<int64_t>(cell >> 20) - x0_;
            const int64_t z = static_cast<int64_t>(cell & 0xFFFFF) - z0_;
            if (x < 0 || x >= width_ || z < 0 || z >= depth_) return;
            const size_t b = static_cast<size_t>(x * depth_ + z);
            for (uint32_t i = bucketStart_[b], end = bucketStart_[b + 1]; i < end; ++i)
                fn(entries_[i]);
            return;
        }
        const uint32_t b = BucketOf(cell);
        for (uint32_t i = bucketStart_[b], end = bucketStart_[b + 1]; i < end; ++i)
            if (entries_[i].cell == cell) fn(entries_[i]);
    }
    // Calls fn(begin, end) for the entries of every bucket in turn: those of one cell are all in
    // one bucket, which may hold other cells' entries too.
    template <class Fn>
    void ForEachBucket(Fn&& fn) const {
        const Entry* base = entries_.data();
        for (size_t b = 0; b + 1 < bucketStart_.size(); ++b)
            if (bucketStart_[b] != bucketStart_[b + 1])
                fn(base + bucketStart_[b], base + bucketStart_[b + 1]);
    }
    size_t size() const { return entries_.size(); }
    bool dense() const { return dense_; }

private:
    uint32_t BucketOf(uint64_t cell) const {
        if (dense_)
            return static_cast<uint32_t>((static_cast<int64_t>(cell >> 20) - x0_) * depth_ +
                                         (static_cast<int64_t>(cell & 0xFFFFF) - z0_));
        return static_cast<uint32_t>((cell * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
    }
    void ChooseLayout();

    std::vector<Entry> staging_, entries_;
    std::vector<uint32_t> bucketStart_ = std::vector<uint32_t>(3, 0);
    int bits_ = 1;
    bool dense_ = false;
    // Dense: the first cell's key halves and the rectangle's size in cells.
    int64_t x0_ = 0, z0_ = 0, width_ = 0, depth_ = 0;
};

}  // namespace engine::physics
