#pragma once
// What layout's tasks on the thread pool share.
#include "quorel/utils/thread_checker.hpp"

namespace quorel::layout {

// Work handed to the thread pool lays out as deeply nested content as the
// compile thread does, so the pool's workers get the same large reserved
// stack. Called before the first task is handed to the pool.
void reserve_pool_worker_stacks();

// Whether the process may map as much as it likes: under a bound on its
// address space (RLIMIT_AS) a reserved stack per worker would use it up, and
// work that is only laid out ahead for speed stays on the caller's thread.
bool address_space_unbounded();

// Whether the pages of a document and what they are made of go to the pool:
// not under a bound on the address space (each worker's stack reservation
// counts against it, and a worker that could not be started ended the
// process), nor where the caller's arena has no room for another thread.
bool pages_pool_wanted();

// The pool keeps a task in memory it recycles for later tasks, unseen by the
// thread checker. A task hands its memory over once it is done reading its
// fields (`done_with_task_memory`), and a task's first member takes that
// memory over before its fields are written.
const void* pool_task_memory();
struct TaskMemory {
    TaskMemory() noexcept { taken_over(pool_task_memory()); }
    TaskMemory(const TaskMemory&) noexcept : TaskMemory() {}
    TaskMemory& operator=(const TaskMemory&) = delete;
    ~TaskMemory() = default;
};
inline void done_with_task_memory() noexcept {
    handed_over(pool_task_memory());
}

// What a worker is handed to run `(owner->*Work)()`. The pool copies it into
// its task inside `run`, after anything the owner could announce before the
// call, so the copy announces the start itself once it is written. A worker
// can read nothing of the owner's before the task starts, so a fixed address
// stands for the start.
template <class Owner, void (Owner::*Work)()>
struct OwnerTask : TaskMemory {
    static constexpr char start_edge = 0;
    Owner* owner;
    explicit OwnerTask(Owner* owner) : owner(owner) {}
    OwnerTask(const OwnerTask& other) : TaskMemory(other), owner(other.owner) {
        handed_over(&start_edge);
    }
    OwnerTask& operator=(const OwnerTask&) = delete;
    ~OwnerTask() = default;
    void operator()() const {
        taken_over(&start_edge);
        (owner->*Work)();
        done_with_task_memory();
    }
};

}  // namespace quorel::layout
