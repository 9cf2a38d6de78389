#pragma once
// A decoded and validated WebAssembly module: what it imports and exports,
// its function types, and the compact form of its code that the engine runs.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wasm {

enum class ValType : uint8_t {
    I32 = 0x7f,
    I64 = 0x7e,
    F32 = 0x7d,
    F64 = 0x7c,
    V128 = 0x7b,
    FuncRef = 0x70,
    ExternRef = 0x6f,
};
std::string_view name(ValType type);

struct FuncType {
    std::vector<ValType> params;
    std::vector<ValType> results;
    friend bool operator==(const FuncType&, const FuncType&) = default;
};

enum class ExternKind : uint8_t { Func = 0, Table = 1, Memory = 2, Global = 3 };
std::string_view name(ExternKind kind);

struct Limits {
    uint32_t min = 0;
    bool has_max = false;
    uint32_t max = 0;
};

struct TableType {
    ValType elem = ValType::FuncRef;
    Limits limits;
};

struct MemoryType {
    Limits limits;  // in pages of 65,536 bytes
};

struct GlobalType {
    ValType type = ValType::I32;
    bool is_mutable = false;
};

struct Import {
    std::string module;
    std::string name;
    ExternKind kind = ExternKind::Func;
    uint32_t type_index = 0;  // a function's index into types()
    TableType table;
    MemoryType memory;
    GlobalType global;
};

struct Export {
    std::string name;
    ExternKind kind = ExternKind::Func;
    uint32_t index = 0;  // into the module's space of that kind, imports first
};

struct ModuleData;

// Immutable once compiled; copies share the same data and any number of
// threads may use it at once.
class Module {
  public:
    // Decodes and validates the bytes of a binary module. The error text ends
    // with " (at offset N)", N being the byte offset in decimal.
    static std::expected<Module, std::string> compile(std::span<const uint8_t> bytes);

    std::span<const FuncType> types() const;
    std::span<const Import> imports() const;
    // In ascending byte order of their names.
    std::span<const Export> exports() const;
    // The export of that name, if there is one.
    const Export* find_export(std::string_view name) const;
    // The type of a function of the module's function space (imports first).
    const FuncType& func_type(uint32_t func_index) const;
    uint32_t func_count() const;

    // The decoded module, compact code included, for the engine.
    const ModuleData& data() const { return *data_; }

  private:
    explicit Module(std::shared_ptr<const ModuleData> data) : data_(std::move(data)) {}
    std::shared_ptr<const ModuleData> data_;
};

}  // namespace wasm
