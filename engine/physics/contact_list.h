#pragma once

// The colliders one collider is in contact with, as slots. The first few are kept in place, so
// a step reads a collider's contacts from one cache line; more spill into a list of their own,
// which keeps its room once grown. Order is not kept.

#include <cstdint>
#include <vector>

namespace engine::physics {

class alignas(64) ContactList {
public:
    static constexpr uint32_t kInPlace = 9;

    uint32_t size() const { return size_; }
    uint32_t& operator[](uint32_t i) { return i < kInPlace ? inPlace_[i] : more_[i - kInPlace]; }
    uint32_t operator[](uint32_t i) const {
        return i < kInPlace ? inPlace_[i] : more_[i - kInPlace];
    }
    void Push(uint32_t slot);
    // Removes one entry equal to `slot`, the last one taking its place; false if there is none.
    bool Remove(uint32_t slot);
    void Clear();

private:
    uint32_t size_ = 0;
    uint32_t inPlace_[kInPlace] = {};
    std::vector<uint32_t> more_;
};

}  // namespace engine::physics
