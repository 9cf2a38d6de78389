#pragma once
// A loaded WebAssembly plugin as values see it: the module's bytes, the key
// of its state (zero when loaded, a hash of the history after transitions)
// and the runtime that runs it. Hashing and equality read only the bytes and
// the key; the runtime is opaque here so that values need no engine headers.
#include "quorel/foundations/bytes.hpp"
#include "quorel/utils/hash128.hpp"
#include "quorel/utils/rc.hpp"

namespace quorel {

// The compiled module, its instance pool and its memory snapshot
// (src/foundations/plugin/runtime.hpp).
struct PluginRuntime;

struct PluginModule {
    Bytes bytes;
    Hash128 key{};
    Rc<PluginRuntime> runtime;  // none: a module that cannot run

    // Out of line: only the plugin sources know the runtime.
    PluginModule() noexcept;
    PluginModule(const PluginModule& other) noexcept;
    PluginModule(PluginModule&& other) noexcept;
    PluginModule& operator=(const PluginModule& other) noexcept;
    PluginModule& operator=(PluginModule&& other) noexcept;
    ~PluginModule();
};

}  // namespace quorel
