// The plugin runtime: the compiled module shared by a plugin and every
// plugin derived from it, instances and their pool, the two host functions
// of the call protocol, calls, transitions and memory snapshots.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "foundations/plugin/plugin.hpp"
#include "quorel/foundations/bytes.hpp"
#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "quorel/utils/timing.hpp"
#include "wasm/module.hpp"
#include "wasm/runtime.hpp"

namespace quorel {

namespace {

constexpr std::string_view kEnv = "quorel_env";
constexpr std::string_view kWriteArgs = "wasm_minimal_protocol_write_args_to_buffer";
constexpr std::string_view kSendResult = "wasm_minimal_protocol_send_result_to_host";

// An out-of-bounds access of a host function, reported when the call ends.
struct MemoryFault {
    // `none` marks a record without a fault and is the default, so assigning `MemoryFault{}`
    // clears an earlier one.
    enum class Kind : uint8_t { read = 0, write = 1, none = 2 };
    // For a failed write this is where the failing buffer would have begun, not the pointer the
    // plugin passed: with buffers of 4 and 8 bytes written at 100, a fault on the second records
    // pointer 104 and length 8.
    uint32_t pointer = 0;
    uint32_t length = 0;
    Kind kind = Kind::none;
};

// One call's exchange with the plugin: kept as the store's data, so that the
// host functions find it.
struct CallData {
    // Filled by call_plugin_core before the run and emptied by the first write_args, so a second
    // write_args in the same call writes nothing.
    std::vector<Bytes> args;
    // A later send_result in the same call replaces what an earlier one stored. It becomes the
    // call's value or its error text, depending on the return code.
    std::vector<uint8_t> output;
    MemoryFault fault;
};

// What every plugin made from one module shares; immutable once made.
struct PluginBase {
    wasm::Module module;
    wasm::Linker linker;
};

// The state a transition left: the whole linear memory, its size in pages
// and the values of the mutable globals (in index order), so that an
// instance made later answers like the one that ran the transition.
struct MemorySnapshot {
    std::vector<uint8_t> memory;
    // Kept beside the bytes because growing a new instance's memory is counted in pages.
    uint64_t pages = 0;
    std::vector<wasm::Value> globals;
};

// One instantiation, used by one call at a time.
struct PluginInstance {
    CallData data;  // before the store, which points at it
    wasm::Store store;
    wasm::Instance instance;
    wasm::Memory memory;

