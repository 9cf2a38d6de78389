#pragma once
// The conformance suite's `spectest` host module, for wasm-wast and
// wasm-run: printing functions that do nothing, four globals of 666 (666.6
// for floats), a funcref table of 10 to 20 entries and a memory of 1 to 2
// pages.
#include <memory>

#include "wasm/runtime.hpp"

namespace wasm_tools {

inline void define_spectest(wasm::Store& store, wasm::Linker& linker) {
    using wasm::ValType;
    auto host = [&](const char* name, std::vector<ValType> params) {
        auto f = std::make_shared<wasm::HostFunc>();
        f->type.params = std::move(params);
        f->callback = [](wasm::Caller&, std::span<const wasm::Value>, std::span<wasm::Value>) {
            return std::expected<void, wasm::Trap>();
        };
        linker.define("spectest", name, std::shared_ptr<const wasm::HostFunc>(std::move(f)));
    };
    host("print", {});
    host("print_i32", {ValType::I32});
    host("print_i64", {ValType::I64});
    host("print_f32", {ValType::F32});
    host("print_f64", {ValType::F64});
    host("print_i32_f32", {ValType::I32, ValType::F32});
    host("print_f64_f64", {ValType::F64, ValType::F64});
    linker.define("spectest", "global_i32",
                  store.make_global({ValType::I32, false}, wasm::Value::i32(666)));
    linker.define("spectest", "global_i64",
                  store.make_global({ValType::I64, false}, wasm::Value::i64(666)));
    linker.define("spectest", "global_f32",
                  store.make_global({ValType::F32, false}, wasm::Value::f32(666.6f)));
    linker.define("spectest", "global_f64",
                  store.make_global({ValType::F64, false}, wasm::Value::f64(666.6)));
    wasm::TableType table{ValType::FuncRef, {10, true, 20}};
    linker.define("spectest", "table",
                  store.make_table(table, wasm::Value::null(ValType::FuncRef)));
    linker.define("spectest", "memory", store.make_memory({{1, true, 2}}));
}

}  // namespace wasm_tools
