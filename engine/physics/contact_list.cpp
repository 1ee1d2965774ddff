/*
 * Stores a collider's contacts, filling the in-place slots before the spill list.
 */
#include "engine/physics/contact_list.h"

namespace engine::physics {

void ContactList::Push(uint32_t slot) {
    if (size_ < kInPlace)
        inPlace_[size_] = slot;
    else
        more_.push_back(slot);
    ++size_;
}

bool ContactList::Remove(uint32_t slot) {
    for (uint32_t i = 0; i < size_; ++i) {
        if ((*this)[i] != slot) continue;
        (*this)[i] = (*this)[size_ - 1];
        // Must run before size_ drops: at size 10 the last entry is more_[0].
        if (size_ > kInPlace) more_.pop_back();
        --size_;
        return true;
    }
    return false;
}

void ContactList::Clear() {
    size_ = 0;
    more_.clear();
}

}  // namespace engine::physics