    // The store keeps the address of `data`, so the object must stay where it was built. Instances
    // are therefore handed around as unique_ptr, which changes owner without moving the object.
    explicit PluginInstance(wasm::Config config) : store(&data, config) {}
};

// Process-wide limits, read when an instance is created. An instance already in a pool keeps the
// configuration it was built with, so a changed limit reaches only instances made afterwards.
std::atomic<uint64_t> limit_budget{PluginLimits{}.instruction_budget};
std::atomic<uint64_t> limit_memory{PluginLimits{}.memory_bytes};
// Null when unset. When set, it runs after a call or transition has acquired its instance and
// before the exported function runs, while that instance is out of the pool.
std::atomic<void (*)()> acquire_hook{nullptr};

}  // namespace

// The state behind one plugin value. A transition makes a new runtime that shares `base` but has
// its own snapshot and pool, so instances of different states are not mixed.
struct PluginRuntime {
    Rc<PluginBase> base;
    std::optional<MemorySnapshot> snapshot;             // none for a loaded plugin
    std::mutex mutex;                                   // over the pool only
    std::vector<std::unique_ptr<PluginInstance>> pool;  // last in, first out
};

PluginModule::PluginModule() noexcept = default;
PluginModule::PluginModule(const PluginModule& other) noexcept = default;
PluginModule::PluginModule(PluginModule&& other) noexcept = default;
PluginModule& PluginModule::operator=(const PluginModule& other) noexcept = default;
PluginModule& PluginModule::operator=(PluginModule&& other) noexcept = default;
PluginModule::~PluginModule() = default;

PluginLimits plugin_limits() {
    return PluginLimits{.instruction_budget = limit_budget.load(std::memory_order_relaxed),
                        .memory_bytes = limit_memory.load(std::memory_order_relaxed)};
}
void set_plugin_limits(PluginLimits limits) {
    limit_budget.store(limits.instruction_budget, std::memory_order_relaxed);
    limit_memory.store(limits.memory_bytes, std::memory_order_relaxed);
}
void set_plugin_acquire_hook(void (*hook)()) {
    acquire_hook.store(hook, std::memory_order_relaxed);
}

namespace {

using InstanceResult = std::expected<std::unique_ptr<PluginInstance>, SharedString>;

CallData& call_data(wasm::Caller& caller) {
    return *static_cast<CallData*>(caller.data());
}
// Present in every instance: the module was checked at load.
wasm::Memory caller_memory(wasm::Caller& caller) {
    auto memory = caller.memory("memory");
    if (!memory) throw_internal_error("plugin: an instance without its memory");
    return *memory;
}

// Writes the call's buffers one after another from `pointer`; the offsets
// are 64-bit, so a buffer past the end is a fault, never a wrap-around.
std::expected<void, wasm::Trap> write_args(wasm::Caller& caller,
                                           std::span<const wasm::Value> params,
                                           std::span<wasm::Value>) {
    CallData& data = call_data(caller);
    std::vector<Bytes> buffers = std::exchange(data.args, {});
    wasm::Memory memory = caller_memory(caller);
    // With buffers `ab` and `cde` and pointer 1000, `ab` lands at 1000, the offset becomes 1002
    // and `cde` fills 1002 to 1004.
    uint64_t offset = params[0].as_i32();
    for (const Bytes& buffer : buffers) {
        std::span<const uint8_t> bytes = bytes_data(buffer);
        if (!memory.write(offset, bytes)) {
            // The fault is recorded and the plugin goes on running; call_plugin_core turns the
            // record into the error afterwards. Buffers before the failing one stay written, later
            // ones are not tried.
            data.fault = {static_cast<uint32_t>(offset), static_cast<uint32_t>(bytes.size()),
                          MemoryFault::Kind::write};
            break;
        }
        offset += bytes.size();
    }
    return {};
}

// Makes `len` bytes at `ptr` the call's output. The range is checked before
// the output is sized, so a plugin cannot make the host allocate more than
// its own memory holds.
std::expected<void, wasm::Trap> send_result(wasm::Caller& caller,
                                            std::span<const wasm::Value> params,
                                            std::span<wasm::Value>) {
    CallData& data = call_data(caller);
    wasm::Memory memory = caller_memory(caller);
    const uint32_t pointer = params[0].as_i32();
    const uint32_t length = params[1].as_i32();
    std::vector<uint8_t> output = std::move(data.output);
    // Adding in 64 bits keeps the sum from wrapping: pointer 0xFFFFFFF0 with length 0x20 gives
    // 0x100000010, which exceeds the memory, where a 32-bit sum would be 0x10 and pass.
    if (uint64_t{pointer} + length > memory.data().size()) {
        data.output = {};
        data.fault = {pointer, length, MemoryFault::Kind::read};
        return {};
    }
    output.resize(length);
    if (!memory.read(pointer, output)) throw_internal_error("plugin: a checked read failed");
    data.output = std::move(output);
    return {};
}

wasm::Linker make_linker() {
    using wasm::ValType;
    wasm::Linker linker;
    linker.define(std::string(kEnv), std::string(kWriteArgs),
                  std::make_shared<const wasm::HostFunc>(
                      wasm::HostFunc{wasm::FuncType{{ValType::I32}, {}}, &write_args}));
    linker.define(std::string(kEnv), std::string(kSendResult),
                  std::make_shared<const wasm::HostFunc>(wasm::HostFunc{
                      wasm::FuncType{{ValType::I32, ValType::I32}, {}}, &send_result}));
    return linker;
}

// Builds an instance from the shared module and, if a snapshot is given, overwrites its memory and
// mutable globals with the saved state. Instantiation comes first, so whatever it puts into memory
// is replaced by the snapshot.
InstanceResult create_plugin_instance(const PluginBase& base,
                                      const std::optional<MemorySnapshot>& snapshot) {
    TimingScope region("create plugin instance");
    const PluginLimits limits = plugin_limits();
    auto made = std::make_unique<PluginInstance>(wasm::Config{
        .instruction_budget = limits.instruction_budget, .memory_cap = limits.memory_bytes});
    auto instance = wasm::instantiate(made->store, base.linker, base.module);
    if (!instance) return std::unexpected(SharedString(instance.error()));
    made->instance = *instance;
    auto memory = instance->memory("memory");
    if (!memory) throw_internal_error("plugin: an instance without its memory");
    made->memory = *memory;
    if (snapshot) {
        TimingScope restore("restore snapshot");
        const uint64_t pages = made->memory.size();
        // A fresh instance has the module's initial size, which the plugin may have outgrown
        // before the snapshot: from 2 pages to a saved 5, it grows by 3. Growth can fail, and that
        // is an ordinary error rather than an internal one.
        if (snapshot->pages > pages &&
            !made->memory.grow(static_cast<uint32_t>(snapshot->pages - pages)))
            return std::unexpected(SharedString("plugin memory could not be restored"));
        // The span is taken after growing, since growth can move the memory and change its length.
        std::span<uint8_t> data = made->memory.data();
        if (data.size() < snapshot->memory.size())
            throw_internal_error("plugin: a restored memory is smaller than its snapshot");
        std::copy(snapshot->memory.begin(), snapshot->memory.end(), data.begin());
        std::size_t next = 0;
        // Immutable globals are skipped here and in save_snapshot alike, so saved value k belongs
        // to mutable global k. With globals const, var, const, var the snapshot holds two values,
        // used at the second and fourth.
        for (const wasm::Global& global : made->instance.globals()) {
            if (!global.type().is_mutable) continue;
            if (next == snapshot->globals.size() || !global.set(snapshot->globals[next++]))
                throw_internal_error("plugin: a snapshot does not fit the module's globals");
        }
    }
    return made;
}

MemorySnapshot save_snapshot(const PluginInstance& instance) {
    TimingScope region("save snapshot");
    MemorySnapshot snapshot;
    std::span<const uint8_t> data = instance.memory.data();
    snapshot.memory.assign(data.begin(), data.end());
    snapshot.pages = instance.memory.size();
    for (const wasm::Global& global : instance.instance.globals())
        if (global.type().is_mutable) snapshot.globals.push_back(global.get());
    return snapshot;
}

// Instantiation runs outside the pool's lock, so that calls of one plugin
// on several threads each make their own instance at once.
InstanceResult acquire_plugin_instance(PluginRuntime& runtime) {
    {
        std::lock_guard lock(runtime.mutex);
        if (!runtime.pool.empty()) {
            auto instance = std::move(runtime.pool.back());
            runtime.pool.pop_back();
            return instance;
        }
    }
    return create_plugin_instance(*runtime.base, runtime.snapshot);
}

// Meant for an instance whose run succeeded. A failed run can leave the memory half changed or its
// CallData filled, and the next call would start from that.
void release_plugin_instance(PluginRuntime& runtime, std::unique_ptr<PluginInstance> instance) {
    std::lock_guard lock(runtime.mutex);
    runtime.pool.push_back(std::move(instance));
}

// Expects a real fault, as `none` would be worded as a write. A read of 16 bytes at 65530 gives
// `plugin tried to read out of bounds: pointer 0xfffa is out of bounds for read of length 16`.
std::string fault_message(const MemoryFault& fault) {
    const std::string_view kind = fault.kind == MemoryFault::Kind::read ? "read" : "write";
    return fmt::format(
        "plugin tried to {} out of bounds: pointer {:#x} is out of bounds for {} of length {}",
        kind, fault.pointer, kind, fault.length);
}

// One call on an instance the caller holds: the export's signature, the
// run, then the fault record and the return code, in that order.
std::expected<std::vector<uint8_t>, SharedString> call_plugin_core(PluginInstance& instance,
                                                                   std::string_view name,
                                                                   std::span<const Bytes> buffers) {
    using wasm::ValType;
    auto func = instance.instance.func(name);
    if (!func) throw_internal_error("plugin: a plugin function without its export");
    const wasm::FuncType& type = func->type();
    // The signature is checked before anything is stored in the instance or run. A module may
    // export functions that do not follow the protocol, and these are refused here, at the call,
    // not at load.
    if (!std::ranges::all_of(type.params, [](ValType t) { return t == ValType::I32; }))
        return std::unexpected(SharedString(fmt::format(
            "plugin function `{}` has a parameter that is not a 32-bit integer", name)));
    if (type.results.size() != 1 || type.results[0] != ValType::I32)
        return std::unexpected(SharedString(
            fmt::format("plugin function `{}` does not return exactly one 32-bit integer", name)));
    // One parameter per buffer. For one parameter and two buffers the message reads `plugin
    // function takes 1 argument, but 2 were given`.
    if (type.params.size() != buffers.size())
        return std::unexpected(
            SharedString(fmt::format("plugin function takes {} argument{}, but {} {} given",
                                     type.params.size(), type.params.size() == 1 ? "" : "s",
                                     buffers.size(), buffers.size() == 1 ? "was" : "were")));

    instance.data.args.assign(buffers.begin(), buffers.end());
    std::vector<wasm::Value> lengths;
    lengths.reserve(buffers.size());
    // The plugin receives lengths, not contents: buffers of 2 and 3 bytes become a call with (2,
    // 3), from which it can reserve 5 bytes and then ask write_args to fill them.
    for (const Bytes& buffer : buffers)
        lengths.push_back(wasm::Value::i32(static_cast<uint32_t>(bytes_data(buffer).size())));
    auto result = func->call(instance.store, lengths);
    if (!result) return std::unexpected(SharedString("plugin panicked: " + result.error().text));

    // Checked before the return code because the host functions return normally after a bad
    // access, so a plugin may still answer 0. Resetting the record keeps it from being blamed on a
    // later call.
    const MemoryFault fault = std::exchange(instance.data.fault, MemoryFault{});
    if (fault.kind != MemoryFault::Kind::none)
        return std::unexpected(SharedString(fault_message(fault)));
    std::vector<uint8_t> output = std::exchange(instance.data.output, {});
    // The same output serves both outcomes: the result's bytes for 0, the error's text for 1. A
    // plugin that sends nothing and returns 0 yields an empty result.
    switch (result->at(0).as_i32()) {
        case 0:
            return output;
        case 1: {
            std::string_view text(reinterpret_cast<const char*>(output.data()), output.size());
            if (!is_valid_utf8(text))
                return std::unexpected(
                    SharedString("plugin errored, but did not return a valid error message"));
            return std::unexpected(SharedString(fmt::format("plugin errored with: {}", text)));
        }
        default:
            return std::unexpected(SharedString("plugin did not respect the protocol"));
    }
}

// The const is cast away for the lock and the pool. `base` and `snapshot` must stay unchanged,
// because other calls read them without the lock.
PluginRuntime& runtime_of(const PluginFunction& function) {
    if (!function.plugin || !function.plugin->runtime)
        throw_internal_error("plugin: a plugin function without its plugin");
    // The pool is the one mutable part, behind its own mutex.
    return const_cast<PluginRuntime&>(*function.plugin->runtime);
}

// The function's identity (module bytes, plugin key, name), then the number
// of buffers and each buffer's content hash: the key of calls and
// transitions alike.
Hash128 call_key(const PluginFunction& function, std::span<const Bytes> buffers) {
    // Content hashes make two buffers with equal bytes count as the same argument. Reusing a
    // result under this key relies on a plugin's answer depending on its state and arguments
    // alone.
    Hasher128 identity;
    hash_plugin_module(function.plugin.get(), identity);
    identity.write_str(function.name.view());
    Hasher128 h;
    h.write_hash(identity.finish128());
    h.write_u64(buffers.size());
    for (const Bytes& buffer : buffers) h.write_hash(hash_bytes_cached(buffer));
    return h.finish128();
}

Module build_plugin_module(const Rc<PluginModule>& plugin) {
    Scope scope;
    // The functions hold a reference to the plugin, which keeps its runtime and pool alive as long
    // as one of them is in use. Other exports, such as the memory, get no binding.
    for (const wasm::Export& item : plugin->runtime->base->module.exports()) {
        if (item.kind != wasm::ExternKind::Func) continue;
        auto function = Rc<PluginFunction>::make();
        function.make_mut().plugin = plugin;
        function.make_mut().name = SharedString(item.name);
        scope.define(item.name, Value(Function{FunctionRepr(std::move(function))}));
    }
    return module_new_from_scope(std::move(scope));
}

using LoadResult = std::expected<Module, SharedString>;

LoadResult load_plugin_uncached(const Bytes& bytes) {
    auto module = wasm::Module::compile(bytes_data(bytes));
    if (!module)
        return std::unexpected(
            SharedString(fmt::format("failed to load WebAssembly module ({})", module.error())));
    // This check lets caller_memory and create_plugin_instance treat a missing memory as an
    // internal error later.
    const wasm::Export* memory = module->find_export("memory");
    if (!memory || memory->kind != wasm::ExternKind::Memory)
        return std::unexpected(SharedString("plugin does not export its memory"));
    auto base = Rc<PluginBase>::make(PluginBase{std::move(*module), make_linker()});
    // Instantiating once at load brings out link errors here instead of at the first call. The
    // instance then goes into the pool, ready for that call.
    auto first = create_plugin_instance(*base, std::nullopt);
    if (!first) return std::unexpected(first.error());
    auto runtime = Rc<PluginRuntime>::make();
    PluginRuntime& fresh = runtime.make_mut();
    fresh.base = std::move(base);
    fresh.pool.push_back(std::move(*first));
    auto plugin = Rc<PluginModule>::make();
    plugin.make_mut().bytes = bytes;
    plugin.make_mut().runtime = std::move(runtime);
    return build_plugin_module(plugin);
}

}  // namespace

std::size_t plugin_pool_size(const PluginModule& plugin) {
    if (!plugin.runtime) return 0;
    auto& runtime = const_cast<PluginRuntime&>(*plugin.runtime);
    std::lock_guard lock(runtime.mutex);
    return runtime.pool.size();
}

LoadResult load_plugin(const Bytes& bytes) {
    TimingScope region("load plugin");
    static NoDestructor<MemoCache<LoadResult>> cache;
    return cache->call(hash_bytes_cached(bytes), [&] { return load_plugin_uncached(bytes); });
}

std::expected<Bytes, SharedString> call_plugin(const PluginFunction& function,
                                               std::span<const Bytes> buffers) {
    TimingScope region("call plugin");
    using Result = std::expected<Bytes, SharedString>;
    static NoDestructor<MemoCache<Result>> cache;
    // The cache is separate from the one in transition_plugin, since both use call_key and the
    // same key stands for a different kind of result there.
    return cache->call(call_key(function, buffers), [&]() -> Result {
        PluginRuntime& runtime = runtime_of(function);
        auto instance = QTRY(acquire_plugin_instance(runtime));
        if (auto hook = acquire_hook.load(std::memory_order_relaxed)) hook();
        auto output = call_plugin_core(*instance, function.name.view(), buffers);
        if (!output) return std::unexpected(output.error());  // the instance is dropped
        release_plugin_instance(runtime, std::move(instance));
        return bytes_from_vector(std::move(*output));
    });
}

LoadResult transition_plugin(const PluginFunction& function, std::span<const Bytes> buffers) {
    TimingScope region("transition plugin");
    static NoDestructor<MemoCache<LoadResult>> cache;
    return cache->call(call_key(function, buffers), [&]() -> LoadResult {
        // Every state gets its own identity from the history that made it.
        Hasher128 identity;
        // The new key is chained from the old: applying f(x) to a plugin with key K gives K1 from
        // (K, f, 1, x), and applying it again gives K2 from (K1, f, 1, x). The two states then
        // have different call keys although module, function and arguments are the same.
        identity.write_hash(function.plugin->key);
        identity.write_str(function.name.view());
        identity.write_u64(buffers.size());
        for (const Bytes& buffer : buffers) identity.write_hash(hash_bytes_cached(buffer));

        PluginRuntime& runtime = runtime_of(function);
        auto instance = QTRY(acquire_plugin_instance(runtime));
        if (auto hook = acquire_hook.load(std::memory_order_relaxed)) hook();
        // The function's output is discarded unless it is an error; what counts is the state it
        // left in the instance.
        auto output = call_plugin_core(*instance, function.name.view(), buffers);
        if (!output) return std::unexpected(output.error());
        MemorySnapshot snapshot = save_snapshot(*instance);

        auto next = Rc<PluginRuntime>::make();
        PluginRuntime& fresh = next.make_mut();
        fresh.base = runtime.base;
        fresh.snapshot = std::move(snapshot);
        // The used instance moves to the new plugin's pool, not back to the old one, whose state
        // it no longer has. The old plugin makes a new instance from its own base and snapshot
        // when its pool is empty.
        fresh.pool.push_back(std::move(instance));
        auto plugin = Rc<PluginModule>::make();
        plugin.make_mut().bytes = function.plugin->bytes;
        plugin.make_mut().key = identity.finish128();
        plugin.make_mut().runtime = std::move(next);
        return build_plugin_module(plugin);
    });
}

}  // namespace quorel
