#pragma once
// Releasing the last handle to a shared structure releases what it holds,
// which may release what that holds, and so on: a document can nest values
// far deeper than a thread's stack allows. Frees go through `nested_drop`,
// which runs the first few levels directly and queues deeper ones, to be run
// by the outermost call once its own level is done.

namespace quorel {

using DropFn = void (*)(void*) noexcept;

// Runs `drop(object)` now or, when already deep inside other drops on this
// thread, after them.
void nested_drop(void* object, DropFn drop) noexcept;

}  // namespace quorel
