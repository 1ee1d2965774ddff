/*
 * Replaces the program's global new and delete so that each allocation through them adds to two
 * counts, one for the whole process and one for the calling thread. Frees are not counted, so the
 * counts only grow; measure a stretch of code by the difference between two readings.
 */
#include "bench/alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<uint64_t> gAllocations{0};
thread_local uint64_t tAllocations = 0;

void* Allocate(std::size_t size) {
    // Relaxed order is enough: the count must not lose additions, but it orders no other memory.
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    ++tAllocations;
    // malloc(0) may return null, which would look like a failure, so an empty request asks for one
    // byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* AllocateAligned(std::size_t size, std::align_val_t align) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    ++tAllocations;
    std::size_t a = static_cast<std::size_t>(align);
    // Rounds up to a multiple of the alignment for aligned_alloc: 100 bytes at 64 become 128. Size
    // 0 stays 0, so the next line asks for one full alignment instead.
    std::size_t rounded = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc(a, rounded ? rounded : a)) return p;
    throw std::bad_alloc();
}
}  // namespace

namespace bench {
uint64_t AllocationCount() {
    return gAllocations.load(std::memory_order_relaxed);
}
uint64_t ThreadAllocationCount() {
    return tAllocations;
}
}  // namespace bench

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t a) {
    return AllocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return AllocateAligned(size, a);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
// free also releases aligned_alloc memory, so the aligned forms need no path of their own.
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
