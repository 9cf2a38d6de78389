#pragma once
#include <atomic>
#include <cstddef>
#include <optional>

// Set where a sanitizer's allocator stands in for glibc's: the settings
// below do not reach it, and it keeps memory by its own rules.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUOREL_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUOREL_SANITIZER_ALLOCATOR 1
#endif
#endif

namespace quorel {

// The bound on the process's address space (RLIMIT_AS) in bytes, read once;
// none when there is none. Under a bound the process does its work on the
// calling thread where it would use a pool: each thread reserves a stack.
std::optional<std::size_t> address_space_bound();

// Every compilation builds and drops large trees (values, content, frames).
// By default glibc hands the free memory at the top of a heap back to the
// kernel once 128 KiB of it are free and serves blocks from about 128 KiB up
// by their own mappings, so the next compilation faults the same pages in
// again: on a large data file that costs more than the reading itself.
// Processes that compile call this once, before they start threads: up to
// 256 MiB of freed memory then stays for reuse, the top of a heap grows 16 MiB
// at a time, and only blocks of 32 MiB and more get mappings of their own.
// Freed small blocks are merged into the free memory of their heap at once,
// not kept on fast lists for whichever thread next asks that heap for a
// large block to sort: after a document laid out in parallel is dropped,
// that is each worker thread at the start of the next layout.
// Under a bounded address space (RLIMIT_AS) threads share two heaps: each
// heap of its own reserves 64 MiB of address space however little it holds.
// Returns false when the allocator refused a setting (not glibc's, say).
bool keep_freed_memory_for_reuse();

// For a process that compiles once, after keep_freed_memory_for_reuse and
// before it starts threads. Every thread but the first has a heap of its
// own, and glibc grows such a heap by what each request lacks, a page or a
// few at a time, each step a change of protection under the lock on the
// process's mappings that page faults on every other thread wait for: a
// one-shot compile of a long report made thousands. With this a thread's
// heap is writable whole (64 MiB) from its first block and the main heap
// grows 64 MiB at a time; pages are resident only once touched. Not for a
// process that serves many requests, whose resident size over hundreds of
// them grew faster so. Does nothing under a bound on the address space,
// where the steps count against it. False when the allocator refused.
bool make_thread_heaps_whole();

// A program that serves requests on a pool calls this after each one, once
// the request's document is dropped. Every thread that compiles has a heap
// of its own, and with the settings above each heap keeps what it is given
// back: over many requests, spread over the pool's threads, the resident size
// grew with the number of threads that had compiled. Hands the whole free
// pages of every heap back to the kernel (the blocks stay where they are).
void release_freed_memory();

// What that leaves: the free memory at the top of a thread's heap, above its
// highest block in use. glibc's trim hands back the free pages between the
// blocks of every heap, but the top of the main heap only; a thread heap's
// top shrinks when a free finds it larger than the trim threshold, which the
// settings above put out of reach. Over many requests each thread's heap
// stayed resident up to the highest it had ever been filled.
// While a release is open, the threshold is low: each thread that calls
// `release_own_top` hands back its heap's free top but for 1 MiB. A thread
// that frees a large block meanwhile shrinks its top too, which costs it
// time: `close` restores the settings as soon as the threads that were to
// release have done so, and the end of the release at the latest, which
// then trims as `release_freed_memory`. One release at a time; without the
// settings above (glibc then trims tops by itself) or glibc's allocator,
// only the trim.
class HeapTopRelease {
  public:
    HeapTopRelease();
    ~HeapTopRelease();
    HeapTopRelease(const HeapTopRelease&) = delete;
    HeapTopRelease& operator=(const HeapTopRelease&) = delete;

    // On any thread; nothing once closed.
    void release_own_top() const;
    // Restores the settings (once; from any thread).
    void close();

  private:
    std::atomic<bool> open_{false};
    bool locked_ = false;
};

}  // namespace quorel
