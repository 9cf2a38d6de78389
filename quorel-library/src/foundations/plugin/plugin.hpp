#pragma once
// WebAssembly plugins as the rest of the library calls them: loading a
// module of plugin functions, calling one, and transitions. The engine stays
// behind these functions (runtime.cpp).
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "quorel/foundations/bytes.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/module.hpp"

namespace quorel {

struct NativeFuncRecord;

// The module holding one plugin function per function export of the
// WebAssembly module in these bytes, in ascending byte order of the export
// names. Loaded once per content: the same bytes give the same plugin, and
// its first instance is made here.
std::expected<Module, SharedString> load_plugin(const Bytes& bytes);

// Runs the export with the buffers; memoised by the function and the
// buffers' contents, successes and failures alike.
std::expected<Bytes, SharedString> call_plugin(const PluginFunction& function,
                                               std::span<const Bytes> buffers);

// Runs the export once and gives the module of a new plugin that starts
// from the state that call left; the plugin it came from is unchanged.
std::expected<Module, SharedString> transition_plugin(const PluginFunction& function,
                                                      std::span<const Bytes> buffers);

// A plugin function, or "expected plugin function" for a function of another
// kind (the function cast's own error for what is no function).
HintedMessageResult<Rc<PluginFunction>> cast_plugin_func(Value value);

// `plugin.transition`.
const NativeFuncRecord& plugin_transition_record();

// What one instance may use: instructions per call, bytes of memory.
struct PluginLimits {
    uint64_t instruction_budget = 10'000'000'000;
    uint64_t memory_bytes = uint64_t{1} << 30;
};
// Limits of the instances made from now on (tests set smaller ones).
PluginLimits plugin_limits();
void set_plugin_limits(PluginLimits limits);

// For tests: the idle instances of a plugin's pool, and a function that each
// call runs once it holds its instance (none by default).
std::size_t plugin_pool_size(const PluginModule& plugin);
void set_plugin_acquire_hook(void (*hook)());

}  // namespace quorel
