// Benchmarks run under the memory settings of the programs that compile.
#include "quorel/utils/process_memory.hpp"

namespace {
const bool kept = quorel::keep_freed_memory_for_reuse();
}  // namespace
