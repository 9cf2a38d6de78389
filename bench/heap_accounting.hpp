#pragma once
// Heap accounting for the benchmarks that report a peak heap: the program's
// operator new and delete count the bytes live (heap_accounting.cpp, linked
// into those benchmarks only).
#include <atomic>
#include <cstdint>

namespace bench_heap {

extern std::atomic<int64_t> live;
extern std::atomic<int64_t> peak;

// Starts a measurement: the peak is the bytes live now.
inline int64_t start() {
    int64_t now = live.load();
    peak.store(now);
    return now;
}

}  // namespace bench_heap
