#include "engine/physics/cell_table.h"

#include <algorithm>

namespace engine::physics {

void CellTable::Build() {
    // About two buckets an entry keeps the chains short without a large table to clear.
    bits_ = 1;
    while ((size_t{1} << bits_) < staging_.size() * 2 && bits_ < 30) ++bits_;
    const size_t buckets = size_t{1} << bits_;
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
