#pragma once
// Running WebAssembly: stores, instances, host functions, calls and traps.
//
// A Store owns everything that instantiation makes (instances, functions,
// memories, tables, globals) and is used by one thread at a time; the
// handles below stay valid as long as their store lives. A Module may be
// instantiated in any number of stores, on any number of threads.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "wasm/module.hpp"

namespace wasm {

struct FuncInst;
struct MemoryInst;
struct TableInst;
struct GlobalInst;
struct InstanceData;
struct StoreData;
class Store;

// A value of any type: integers and floats by their bits; a funcref is its
// function (null: 0); an externref is the host's own number (null: 0).
struct Value {
    ValType type = ValType::I32;
    uint64_t bits = 0;
    uint64_t high = 0;  // a v128's upper half

    static Value i32(uint32_t v) { return {ValType::I32, v, 0}; }
    static Value i64(uint64_t v) { return {ValType::I64, v, 0}; }
    static Value f32_bits(uint32_t v) { return {ValType::F32, v, 0}; }
    static Value f64_bits(uint64_t v) { return {ValType::F64, v, 0}; }
    static Value f32(float v);
    static Value f64(double v);
    static Value externref(uint64_t host_value) { return {ValType::ExternRef, host_value, 0}; }
    static Value null(ValType ref_type) { return {ref_type, 0, 0}; }

    uint32_t as_i32() const { return uint32_t(bits); }
    uint64_t as_i64() const { return bits; }
    float as_f32() const;
    double as_f64() const;
    bool is_null() const { return bits == 0; }
};

struct Trap {
    std::string text;
};

// Limits of a store, none unless set.
struct Config {
    // Instructions one call from the host may run before it traps with
    // "instruction budget exhausted" (0: no limit).
    uint64_t instruction_budget = 0;
    // Bytes a memory of an instance may grow to (0: no limit beyond its type).
    uint64_t memory_cap = 0;
};

class Func {
  public:
    Func() = default;
    explicit Func(FuncInst* f) : f_(f) {}
    const FuncType& type() const;
    std::expected<std::vector<Value>, Trap> call(Store& store, std::span<const Value> args) const;
    FuncInst* get() const { return f_; }
    explicit operator bool() const { return f_ != nullptr; }

  private:
    FuncInst* f_ = nullptr;
};

class Memory {
  public:
    static constexpr uint64_t kPageSize = 65'536;
    Memory() = default;
    explicit Memory(MemoryInst* m) : m_(m) {}
    uint32_t size() const;  // in pages
    uint64_t page_size() const { return kPageSize; }
    // The old size in pages, or nothing past the maximum (or the store's cap).
    std::optional<uint32_t> grow(uint32_t pages) const;
    std::span<uint8_t> data() const;
    bool read(uint64_t offset, std::span<uint8_t> out) const;
    bool write(uint64_t offset, std::span<const uint8_t> in) const;
    MemoryType type() const;
    MemoryInst* get() const { return m_; }

  private:
    MemoryInst* m_ = nullptr;
};

class Table {
  public:
    static constexpr uint32_t kMaxEntries = 10'000'000;
    Table() = default;
    explicit Table(TableInst* t) : t_(t) {}
    uint32_t size() const;
    std::optional<Value> get(uint32_t index) const;
    bool set(uint32_t index, Value v) const;
    std::optional<uint32_t> grow(uint32_t n, Value init) const;
    TableType type() const;
    TableInst* get() const { return t_; }

  private:
    TableInst* t_ = nullptr;
};

class Global {
  public:
    Global() = default;
    explicit Global(GlobalInst* g) : g_(g) {}
    Value get() const;
    // False for an immutable global or a value of another type.
    bool set(Value v) const;
    GlobalType type() const;
    GlobalInst* get_inst() const { return g_; }

  private:
    GlobalInst* g_ = nullptr;
};

class Instance;

class Caller;

using HostCallback = std::function<std::expected<void, Trap>(Caller&, std::span<const Value> args,
                                                             std::span<Value> results)>;

// A host function before it belongs to a store: instantiation makes it one.
struct HostFunc {
    FuncType type;
    HostCallback callback;
};

// What an import is given: a host function, or a function, table, memory or
// global of a store (host-made or another instance's export).
using Extern = std::variant<std::shared_ptr<const HostFunc>, Func, Table, Memory, Global>;

// What a host function sees of its call: the calling instance's exports and
// the store's data.
class Caller {
  public:
    Caller(Store& store, InstanceData* instance) : store_(store), instance_(instance) {}
    Store& store() const { return store_; }
    void* data() const;
    std::optional<Extern> get_export(std::string_view export_name) const;
    std::optional<Memory> memory(std::string_view export_name) const;
    std::optional<Func> func(std::string_view export_name) const;
    InstanceData* instance() const { return instance_; }

  private:
    Store& store_;
    InstanceData* instance_;
};

class Instance {
  public:
    Instance() = default;
    explicit Instance(InstanceData* d) : d_(d) {}
    std::optional<Extern> get_export(std::string_view name) const;
    std::optional<Func> func(std::string_view name) const;
    std::optional<Memory> memory(std::string_view name) const;
    std::optional<Global> global(std::string_view name) const;
    std::optional<Table> table(std::string_view name) const;
    // Every global of the instance, exported or not, in index order (imports
    // first): what a host needs to save and restore an instance's state.
    std::vector<Global> globals() const;
    const Module& module() const;
    InstanceData* get() const { return d_; }

  private:
    InstanceData* d_ = nullptr;
};

class Store {
  public:
    explicit Store(void* data = nullptr, Config config = {});
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    void* data() const;
    const Config& config() const;
    Memory make_memory(MemoryType type);
    Table make_table(TableType type, Value init);
    Global make_global(GlobalType type, Value init);
    Func make_func(std::shared_ptr<const HostFunc> host);
    StoreData& impl() { return *d_; }

  private:
    std::unique_ptr<StoreData> d_;
};

class Linker {
  public:
    void define(std::string module, std::string name, Extern value);
    // Defines every export of an instance under the module name.
    void define_instance(const std::string& module, const Instance& instance);
    const Extern* find(std::string_view module, std::string_view name) const;

  private:
    struct Entry {
        std::string module, name;
        Extern value;
    };
    std::vector<Entry> entries_;
};

// Links the module's imports through the linker and instantiates it: its
// globals, its segments, then its start function. A link error names the
// import; a trap on the way gives the trap's text.
std::expected<Instance, std::string> instantiate(Store& store, const Linker& linker,
                                                 const Module& module);

std::string describe(const FuncType& type);

}  // namespace wasm
