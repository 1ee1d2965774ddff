#include "engine/physics/cell_table.h"

#include <algorithm>

namespace engine::physics {

namespace {

// A dense layout may have this many cells an entry (plus a few), empty ones included.
constexpr int64_t kDenseCellsPerEntry = 4;
constexpr int64_t kDenseSlack = 64;

}  // namespace

void CellTable::ChooseLayout() {
    dense_ = false;
    if (staging_.empty()) return;
    int64_t x0 = INT64_MAX, z0 = INT64_MAX, x1 = INT64_MIN, z1 = INT64_MIN;
    for (const Entry& e : staging_) {
        const int64_t x = static_cast<int64_t>(e.cell >> 20),
                      z = static_cast<int64_t>(e.cell & 0xFFFFF);
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        z0 = std::min(z0, z);
        z1 = std::max(z1, z);
    }
    const int64_t width = x1 - x0 + 1, depth = z1 - z0 + 1;
    const int64_t limit = static_cast<int64_t>(staging_.size()) * kDenseCellsPerEntry + kDenseSlack;
    if (width > limit || depth > limit || width * depth > limit) return;
    dense_ = true;
    x0_ = x0;
    z0_ = z0;
    width_ = width;
    depth_ = depth;
}

void CellTable::Build() {
    ChooseLayout();
    size_t buckets;
    if (dense_) {
        buckets = static_cast<size_t>(width_ * depth_);
    } else {
        // About two buckets an entry keeps the chains short without a large table to clear.
        bits_ = 1;
        while ((size_t{1} << bits_) < staging_.size() * 2 && bits_ < 30) ++bits_;
        buckets = size_t{1} << bits_;
    }
    bucketStart_.assign(buckets + 1, 0);
    for (const Entry& e : staging_) bucketStart_[BucketOf(e.cell) + 1]++;
    for (size_t b = 0; b < buckets; ++b) bucketStart_[b + 1] += bucketStart_[b];
    entries_.resize(staging_.size());
    // bucketStart_[b] serves as the write cursor, then is shifted back below.
    for (const Entry& e : staging_) entries_[bucketStart_[BucketOf(e.cell)]++] = e;
    for (size_t b = buckets; b > 0; --b) bucketStart_[b] = bucketStart_[b - 1];
    bucketStart_[0] = 0;
}

void CellTable::Clear() {
    staging_.clear();
    Build();
}

}  // namespace engine::physics
