#pragma once
// What the plans of page flows handed to the pool (for tests).
#include <cstdint>

namespace quorel::layout {

// How many breakable blocks this process's plans gave to be warmed up: those
// whose warm-up key the memo held no run for.
uint64_t planned_warm_ups();

}  // namespace quorel::layout
