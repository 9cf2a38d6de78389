#pragma once
// A shared library opened when a compile first needs it, rather than by the
// program's start: a document that never draws an SVG or PDF image, or
// never downloads a package, spares librsvg and poppler, or libcurl and
// libarchive, and the libraries they pull in (their relocated data and
// touched pages, and their part of the start-up).
#include <dlfcn.h>

namespace quorel {

// The library by its file name (its soname), opened once for the process
// and never closed; null when it cannot be opened.
inline void* open_loaded_library(const char* soname) {
    return dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

// Sets `call` to the library's function of that name; false when it has none.
template <class F>
bool find_loaded_call(void* library, const char* name, F& call) {
    call = reinterpret_cast<F>(dlsym(library, name));
    return call != nullptr;
}

// The calls that `find` (bool(void* library, Calls&)) fills in from the
// opened library; null when it cannot be opened or `find` fails. Callers
// keep the result in a static, so that each library is looked up once.
template <class Calls, class Find>
const Calls* loaded_calls(const char* soname, Find find) {
    void* library = open_loaded_library(soname);
    if (!library) return nullptr;
    static Calls calls{};
    return find(library, calls) ? &calls : nullptr;
}

}  // namespace quorel
