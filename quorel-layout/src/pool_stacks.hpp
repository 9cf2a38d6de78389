#pragma once
// Work handed to the thread pool lays out as deeply nested content as the
// compile thread does, so the pool's workers get the same large reserved
// stack. Called before the first task is handed to the pool.

namespace quorel::layout {

void reserve_pool_worker_stacks();

// Whether the process may map as much as it likes: under a bound on its
// address space (RLIMIT_AS) a reserved stack per worker would use it up, and
// work that is only laid out ahead for speed stays on the caller's thread.
bool address_space_unbounded();

}  // namespace quorel::layout
