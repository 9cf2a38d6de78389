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

}  // namespace quorel
