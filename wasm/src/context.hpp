#pragma once
// What the decoder shares with the validation of function bodies.
#include <string>
#include <vector>

#include "reader.hpp"
#include "wasm/compiled.hpp"

namespace wasm {

// Limits that keep hostile bytes from exhausting time or memory.
constexpr uint32_t kMaxFunctions = 1'000'000;
constexpr uint32_t kMaxImports = 100'000;
constexpr uint32_t kMaxExports = 100'000;
constexpr uint32_t kMaxBodySize = 7'654'321;
constexpr uint32_t kMaxLocals = 50'000;
constexpr uint32_t kMaxNesting = 100'000;
constexpr uint32_t kMaxParams = 1'000;

struct Context {
    ModuleData& m;
    std::vector<bool> declared;  // functions that ref.func may name
    bool has_data_count = false;
    uint32_t data_count = 0;
};

// Reads a value type; `what` names the place for the error texts of
// unsupported proposals.
ValType read_val_type(Reader& r);
ValType read_ref_type(Reader& r);

// Validates a function body and translates it into `out.code`.
void compile_function(Context& ctx, Reader body, Function& out);

std::string type_name(uint8_t type);  // 0 = any (unreachable code)

}  // namespace wasm
