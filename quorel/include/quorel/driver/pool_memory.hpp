#pragma once

namespace quorel {

// Hands the freed memory of every heap back to the kernel, the free tops of
// the pool's threads' heaps as well (`HeapTopRelease`),
// each thread shrinking its own. For a process between requests, or a
// compile between its layout and its export, when the pool is idle.
void release_pool_memory();

}  // namespace quorel
