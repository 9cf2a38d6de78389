// Fuzz target for WebAssembly decoding, validation and execution: any bytes
// give a module or an error text ending with its offset, never a crash; a
// module's compact code keeps its jumps and copies inside its function and
// frame; a valid module is instantiated (its imports given stand-ins: host
// functions returning zeros, small memories and tables, zero globals) and
// its exported functions run on zero arguments, each under a budget of 10^6
// instructions, to a result or a trap.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "wasm/compiled.hpp"
#include "wasm/module.hpp"
#include "wasm/runtime.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

void check_function(const wasm::Function& f) {
    uint32_t size = uint32_t(f.code.size());
    check(size > 0 && f.code.back().op == wasm::op::Return);
    check(f.local_slots <= f.frame_slots && f.param_slots <= f.local_slots);
    for (const wasm::Instr& i : f.code) {
        switch (i.op) {
            case wasm::op::Jump:
            case wasm::op::JumpIfZero:
            case wasm::op::JumpIfNot0:
                check(i.a < size);
                break;
            case wasm::op::BrTable:
                check(uint64_t(i.b) + i.c < f.br_table.size());
                break;
            case wasm::op::Copy1:
                check(i.a < f.frame_slots && i.b < f.frame_slots);
                break;
            case wasm::op::Copy2:
                check(i.a + 1 < f.frame_slots && i.b + 1 < f.frame_slots);
                break;
            case wasm::op::CopyN:
                check(i.a < i.b && uint64_t(i.b) + i.c <= f.frame_slots);
                break;
            case wasm::op::Return:
                check(uint64_t(i.a) + i.b <= f.frame_slots && i.b == f.result_slots);
                break;
        }
    }
    for (const wasm::BrTableEntry& e : f.br_table) {
        check(e.pc < size);
        check(uint64_t(e.src) + e.count <= f.frame_slots &&
              uint64_t(e.dst) + e.count <= f.frame_slots);
    }
}

// Stand-ins for the module's imports; false where one would be too large.
bool define_stand_ins(wasm::Store& store, wasm::Linker& linker, const wasm::Module& m) {
    constexpr uint32_t kPages = 16, kEntries = 10'000;
    for (const wasm::Import& i : m.imports()) {
        switch (i.kind) {
            case wasm::ExternKind::Func: {
                auto host = std::make_shared<wasm::HostFunc>(wasm::HostFunc{
                    m.types()[i.type_index],
                    [](wasm::Caller&, std::span<const wasm::Value>, std::span<wasm::Value>) {
                        return std::expected<void, wasm::Trap>();  // the results stay zero
                    }});
                linker.define(i.module, i.name, host);
                break;
            }
            case wasm::ExternKind::Memory: {
                wasm::Limits l = i.memory.limits;
                if (l.min > kPages) return false;
                l.max = l.has_max ? std::min(l.max, kPages) : kPages;
                l.has_max = true;
                linker.define(i.module, i.name, store.make_memory({l}));
                break;
            }
            case wasm::ExternKind::Table: {
                wasm::TableType t = i.table;
                if (t.limits.min > kEntries) return false;
                t.limits.max = t.limits.has_max ? std::min(t.limits.max, kEntries) : kEntries;
                t.limits.has_max = true;
                linker.define(i.module, i.name, store.make_table(t, wasm::Value::null(t.elem)));
                break;
            }
            case wasm::ExternKind::Global:
                linker.define(i.module, i.name,
                              store.make_global(i.global, wasm::Value{i.global.type, 0, 0}));
                break;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto m = wasm::Module::compile(std::span<const uint8_t>(data, size));
    if (!m) {
        check(m.error().ends_with(")") && m.error().find(" (at offset ") != std::string::npos);
        return 0;
    }
    auto exports = m->exports();
    check(std::is_sorted(exports.begin(), exports.end(),
                         [](auto& a, auto& b) { return a.name < b.name; }));
    for (const wasm::Function& f : m->data().functions) check_function(f);
    wasm::Store store(nullptr,
                      wasm::Config{.instruction_budget = 1'000'000, .memory_cap = 1 << 20});
    wasm::Linker linker;
    if (!define_stand_ins(store, linker, *m)) return 0;
    auto instance = wasm::instantiate(store, linker, *m);
    if (!instance) return 0;
    for (const wasm::Export& e : exports) {
        if (e.kind != wasm::ExternKind::Func) continue;
        wasm::Func f = *instance->func(e.name);
        std::vector<wasm::Value> args;
        for (wasm::ValType t : f.type().params) args.push_back(wasm::Value{t, 0, 0});
        auto r = f.call(store, args);
        if (!r) continue;
        check(r->size() == f.type().results.size());
        for (size_t i = 0; i < r->size(); ++i) check((*r)[i].type == f.type().results[i]);
    }
    return 0;
}
