// The module's public view.
#include <algorithm>

#include "wasm/compiled.hpp"

namespace wasm {

std::string_view name(ValType type) {
    switch (type) {
        case ValType::I32:
            return "i32";
        case ValType::I64:
            return "i64";
        case ValType::F32:
            return "f32";
        case ValType::F64:
            return "f64";
        case ValType::V128:
            return "v128";
        case ValType::FuncRef:
            return "funcref";
        case ValType::ExternRef:
            return "externref";
    }
    return "?";
}

std::string_view name(ExternKind kind) {
    switch (kind) {
        case ExternKind::Func:
            return "function";
        case ExternKind::Table:
            return "table";
        case ExternKind::Memory:
            return "memory";
        case ExternKind::Global:
            return "global";
    }
    return "?";
}

// The spans and references handed out here point into data_ and copy nothing, so they must not be
// used once that data is gone.
std::span<const FuncType> Module::types() const {
    return data_->types;
}
std::span<const Import> Module::imports() const {
    return data_->imports;
}
std::span<const Export> Module::exports() const {
    return data_->exports;
}
uint32_t Module::func_count() const {
    return uint32_t(data_->func_types.size());
}
// Two lookups: func_types maps a function index to a type index, which then selects the signature.
// at() throws std::out_of_range for a bad function index, while the type index is used unchecked.
const FuncType& Module::func_type(uint32_t func_index) const {
    return data_->types[data_->func_types.at(func_index)];
}

// A binary search, so exports must be sorted by name with the same ordering as the lambda.
// lower_bound yields the first name not less than the wanted one, hence the equality test before
// returning it.
const Export* Module::find_export(std::string_view name) const {
    auto& e = data_->exports;
    auto it = std::lower_bound(e.begin(), e.end(), name,
                               [](const Export& x, std::string_view n) { return x.name < n; });
    return it != e.end() && it->name == name ? &*it : nullptr;
}

}  // namespace wasm
