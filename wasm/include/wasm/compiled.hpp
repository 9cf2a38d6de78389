#pragma once
// The compact form that validation produces and the engine runs: per
// function an array of fixed-size instructions whose operands are frame
// slots. A frame holds the function's locals (parameters first) and then its
// operand stack; the validator knows the height of that stack at every
// instruction, so each operand is addressed by its slot and nothing is pushed
// or popped at run time. Every value takes one 8-byte slot, a v128 two.
#include <array>
#include <cstdint>
#include <vector>

#include "wasm/module.hpp"

namespace wasm {

// Instruction codes. Plain instructions keep their binary opcode: one-byte
// opcodes as they are, 0xFC-prefixed ones at kPrefixFC + sub-opcode and SIMD
// ones at kPrefixFD + sub-opcode. Structured control is resolved into the
// jumps and copies below (kInternal on).
namespace op {
constexpr uint32_t kPrefixFC = 0x100;
constexpr uint32_t kPrefixFD = 0x200;
// A binary i32 or i64 instruction (its opcode added) whose right operand is
// the constant in c, sign-extended for i64.
constexpr uint32_t kImm = 0x300;
constexpr uint32_t kInternal = 0x400;
enum : uint32_t {
    // Operands of the previous instruction that did not fit in it; never run.
    Ext = kInternal,
    Copy1,       // a = dst slot, b = src slot
    Copy2,       // a = dst, b = src: a v128
    CopyN,       // a = dst, b = src, c = slot count (dst < src, or equal)
    Jump,        // a = target pc
    JumpIfZero,  // a = target pc, b = i32 condition slot
    JumpIfNot0,  // a = target pc, b = i32 condition slot
    BrTable,     // a = i32 index slot, b = first entry in Function::br_table, c = entry count - 1
    Return,      // a = first result slot, b = result slot count; results go to slot 0
    Count
};
}  // namespace op

// Operands by instruction (a, b, c; "ext" is the Ext word that follows):
//   unary, conversion, splat, test:  a = dst, b = src
//   binary, compare, shift:          a = dst, b = lhs, c = rhs (kImm forms: c = the constant)
//   v128.bitselect:                  a = dst, b = x, c = y; ext a = mask
//   extract/replace lane:            lane in op >> 16
//   i8x16.shuffle:                   a = dst, b = x, c = y; ext a = index of the lanes in v128_pool
//   i32/f32.const: a = dst, b = bits;  i64/f64.const: a = dst, b = low bits, c = high bits
//   v128.const: a = dst, b = index into ModuleData::v128_pool
//   select (both forms):             a = dst, b = x, c = y; ext a = condition; op >> 16 = 1: v128
//   local.* become Copy1/Copy2;      global.get: a = dst, b = global; global.set: a = src, b =
//   global load:  a = dst, b = address, c = offset;   store: a = address, b = value, c = offset
//   v128.loadN_lane: a = dst, b = address, c = offset, lane in op >> 16; ext a = vector
//   v128.storeN_lane: a = address, b = vector, c = offset, lane in op >> 16
//   memory.size: a = dst;  memory.grow: a = dst, b = pages
//   memory.fill/copy: a = dst address, b = value/src address, c = length
//   memory.init: a, b, c as copy; ext a = data segment;  data.drop: a = data segment
//   table.get: a = dst, b = index, c = table;  table.set: a = index, b = value, c = table
//   table.size: a = dst, b = table;  table.grow: a = dst, b = init value, c = count; ext a = table
//   table.fill: a = index, b = value, c = count; ext a = table
//   table.init: a = dst, b = src, c = length; ext a = element segment, b = table
//   table.copy: a = dst, b = src, c = length; ext a = dst table, b = src table
//   elem.drop: a = element segment
//   ref.null: a = dst;  ref.is_null: a = dst, b = src;  ref.func: a = dst, b = function
//   call / return_call: a = function, b = first argument slot (the callee's frame starts
//     there and its results come back there)
//   call_indirect / return_call_indirect: a = type, b = first argument slot, c = table;
//     ext a = slot of the element index
//   unreachable: nothing
struct Instr {
    uint32_t op;
    uint32_t a;
    uint32_t b;
    uint32_t c;
};

struct BrTableEntry {
    uint32_t pc;
    uint32_t src;    // values carried to the label start here
    uint32_t dst;    // and are copied here
    uint32_t count;  // slots to copy (0: none)
};

struct Function {
    uint32_t type_index = 0;
    std::vector<ValType> locals;  // parameters first
    uint32_t param_slots = 0;
    uint32_t local_slots = 0;  // parameters included
    uint32_t frame_slots = 0;  // locals and the deepest operand stack
    uint32_t result_slots = 0;
    std::vector<Instr> code;
    std::vector<BrTableEntry> br_table;
};

// A constant expression, run at instantiation on a small stack.
struct ConstInstr {
    enum Kind : uint8_t {
        I32Const,
        I64Const,
        F32Const,
        F64Const,
        V128Const,
        RefNull,
        RefFunc,
        GlobalGet,
        I32Add,
        I32Sub,
        I32Mul,
        I64Add,
        I64Sub,
        I64Mul
    };
    Kind kind;
    ValType type = ValType::I32;  // RefNull's type
    uint32_t index = 0;           // function, global or v128_pool index
    uint64_t bits = 0;
};
using ConstExpr = std::vector<ConstInstr>;

struct GlobalDef {
    GlobalType type;
    ConstExpr init;
};

struct ElemSegment {
    enum Mode : uint8_t { Active, Passive, Declarative };
    Mode mode = Active;
    ValType type = ValType::FuncRef;
    uint32_t table = 0;
    ConstExpr offset;
    std::vector<ConstExpr> items;
};

struct DataSegment {
    bool active = true;
    ConstExpr offset;
    uint32_t begin = 0;  // the bytes are ModuleData::bytes[begin, begin + size)
    uint32_t size = 0;
};

struct ModuleData {
    std::vector<uint8_t> bytes;  // the module as given
    std::vector<FuncType> types;
    std::vector<Import> imports;
    std::vector<Export> exports;       // sorted by name
    std::vector<uint32_t> func_types;  // type index of every function, imports first
    uint32_t imported_funcs = 0;
    std::vector<TableType> tables;  // imports first
    uint32_t imported_tables = 0;
    std::vector<MemoryType> memories;  // imports first
    uint32_t imported_memories = 0;
    std::vector<GlobalType> global_types;  // imports first
    uint32_t imported_globals = 0;
    std::vector<GlobalDef> globals;   // the module's own
    std::vector<Function> functions;  // the module's own
    std::vector<ElemSegment> elems;
    std::vector<DataSegment> datas;
    bool has_start = false;
    uint32_t start = 0;
    std::vector<std::array<uint8_t, 16>> v128_pool;
};

constexpr uint32_t kMaxPages = 65'536;  // of a memory

inline uint32_t slot_count(ValType type) {
    return type == ValType::V128 ? 2 : 1;
}

}  // namespace wasm
