#pragma once
// The objects a store owns, shared by the runtime and the interpreter.
#include <deque>
#include <unordered_map>

#include "wasm/compiled.hpp"
#include "wasm/runtime.hpp"

namespace wasm {

constexpr uint32_t kMaxFrames = 100'000;
constexpr size_t kStackSlots = size_t(8) << 20;

struct FuncInst {
    uint32_t type_id = 0;  // equal ids, equal types (within a store)
    FuncType type;
    InstanceData* instance = nullptr;
    const Function* code = nullptr;  // null for a host function
    std::shared_ptr<const HostFunc> host;
};

// A linear memory: its maximum is reserved as address space at the first
// growth and made accessible as it grows, so pages cost nothing until they
// are touched and the data never moves.
struct MemoryInst {
    uint8_t* data = nullptr;
    uint64_t size = 0;  // bytes
    Limits limits;
    uint64_t max_bytes = 0;  // the type's maximum and the store's cap
    uint64_t reserved = 0;
    MemoryInst() = default;
    MemoryInst(const MemoryInst&) = delete;
    ~MemoryInst();
    // The old size in pages, or -1.
    int64_t grow(uint64_t pages);
};

struct TableInst {
    ValType type = ValType::FuncRef;
    Limits limits;
    std::vector<uint64_t> elems;
    int64_t grow(uint64_t n, uint64_t init);
};

struct GlobalInst {
    GlobalType type;
    uint64_t v[2] = {0, 0};
};

struct InstanceData {
    Module module;
    std::vector<FuncInst*> funcs;
    std::vector<TableInst*> tables;
    MemoryInst* memory = nullptr;
    std::vector<GlobalInst*> globals;
    std::vector<uint32_t> type_ids;
    std::vector<std::vector<uint64_t>> elems;  // dropped: empty
    std::vector<bool> data_dropped;
    explicit InstanceData(Module m) : module(std::move(m)) {}
};

struct CallFrame {
    const Instr* ret;
    uint64_t* fp;
    InstanceData* instance;
    const Function* func;
};

struct StoreData {
    Store* owner = nullptr;
    void* user = nullptr;
    Config config;
    std::deque<FuncInst> funcs;
    std::deque<MemoryInst> memories;
    std::deque<TableInst> tables;
    std::deque<GlobalInst> globals;
    std::deque<InstanceData> instances;
    std::unordered_map<std::string, uint32_t> type_ids;
    uint64_t* stack = nullptr;      // kStackSlots slots, committed as they are touched
    uint64_t* stack_top = nullptr;  // where a new call from the host starts
    std::vector<CallFrame> frames;

    StoreData();
    ~StoreData();
    uint32_t type_id(const FuncType& t);
    FuncInst* host_func(std::shared_ptr<const HostFunc> h);
};

// Runs `f` with its arguments at `base` (inside the store's stack); its
// results come back there.
std::optional<Trap> invoke(StoreData& store, FuncInst* f, uint64_t* base);

inline void to_slots(const Value& v, uint64_t* slots) {
    slots[0] = v.bits;
    if (v.type == ValType::V128) slots[1] = v.high;
}
inline Value from_slots(ValType t, const uint64_t* slots) {
    Value v{t, slots[0], 0};
    if (t == ValType::V128)
        v.high = slots[1];
    else if (t == ValType::I32 || t == ValType::F32)
        v.bits = uint32_t(v.bits);
    return v;
}

}  // namespace wasm
