#pragma once

// Counts heap allocations made through operator new, so benchmarks can show that a steady-state
// frame allocates nothing. Linking this library replaces the global operator new.

#include <cstdint>

namespace bench {
uint64_t AllocationCount();
// Allocations made by the calling thread only (a frame, while a worker thread runs beside it).
uint64_t ThreadAllocationCount();
}  // namespace bench
