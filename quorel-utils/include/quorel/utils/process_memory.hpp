#pragma once

namespace quorel {

// Every compilation builds and drops large trees (values, content, frames).
// By default glibc hands the free memory at the top of a heap back to the
// kernel once 128 KiB of it are free and serves blocks from about 128 KiB up
// by their own mappings, so the next compilation faults the same pages in
// again: on a large data file that costs more than the reading itself.
// Processes that compile call this once, before they start threads: up to
// 256 MiB of freed memory then stays for reuse, the top of a heap grows 16 MiB
// at a time, and only blocks of 32 MiB and more get mappings of their own.
// Returns false when the allocator refused a setting (not glibc's, say).
bool keep_freed_memory_for_reuse();

}  // namespace quorel
