// Validation of a function body and its translation into the compact form.
// The operand and control stacks are explicit (hostile nesting cannot
// exhaust the native stack); each operand records the frame slot it lives in,
// so every instruction is emitted with its operands' slots.
#include <algorithm>
#include <array>
#include <bit>

#include "context.hpp"

namespace wasm {

namespace {

// Checks the types of one function body and emits its slot-addressed code in the same pass. run()
// lays out the locals and opens a frame for the function itself; body() then reads opcodes until
// an end closes that frame. An instruction pops operands from ops_, pushes its result and is
// emitted with their slots. Reads of locals and integer constants emit nothing at first: pending_
// lists them, and they must reach their home slots before control flow, a call that takes them or
// a write to the local they read. Forward jumps wait in fixups_ until their frame ends.
constexpr uint8_t kAny = 0;  // a value of unknown type, popped in unreachable code
constexpr uint8_t kI32 = uint8_t(ValType::I32), kI64 = uint8_t(ValType::I64),
                  kF32 = uint8_t(ValType::F32), kF64 = uint8_t(ValType::F64),
                  kV128 = uint8_t(ValType::V128);
// Marks the end of a fixup chain, an if with no open else jump, and a def_pc_ that names no
// instruction.
constexpr uint32_t kNoFixup = ~uint32_t(0);
// Set in Fixup::where when the target to fill in is in a br_table entry and not in an instruction:
// 0x80000003 means br_table[3].pc, plain 3 means code[3].a. Code and table indices must therefore
// stay below 2^31.
constexpr uint32_t kEntryFlag = 0x80000000u;

// kAny counts as one slot. Unknown values exist only in unreachable code, where nothing is
// emitted, so the width does not reach the output.
uint32_t slots_of(uint8_t t) {
    return t == kV128 ? 2 : 1;
}
bool is_ref(uint8_t t) {
    return t == uint8_t(ValType::FuncRef) || t == uint8_t(ValType::ExternRef);
}

// A value on the operand stack. It belongs in its home slot (set by the
// stack height); `slot` is where it can be read now, which differs while it
// is a local.get not yet copied out of its local.
// An i32 or i64 constant is kept as its value until it is needed in its
// home slot, so that a binary instruction can take it as an immediate.
struct Operand {
    uint8_t type;
    uint32_t slot;
    // Follows from the operands below it, so it is fixed at push. When slot differs from home,
    // nothing has been written to the home slot yet.
    uint32_t home;
    // While this is set the value is in no slot at all; place_const must run before any
    // instruction reads the slot.
    bool is_const = false;
    uint64_t value = 0;
};

// Binary instructions with a form taking a constant right operand.
bool has_imm_form(uint32_t code) {
    // The ranges are the comparisons, add, sub, mul, the bitwise operations, shifts and rotates of
    // i32 and then i64. Division and remainder (0x6d to 0x70 and 0x7f to 0x82) are left out and
    // take their divisor from a slot. SIMD codes start at 0x200, so a constant vector shift count
    // also goes through a slot.
    return (code >= 0x46 && code <= 0x4f) || (code >= 0x6a && code <= 0x6c) ||
           (code >= 0x71 && code <= 0x78) || (code >= 0x51 && code <= 0x5a) ||
           (code >= 0x7c && code <= 0x7e) || (code >= 0x83 && code <= 0x8a);
}

// A view that owns nothing: data points into a FuncType of the module or into kSingle, and the
// vector behind it must not change while a frame holds the list. size counts values and slots
// counts frame slots, so (i32, v128) has size 2 and slots 3.
struct TypeList {
    const ValType* data = nullptr;
    uint32_t size = 0;
    uint32_t slots = 0;
    ValType operator[](uint32_t i) const { return data[i]; }
};

// The result points into v, so v must outlive it; a temporary vector must not be passed.
TypeList make_list(const std::vector<ValType>& v) {
    TypeList l{v.data(), uint32_t(v.size()), 0};
    for (ValType t : v) l.slots += slot_count(t);
    return l;
}

// Func is the outermost frame only. An If turns into Else when its else is read, so a frame that
// is still If at its end had no else.
enum class Kind : uint8_t { Func, Block, Loop, If, Else };

// One open block. The operands of enclosing blocks lie below height and cannot be popped from
// inside. Values that leave through the label, or by falling out of the end, must end up at base.
struct Frame {
    Kind kind = Kind::Block;
    // Set after an instruction that does not fall through: from then on missing operands pop as
    // kAny and nothing is emitted. An else clears it, because the else arm can be reached even
    // when the first arm ended in a jump.
    bool unreachable = false;
    // Fixed when the frame is opened from its parent's state, and unlike unreachable it is not
    // cleared by an else: both arms of an if in dead code are dead.
    bool emit_off = false;  // inside code that never runs: nothing is emitted
    TypeList params, results;
    uint32_t height = 0;  // operand count below the frame's params
    uint32_t base = 0;    // first slot of the params, and of the results
    uint32_t loop_pc = 0;
    uint32_t fixups = kNoFixup;     // forward branches to the frame's end
    uint32_t else_jump = kNoFixup;  // an if's jump to its else
    // A branch to a loop restarts it and so carries its params; a branch to another frame leaves
    // it and carries its results. For a loop of type (i32) -> (i64) a br takes an i32.
    const TypeList& label() const { return kind == Kind::Loop ? params : results; }
};

// Natural alignments (log2) and value types of loads and stores 0x28..0x3e.
struct MemOp {
    uint8_t type;
    uint8_t align;
};
// Indexed by opcode - 0x28. i32.load8_u is 0x2d, entry 5, an i32 with alignment 0; the 14 loads
// end at 0x35 and i32.store (0x36) is entry 14. For a store the type is that of the value popped.
constexpr MemOp kMemOps[] = {{kI32, 2}, {kI64, 3}, {kF32, 2}, {kF64, 3}, {kI32, 0},
                             {kI32, 0}, {kI32, 1}, {kI32, 1}, {kI64, 0}, {kI64, 0},
                             {kI64, 1}, {kI64, 1}, {kI64, 2}, {kI64, 2},  // loads
                             {kI32, 2}, {kI64, 3}, {kF32, 2}, {kF64, 3}, {kI32, 0},
                             {kI32, 1}, {kI64, 0}, {kI64, 1}, {kI64, 2}};

// Signatures of the plain numeric instructions: in1, in2 (0: unary), out.
struct NumOp {
    uint8_t in1 = 0, in2 = 0, out = 0;
};

// Ranges are inclusive at both ends. Opcodes not set here keep out = 0, which is no value type,
// and body() rejects them as illegal by that zero, so an instruction added to the engine also
// needs its entry here.
std::array<NumOp, 256> make_numeric() {
    std::array<NumOp, 256> t{};
    auto set = [&](int from, int to, uint8_t a, uint8_t b, uint8_t r) {
        for (int i = from; i <= to; ++i) t[i] = {a, b, r};
    };
    set(0x45, 0x45, kI32, 0, kI32);
    set(0x46, 0x4f, kI32, kI32, kI32);
    set(0x50, 0x50, kI64, 0, kI32);
    set(0x51, 0x5a, kI64, kI64, kI32);
    set(0x5b, 0x60, kF32, kF32, kI32);
    set(0x61, 0x66, kF64, kF64, kI32);
    set(0x67, 0x69, kI32, 0, kI32);
    set(0x6a, 0x78, kI32, kI32, kI32);
    set(0x79, 0x7b, kI64, 0, kI64);
    set(0x7c, 0x8a, kI64, kI64, kI64);
    set(0x8b, 0x91, kF32, 0, kF32);
    set(0x92, 0x98, kF32, kF32, kF32);
    set(0x99, 0x9f, kF64, 0, kF64);
    set(0xa0, 0xa6, kF64, kF64, kF64);
    set(0xa7, 0xa7, kI64, 0, kI32);
    set(0xa8, 0xa9, kF32, 0, kI32);
    set(0xaa, 0xab, kF64, 0, kI32);
    set(0xac, 0xad, kI32, 0, kI64);
    set(0xae, 0xaf, kF32, 0, kI64);
    set(0xb0, 0xb1, kF64, 0, kI64);
    set(0xb2, 0xb3, kI32, 0, kF32);
    set(0xb4, 0xb5, kI64, 0, kF32);
    set(0xb6, 0xb6, kF64, 0, kF32);
    set(0xb7, 0xb8, kI32, 0, kF64);
    set(0xb9, 0xba, kI64, 0, kF64);
    set(0xbb, 0xbb, kF32, 0, kF64);
    set(0xbc, 0xbc, kF32, 0, kI32);
    set(0xbd, 0xbd, kF64, 0, kI64);
    set(0xbe, 0xbe, kI32, 0, kF32);
    set(0xbf, 0xbf, kI64, 0, kF64);
    set(0xc0, 0xc1, kI32, 0, kI32);
    set(0xc2, 0xc4, kI64, 0, kI64);
    return t;
}
const std::array<NumOp, 256> kNumeric = make_numeric();

// Indexed by the 0xFC sub-opcode, 0 to 7. Signed and unsigned forms share a signature, which is
// why the entries come in pairs: 4 and 5 both take an f32 to an i64.
constexpr NumOp kTruncSat[8] = {{kF32, 0, kI32}, {kF32, 0, kI32}, {kF64, 0, kI32}, {kF64, 0, kI32},
                                {kF32, 0, kI64}, {kF32, 0, kI64}, {kF64, 0, kI64}, {kF64, 0, kI64}};

// SIMD sub-opcodes by shape.
enum class Simd : uint8_t {
    Illegal,
    Load,
    Store,
    Const,
    Shuffle,
    Unary,
    Binary,
    Ternary,
    Test,
    Shift,
    Splat,
    Extract,
    Replace,
    LoadLane,
    StoreLane
};
struct SimdOp {
    // The default makes gaps in the table illegal: a sub-opcode that make_simd does not list is
    // refused by simd().
    Simd kind = Simd::Illegal;
    uint8_t scalar = 0;  // splat, lanes: the scalar type
    uint8_t lanes = 0;   // lanes: their count; loads and stores: the natural alignment (log2)
};

// Sorts the sub-opcodes by how they use the stack and what immediates follow them, not by what
// they compute, so simd() needs one case for a whole shape. For example 0x9a lies between two
// Binary ranges and belongs to neither, so it stays Illegal.
std::array<SimdOp, 256> make_simd() {
    std::array<SimdOp, 256> t{};
    auto set = [&](std::initializer_list<int> ops, SimdOp s) {
        for (int o : ops) t[o] = s;
    };
    auto range = [&](int from, int to, SimdOp s) {
        for (int o = from; o <= to; ++o) t[o] = s;
    };
    set({0x00}, {Simd::Load, 0, 4});
    // These loads read 8 bytes and widen them to a full vector, so the natural alignment is 3 (2^3
    // = 8) and not the 4 of a 16-byte load.
    range(0x01, 0x06, {Simd::Load, 0, 3});
    set({0x07}, {Simd::Load, 0, 0});
    set({0x08}, {Simd::Load, 0, 1});
    set({0x09, 0x5c}, {Simd::Load, 0, 2});
    set({0x0a, 0x5d}, {Simd::Load, 0, 3});
    set({0x0b}, {Simd::Store, 0, 4});
    set({0x0c}, {Simd::Const});
    set({0x0d}, {Simd::Shuffle});
    set({0x0e}, {Simd::Binary});
    set({0x0f, 0x10, 0x11}, {Simd::Splat, kI32});
    set({0x12}, {Simd::Splat, kI64});
    set({0x13}, {Simd::Splat, kF32});
    set({0x14}, {Simd::Splat, kF64});
    set({0x15, 0x16}, {Simd::Extract, kI32, 16});
    set({0x17}, {Simd::Replace, kI32, 16});
    set({0x18, 0x19}, {Simd::Extract, kI32, 8});
    set({0x1a}, {Simd::Replace, kI32, 8});
    set({0x1b}, {Simd::Extract, kI32, 4});
    set({0x1c}, {Simd::Replace, kI32, 4});
    set({0x1d}, {Simd::Extract, kI64, 2});
    set({0x1e}, {Simd::Replace, kI64, 2});
    set({0x1f}, {Simd::Extract, kF32, 4});
    set({0x20}, {Simd::Replace, kF32, 4});
    set({0x21}, {Simd::Extract, kF64, 2});
    set({0x22}, {Simd::Replace, kF64, 2});
    range(0x23, 0x4c, {Simd::Binary});
    set({0x4d}, {Simd::Unary});
    range(0x4e, 0x51, {Simd::Binary});
    set({0x52}, {Simd::Ternary});
    set({0x53, 0x63, 0x64, 0x83, 0x84, 0xa3, 0xa4, 0xc3, 0xc4}, {Simd::Test});
    set({0x54}, {Simd::LoadLane, 0, 16});
    set({0x55}, {Simd::LoadLane, 0, 8});
    set({0x56}, {Simd::LoadLane, 0, 4});
    set({0x57}, {Simd::LoadLane, 0, 2});
    set({0x58}, {Simd::StoreLane, 0, 16});
    set({0x59}, {Simd::StoreLane, 0, 8});
    set({0x5a}, {Simd::StoreLane, 0, 4});
    set({0x5b}, {Simd::StoreLane, 0, 2});
    // Conversions between lane shapes, such as 0x5e and 0x5f here, still take one v128 and give
    // one v128, so they count as Unary.
    range(0x5e, 0x62, {Simd::Unary});
    set({0x65, 0x66}, {Simd::Binary});
    range(0x67, 0x6a, {Simd::Unary});
    set({0x6b, 0x6c, 0x6d, 0x8b, 0x8c, 0x8d, 0xab, 0xac, 0xad, 0xcb, 0xcc, 0xcd}, {Simd::Shift});
    range(0x6e, 0x73, {Simd::Binary});
    set({0x74, 0x75, 0x7a}, {Simd::Unary});
    range(0x76, 0x79, {Simd::Binary});
    set({0x7b}, {Simd::Binary});
    range(0x7c, 0x81, {Simd::Unary});
    set({0x82, 0x85, 0x86}, {Simd::Binary});
    range(0x87, 0x8a, {Simd::Unary});
    range(0x8e, 0x93, {Simd::Binary});
    set({0x94}, {Simd::Unary});
    range(0x95, 0x99, {Simd::Binary});
    range(0x9b, 0x9f, {Simd::Binary});
    set({0xa0, 0xa1}, {Simd::Unary});
    range(0xa7, 0xaa, {Simd::Unary});
    set({0xae, 0xb1}, {Simd::Binary});
    range(0xb5, 0xba, {Simd::Binary});
    range(0xbc, 0xbf, {Simd::Binary});
    set({0xc0, 0xc1}, {Simd::Unary});
    range(0xc7, 0xca, {Simd::Unary});
    set({0xce, 0xd1}, {Simd::Binary});
    range(0xd5, 0xdf, {Simd::Binary});
    set({0xe0, 0xe1, 0xe3, 0xec, 0xed, 0xef}, {Simd::Unary});
    range(0xe4, 0xeb, {Simd::Binary});
    range(0xf0, 0xf7, {Simd::Binary});
    range(0xf8, 0xff, {Simd::Unary});
    return t;
}
const std::array<SimdOp, 256> kSimd = make_simd();

// Static storage for one-type result lists: block_type returns a pointer into this array, which
// stays valid as long as the frame that keeps it.
constexpr ValType kSingle[] = {ValType::I32,  ValType::I64,     ValType::F32,      ValType::F64,
                               ValType::V128, ValType::FuncRef, ValType::ExternRef};

// Compiles a single body: build it, call run() once, drop it. It writes to the Function it is
// given and also appends to the module's v128_pool, so functions of one module share that pool and
// its indices.
class FunctionCompiler {
  public:
    FunctionCompiler(Context& ctx, Reader& r, Function& f) : ctx_(ctx), m_(ctx.m), r_(r), f_(f) {}

    void run() {
        const FuncType& type = m_.types[f_.type_index];
        for (ValType t : type.params) f_.locals.push_back(t);
        size_t groups_at = r_.offset();
        uint32_t groups = r_.count(2);
        uint64_t total = type.params.size();
        // Counts first: a body may claim billions of locals in a few bytes.
        Reader probe = r_;
        // The probe is a copy of the reader, so r_ stays at the first group and the groups are
        // read again below. total has 64 bits and is tested after each group, so counts near 2^32
        // cannot wrap it before the limit stops the loop.
        for (uint32_t i = 0; i < groups; ++i) {
            total += probe.u32();
            if (total > kMaxLocals)
                fail_at(groups_at, "too many locals (at most " + std::to_string(kMaxLocals) + ")");
            read_val_type(probe);
        }
        f_.locals.reserve(total);
        for (uint32_t i = 0; i < groups; ++i) {
            uint32_t n = r_.u32();
            ValType t = read_val_type(r_);
            f_.locals.insert(f_.locals.end(), n, t);
        }
        local_slots_.reserve(f_.locals.size());
        uint32_t slot = 0;
        // Slots are given out in order, with two to a v128. For params (i32, v128) and a local i64
        // the slots are 0, 1 and 3, param_slots is 3 and local_slots is 4.
        for (ValType t : f_.locals) {
            local_slots_.push_back(slot);
            slot += slot_count(t);
            // True once, right after the last parameter is placed, when slot is exactly the width
            // of the parameters.
            if (local_slots_.size() == type.params.size()) f_.param_slots = slot;
        }
        // Without parameters the test in the loop never holds, because the list already has one
        // entry when it is first made.
        if (type.params.empty()) f_.param_slots = 0;
        f_.local_slots = slot;
        max_slot_ = slot;

        // The function body acts as a block whose label is its end. Its params stay empty because
        // the parameters are locals and not operands, and its base is the first slot after the
        // locals.
        Frame fn;
        fn.kind = Kind::Func;
        fn.results = make_list(type.results);
        fn.base = slot;
        results_ = fn.results;
        f_.result_slots = fn.results.slots;
        frames_.push_back(fn);
        body();
        // The closing Return names the result slots after the locals even when no value was ever
        // pushed there. A body that is just unreachable, with an i64 result and no locals, has
        // max_slot_ 0 but needs a frame of 1.
        f_.frame_slots = std::max(max_slot_, f_.local_slots + f_.result_slots);
    }

  private:
    // at_ is the offset of the current opcode, so an error found in an operand or on the stack is
    // reported at the start of its instruction.
    [[noreturn]] void fail(std::string text) const { fail_at(at_, std::move(text)); }

    // Operand stack.
    uint32_t top_slot() const {
        // Counts from the home of the top operand and not from its slot, which may lie down among
        // the locals. With an empty stack the next free slot is the first one after the locals.
        return ops_.empty() ? f_.local_slots : ops_.back().home + slots_of(ops_.back().type);
    }
    // Returns the home slot, which callers use as the destination of the instruction they emit.
    // max_slot_ is kept here, so the frame is also large enough for values that are popped again
    // at once.
    uint32_t push(uint8_t t) {
        uint32_t s = top_slot();
        ops_.push_back({t, s, s});
        if (s + slots_of(t) > max_slot_) max_slot_ = s + slots_of(t);
        return s;
    }
    Operand pop() {
        Frame& f = frames_.back();
        // At height the stack is empty as far as this block is concerned, even if enclosing blocks
        // have operands below. In unreachable code the missing value is made up as kAny, which
        // passes a check for any type.
        if (ops_.size() == f.height) {
            if (f.unreachable) return {kAny, top_slot(), top_slot()};
            fail("type mismatch: expected a value, found an empty stack");
        }
        Operand o = ops_.back();
        ops_.pop_back();
        // pending_ holds indices into ops_ in ascending order, so only its last entry can be the
        // popped operand. A popped local read keeps its slot in the local: the caller must emit
        // the reader before anything writes that local.
        if (!pending_.empty() && pending_.back() == ops_.size()) pending_.pop_back();
        // The caller is going to read o.slot, so a constant has to be written there first. Use
        // pop_raw where the value itself is wanted.
        if (o.is_const) place_const(o);
        return o;
    }
    Operand pop(uint8_t want) {
        Operand o = pop_raw(want);
        if (o.is_const) place_const(o);
        return o;
    }
    // Pops without placing a constant in its home slot.
    Operand pop_raw(uint8_t want) {
        // Leaves the constant unwritten, so the caller must handle is_const itself, either by
        // using value or by calling place_const. binary() and local.set do this.
        Frame& f = frames_.back();
        if (ops_.size() == f.height) {
            if (f.unreachable) return {kAny, top_slot(), top_slot()};
            fail("type mismatch: expected " + type_name(want) + ", found an empty stack");
        }
        Operand o = ops_.back();
        // kAny matches in both directions: an unknown operand satisfies any demand, and a demand
        // for kAny accepts any operand.
        if (o.type != want && o.type != kAny && want != kAny)
            fail("type mismatch: expected " + type_name(want) + ", found " + type_name(o.type));
        ops_.pop_back();
        if (!pending_.empty() && pending_.back() == ops_.size()) pending_.pop_back();
        return o;
    }
    Operand pop(ValType want) { return pop(uint8_t(want)); }
    // Pops the list (last first); returns the first slot they took.
    uint32_t pop_list(const TypeList& l) {
        // Starting from top_slot gives an empty list a sensible answer, the next free slot. The
        // operands must have been materialized before, because callers treat the homes as one run
        // of slots that already holds the values.
        uint32_t first = top_slot();
        for (uint32_t i = l.size; i-- > 0;) first = pop(l[i]).home;
        return first;
    }

    // Values read from locals in place are copied to their home slots where
    // the code needs them there: before control flow, calls, and a write to
    // the local.
    void push_local(uint32_t x) {
        // Emits nothing: the operand gets its home as usual, but its slot is pointed at the local,
        // so an instruction can read the local directly and the copy is often never made.
        uint8_t t = uint8_t(f_.locals[x]);
        push(t);
        ops_.back().slot = local_slots_[x];
        pending_.push_back(uint32_t(ops_.size() - 1));
    }
    void materialize_from(size_t first) {
        // Because pending_ is ascending, the entries at or above first are its tail. Operands
        // below first are left alone and go on reading their locals.
        size_t keep = pending_.size();
        while (keep > 0 && pending_[keep - 1] >= first) --keep;
        for (size_t i = keep; i < pending_.size(); ++i) {
            Operand& o = ops_[pending_[i]];
            if (o.is_const)
                place_const(o);
            else
                emit(o.type == kV128 ? op::Copy2 : op::Copy1, o.home, o.slot);
            o.slot = o.home;
        }
        pending_.resize(keep);
        // Cleared even when nothing was copied. Callers may be about to place a jump target here,
        // and a local.set after the target must not redirect an instruction before it, which other
        // paths do not run.
        def_pc_ = kNoFixup;
    }
    void materialize() { materialize_from(0); }
    // Constants are skipped because they read no slot.
    bool reads_local(uint32_t local_slot) const {
        for (uint32_t i : pending_)
            if (!ops_[i].is_const && ops_[i].slot == local_slot) return true;
        return false;
    }
    void materialize_local(uint32_t local_slot) {
        // Copies out the operands that read this local and closes up the rest in place, so
        // pending_ stays ascending. For local.get 0, i32.const 5, local.set 0 the old value of
        // local 0 is copied to its home first, and only then is 5 written.
        size_t out = 0;
        for (size_t i = 0; i < pending_.size(); ++i) {
            Operand& o = ops_[pending_[i]];
            if (!o.is_const && o.slot == local_slot) {
                emit(o.type == kV128 ? op::Copy2 : op::Copy1, o.home, o.slot);
                o.slot = o.home;
                def_pc_ = kNoFixup;
            } else {
                pending_[out++] = pending_[i];
            }
        }
        pending_.resize(out);
    }
    // Only i32 and i64 constants are ever deferred, so the else is i64, split into low and high
    // words: 0x100000002 gives b = 2 and c = 1. The operand is taken by reference so that an entry
    // still on the stack is not written twice.
    void place_const(Operand& o) {
        if (o.type == kI32)
            emit(0x41, o.home, uint32_t(o.value));
        else
            emit(0x42, o.home, uint32_t(o.value), uint32_t(o.value >> 32));
        o.is_const = false;
    }
    void push_const(uint8_t t, uint64_t value) {
        push(t);
        // In dead code the operand is only a type to be checked; without is_const nothing later
        // tries to use its value.
        if (!live()) return;
        ops_.back().is_const = true;
        ops_.back().value = value;
        pending_.push_back(uint32_t(ops_.size() - 1));
    }
    void push_list(const TypeList& l) {
        for (uint32_t i = 0; i < l.size; ++i) push(uint8_t(l[i]));
    }
    // Drops the block's operands together with their pending entries, which would otherwise point
    // past the end of ops_. Call it after emitting the jump, return or trap, since live() is false
    // from here on.
    void set_unreachable() {
        Frame& f = frames_.back();
        ops_.resize(f.height);
        while (!pending_.empty() && pending_.back() >= ops_.size()) pending_.pop_back();
        f.unreachable = true;
    }

    // Emission.
    bool live() const { return !frames_.back().unreachable && !frames_.back().emit_off; }
    uint32_t pc() const { return uint32_t(f_.code.size()); }
    // Emission is silently skipped in dead code while the type checks go on, so callers need no
    // test of their own. Those that patch an instruction by index, or record its position, must
    // test live() first.
    void emit(uint32_t op, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) {
        if (live()) f_.code.push_back({op, a, b, c});
        def_pc_ = kNoFixup;
    }
    // An instruction whose only effect is its result in slot a: a local.set
    // right after it may have it write the local instead.
    void emit_def(uint32_t op, uint32_t a, uint32_t b = 0, uint32_t c = 0) {
        // The order matters: emit clears def_pc_, so it is set afterwards. It then names the last
        // instruction, and whatever is emitted next clears it again.
        emit(op, a, b, c);
        if (live()) def_pc_ = pc() - 1;
    }
    // n counts slots and not values, so two neighbouring i32 values move as one Copy2. Values
    // carried to a label move down or stay, because the label's base is never above them, which
    // gives CopyN the dst < src it requires.
    void emit_move(uint32_t dst, uint32_t src, uint32_t n) {
        if (n == 0 || dst == src) return;
        if (n == 1)
            emit(op::Copy1, dst, src);
        else if (n == 2)
            emit(op::Copy2, dst, src);
        else
            emit(op::CopyN, dst, src, n);
    }
    // The waiting branches of a frame form a linked list inside the shared vector, newest first.
    // Branches at code 12 and then 20 make entries {12, none} and {20, 0}; the frame holds 1, and
    // end_frame walks 1 and then 0.
    void add_fixup(Frame& t, uint32_t where) {
        fixups_.push_back({where, t.fixups});
        t.fixups = uint32_t(fixups_.size() - 1);
    }
    void patch(uint32_t where, uint32_t target) {
        if (where & kEntryFlag)
            f_.br_table[where & ~kEntryFlag].pc = target;
        else
            f_.code[where].a = target;
    }
    // A jump to the label of frame `t` (the values already moved).
    void emit_jump(Frame& t, uint32_t op, uint32_t cond = 0) {
        // Without this test a fixup would be recorded for a jump that emit then drops, and
        // patching would overwrite some other instruction.
        if (!live()) return;
        if (t.kind == Kind::Loop) {
            emit(op, t.loop_pc, cond);
        } else {
            // Recorded before the emit, while pc() is still the index the jump is about to take. A
            // loop needs no fixup because its start is already known.
            add_fixup(t, pc());
            emit(op, 0, cond);
        }
    }

    Frame& label(uint32_t depth) {
        // Checked before the subtraction below, which would wrap. Depth 0 is the innermost frame;
        // with three frames open, depth 2 is the function itself.
        if (depth >= frames_.size()) fail("unknown label " + std::to_string(depth));
        return frames_[frames_.size() - 1 - depth];
    }

    struct BlockType {
        TypeList params, results;
    };
    BlockType block_type() {
        uint8_t b = r_.peek();
        if (b == 0x40) {
            r_.u8();
            return {};
        }
        if (b & 0x40) {
            ValType t = read_val_type(r_);
            // The list needs an address that outlives this call, so it points at the matching
            // entry of kSingle and not at the local t.
            for (const ValType& s : kSingle)
                if (s == t) return {{}, {&s, 1, slot_count(t)}};
        }
        // A type index is read as a signed 33-bit number, so the whole unsigned 32-bit range fits
        // in its non-negative half; the sign is tested before the value is used as an index.
        int64_t idx = r_.s33();
        if (idx < 0 || uint64_t(idx) >= m_.types.size())
            fail("unknown type " + std::to_string(idx));
        const FuncType& t = m_.types[size_t(idx)];
        return {make_list(t.params), make_list(t.results)};
    }

    void open(Kind kind, const BlockType& bt) { open_frame(kind, bt.params, bt.results); }
    void open_frame(Kind kind, TypeList params, TypeList results) {
        // The function's own frame is among frames_, so exactly kMaxNesting blocks may be open
        // inside it.
        if (frames_.size() > kMaxNesting)
            fail("too many nested blocks (at most " + std::to_string(kMaxNesting) + ")");
        // Pending values are written before the block starts, since a loop body may run again and
        // an if has two arms that must find the same values in the same slots.
        materialize();
        uint32_t base = pop_list(params);
        Frame f;
        f.kind = kind;
        // Taken from the enclosing frame, before the new one is pushed, so blocks nested in dead
        // code are dead as well.
        f.emit_off = !live();
        f.params = params;
        f.results = results;
        // Read between popping and pushing the params: they are checked against the parent's
        // stack, then belong to the new frame and lie just above height.
        f.height = uint32_t(ops_.size());
        f.base = base;
        f.loop_pc = pc();
        frames_.push_back(f);
        push_list(params);
    }

    // Checks the frame's results at its end (or else) and leaves its stack empty.
    void check_end(Frame& f) {
        // After this passes in reachable code the results were the frame's only operands, so they
        // already start at base, and falling through the end needs no move.
        pop_list(f.results);
        if (ops_.size() != f.height)
            fail("type mismatch: values remain on the stack at the end of a block");
    }

    void end_frame() {
        materialize();
        Frame& f = frames_.back();
        check_end(f);
        // Without an else, a false condition jumps straight to the end with just the params in
        // place, so these must be valid results: an if of type (i32) -> (i32) passes, while one
        // that only gives an i32 fails.
        if (f.kind == Kind::If) {
            // No else: the params pass through as the results.
            if (f.params.size != f.results.size)
                fail("type mismatch: if without else must give its params back");
            for (uint32_t i = 0; i < f.params.size; ++i)
                if (f.params[i] != f.results[i])
                    fail("type mismatch: if without else must give its params back");
        }
        bool outer_emits = !f.emit_off;
        // Taken after materialize, so the copies belong to the path that falls through; a branch
        // has already moved its own values and lands behind them.
        uint32_t target = pc();
        if (f.kind == Kind::Func) {
            // Branches to the function's label land on its return.
            f_.code.push_back({op::Return, f.base, f.results.slots, 0});
        }
        // A frame opened in dead code has neither fixups nor an else jump, and there is nothing of
        // it to patch. The else jump is still set only for an if without else, whose false case
        // goes to the end.
        if (outer_emits) {
            if (f.else_jump != kNoFixup) f_.code[f.else_jump].a = target;
            for (uint32_t i = f.fixups; i != kNoFixup; i = fixups_[i].next)
                patch(fixups_[i].where, target);
        }
        // Copied out because f refers into frames_ and is gone after pop_back.
        TypeList results = f.results;
        Kind kind = f.kind;
        frames_.pop_back();
        if (kind != Kind::Func) push_list(results);
    }

    // Pops and pushes back the label's values: a branch that may fall through.
    void branch(uint32_t depth, bool conditional, uint32_t cond_slot) {
        // The condition was popped before this call and its slot is kept: the copies made here go
        // to homes below the condition's own, so they do not overwrite it.
        materialize();
        Frame& t = label(depth);
        const TypeList& l = t.label();
        uint32_t src = pop_list(l);
        push_list(l);
        uint32_t n = l.slots;
        if (!conditional) {
            // Leaving the function needs no jump to its end: Return can take the values from where
            // they are, which saves the move to base.
            if (&t == &frames_.front()) {
                emit(op::Return, src, n);
            } else {
                emit_move(t.base, src, n);
                emit_jump(t, op::Jump);
            }
            set_unreachable();
            return;
        }
        // Nothing has to move, either because the label takes no values or because they already
        // lie at its base, so one conditional jump is enough.
        if (n == 0 || src == t.base) {
            emit_jump(t, op::JumpIfNot0, cond_slot);
            return;
        }
        // The move may only happen when the branch is taken, since on the other path the slots at
        // base can still hold operands in use. For one value in slot 6 and a base of 4 this gives
        // JumpIfZero over the pair, Copy1 from 6 to 4, then Jump.
        uint32_t skip = pc();
        emit(op::JumpIfZero, 0, cond_slot);
        emit_move(t.base, src, n);
        emit_jump(t, op::Jump);
        if (live()) f_.code[skip].a = pc();
    }

    void br_table() {
        size_t count_at = r_.offset();
        uint32_t n = r_.count();
        (void)count_at;
        std::vector<uint32_t>& depths = depths_;
        depths.clear();
        for (uint32_t i = 0; i < n; ++i) depths.push_back(r_.u32());
        uint32_t default_depth = r_.u32();
        // The default goes last, at index n, which matches the entry count - 1 that the
        // instruction carries in c.
        depths.push_back(default_depth);
        Operand index = pop(kI32);
        materialize();
        uint32_t arity = label(default_depth).label().size;
        // Each target is checked against the same operands, so they are popped and pushed back per
        // target. popped_ receives them last first, and taking from its end restores the original
        // order. Pushing back the label's types instead would turn an unknown value into a known
        // one and could refuse a valid later target.
        for (uint32_t d : depths) {
            const TypeList& l = label(d).label();
            if (l.size != arity) fail("type mismatch: br_table targets of different arities");
            // What was popped goes back: unknown values stay unknown.
            size_t mark = popped_.size();
            for (uint32_t i = l.size; i-- > 0;) popped_.push_back(pop(l[i]).type);
            while (popped_.size() > mark) {
                push(popped_.back());
                popped_.pop_back();
            }
        }
        if (live()) {
            // The operands are back on the stack here, so the carried values are its top slots. In
            // live code the targets have equal types, so the default's slot count holds for them
            // all.
            uint32_t src = top_slot() - label(default_depth).label().slots;
            uint32_t first = uint32_t(f_.br_table.size());
            emit(op::BrTable, index.slot, first, n);
            for (uint32_t d : depths) {
                Frame& t = label(d);
                BrTableEntry e{0, src, t.base, t.label().slots};
                if (e.src == e.dst) e.count = 0;
                if (t.kind == Kind::Loop) {
                    e.pc = t.loop_pc;
                } else {
                    // Recorded before the entry is pushed, while the size of the table is still
                    // the entry's index.
                    add_fixup(t, kEntryFlag | uint32_t(f_.br_table.size()));
                }
                f_.br_table.push_back(e);
            }
        }
        pop_list(label(default_depth).label());
        set_unreachable();
    }

    void memarg(uint8_t natural, uint32_t& offset, uint32_t* lane = nullptr, uint32_t lanes = 0) {
        uint32_t align = r_.u32();
        if (align & 0x40) fail("multi-memory is not supported (memory index in a memory access)");
        offset = r_.u32();
        if (lane) {
            *lane = r_.u8();
            // align is an exponent: for i32.load, with natural 2, the values 0 to 2 pass and 3 (8
            // bytes) does not. It is checked further down, after the immediates have been read.
            if (*lane >= lanes) fail("invalid lane index " + std::to_string(*lane));
        }
        if (m_.memories.empty()) fail("unknown memory 0");
        if (align > natural) fail("alignment must not be larger than natural");
    }

    void need_memory() {
        if (m_.memories.empty()) fail("unknown memory 0");
    }
    void memory_byte() {
        if (r_.u8() != 0) fail("zero byte expected (multi-memory is not supported)");
    }
    uint32_t table_index() {
        uint32_t t = r_.u32();
        if (t >= m_.tables.size()) fail("unknown table " + std::to_string(t));
        return t;
    }
    uint32_t elem_index() {
        uint32_t e = r_.u32();
        if (e >= m_.elems.size()) fail("unknown elem segment " + std::to_string(e));
        return e;
    }
    uint32_t data_index() {
        uint32_t d = r_.u32();
        // The data section comes after the code in a binary module, so the segments themselves are
        // not known yet; only the data count section tells how many there will be.
        if (!ctx_.has_data_count) fail("data count section required");
        if (d >= ctx_.data_count) fail("unknown data segment " + std::to_string(d));
        return d;
    }
    uint32_t func_index() {
        uint32_t x = r_.u32();
        if (x >= m_.func_types.size()) fail("unknown function " + std::to_string(x));
        return x;
    }
    uint32_t type_index() {
        uint32_t x = r_.u32();
        if (x >= m_.types.size()) fail("unknown type " + std::to_string(x));
        return x;
    }
    uint32_t local_index() {
        uint32_t x = r_.u32();
        if (x >= f_.locals.size()) fail("unknown local " + std::to_string(x));
        return x;
    }
    uint32_t global_index() {
        uint32_t x = r_.u32();
        if (x >= m_.global_types.size()) fail("unknown global " + std::to_string(x));
        return x;
    }

    // Pops before it pushes, so the result usually takes over the operand's home slot, and the
    // instruction may read and write the same slot.
    void unary(uint32_t code, uint8_t in, uint8_t out) {
        Operand a = pop(in);
        uint32_t d = push(out);
        emit_def(code, d, a.slot);
    }
    void binary(uint32_t code, uint8_t in1, uint8_t in2, uint8_t out) {
        // The right operand is on top and is popped raw, to see whether it is a constant. An i64
        // fits the immediate only if sign-extending its low 32 bits gives it back: 5 and -1 do,
        // but 0x80000000 would come back negative and is placed in its slot instead.
        Operand b = pop_raw(in2);
        if (b.is_const && has_imm_form(code) &&
            (b.type == kI32 || b.value == uint64_t(int64_t(int32_t(uint32_t(b.value)))))) {
            Operand a = pop(in1);
            uint32_t d = push(out);
            emit_def(op::kImm + code, d, a.slot, uint32_t(b.value));
            return;
        }
        if (b.is_const) place_const(b);
        Operand a = pop(in1);
        uint32_t d = push(out);
        emit_def(code, d, a.slot, b.slot);
    }

    void call(uint32_t code, const FuncType& t, uint32_t a, uint32_t c, bool indirect, bool tail) {
        // The element index lies above the arguments, so it comes off first, and its slot is
        // passed on in the Ext word.
        uint32_t index_slot = indirect ? pop(kI32).slot : 0;
        TypeList params = make_list(t.params);
        // Only the arguments need their homes, because the callee finds its parameters there.
        // Operands further down may go on reading the caller's locals, which lie below the
        // callee's frame. The else happens only when the stack is short, in unreachable code or
        // just before the type error.
        if (ops_.size() >= params.size)
            materialize_from(ops_.size() - params.size);
        else
            materialize();
        uint32_t base = pop_list(params);
        if (tail) {
            // The callee returns in this function's place, so its results must be exactly this
            // function's results.
            if (t.results != std::vector<ValType>(results_.data, results_.data + results_.size))
                fail("type mismatch: a tail call must give the caller's results");
        }
        TypeList results = make_list(t.results);
        // The results are pushed where the arguments began, which is where the callee leaves them,
        // so no copy follows a call.
        push_list(results);
        emit(code, a, base, c);
        if (indirect) emit(op::Ext, index_slot);
        if (tail) set_unreachable();
    }

    void simd() {
        uint32_t sub = r_.u32();
        if (sub >= 0x100 && sub <= 0x113) fail("relaxed SIMD is not supported");
        if (sub > 0xff || kSimd[sub].kind == Simd::Illegal)
            fail("illegal opcode 0xfd " + std::to_string(sub));
        const SimdOp& s = kSimd[sub];
        // The full code is the prefix plus the sub-opcode, which stays below 2^16, so the lane
        // cases can put their lane number into the bits above.
        uint32_t code = op::kPrefixFD + sub;
        switch (s.kind) {
            case Simd::Load: {
                uint32_t offset;
                memarg(s.lanes, offset);
                Operand addr = pop(kI32);
                emit(code, push(kV128), addr.slot, offset);
                break;
            }
            case Simd::Store: {
                uint32_t offset;
                memarg(s.lanes, offset);
                Operand v = pop(kV128);
                Operand addr = pop(kI32);
                emit(code, addr.slot, v.slot, offset);
                break;
            }
            case Simd::LoadLane: {
                uint32_t offset, lane;
                // The access is one lane wide: 8 lanes make 16 / 8 = 2 bytes, an alignment of 1; 2
                // lanes make 8 bytes, an alignment of 3.
                memarg(std::countr_zero(16u / s.lanes), offset, &lane, s.lanes);
                Operand v = pop(kV128);
                Operand addr = pop(kI32);
                uint32_t d = push(kV128);
                emit(code | lane << 16, d, addr.slot, offset);
                emit(op::Ext, v.slot);
                break;
            }
            case Simd::StoreLane: {
                uint32_t offset, lane;
                memarg(std::countr_zero(16u / s.lanes), offset, &lane, s.lanes);
                Operand v = pop(kV128);
                Operand addr = pop(kI32);
                emit(code | lane << 16, addr.slot, v.slot, offset);
                break;
            }
            case Simd::Const: {
                std::array<uint8_t, 16> v;
                r_.bytes(v.data(), 16);
                uint32_t d = push(kV128);
                // emit alone would skip the instruction in dead code, but the pool would still
                // grow. The index is read before the push, so it is that of the new entry.
                if (live()) {
                    emit(code, d, uint32_t(m_.v128_pool.size()));
                    m_.v128_pool.push_back(v);
                }
                break;
            }
            case Simd::Shuffle: {
                std::array<uint8_t, 16> lanes;
                r_.bytes(lanes.data(), 16);
                // Lanes 0 to 15 select from the first vector and 16 to 31 from the second. The
                // check runs in dead code too, because the immediate has to be valid everywhere.
                for (uint8_t l : lanes)
                    if (l >= 32) fail("invalid lane index " + std::to_string(l));
                Operand b = pop(kV128);
                Operand a = pop(kV128);
                uint32_t d = push(kV128);
                if (live()) {
                    emit(code, d, a.slot, b.slot);
                    emit(op::Ext, uint32_t(m_.v128_pool.size()));
                    m_.v128_pool.push_back(lanes);
                }
                break;
            }
            case Simd::Unary:
                unary(code, kV128, kV128);
                break;
            case Simd::Binary:
                binary(code, kV128, kV128, kV128);
                break;
            case Simd::Ternary: {
                Operand mask = pop(kV128);
                Operand b = pop(kV128);
                Operand a = pop(kV128);
                uint32_t d = push(kV128);
                emit(code, d, a.slot, b.slot);
                emit(op::Ext, mask.slot);
                break;
            }
            case Simd::Test:
                unary(code, kV128, kI32);
                break;
            case Simd::Shift:
                binary(code, kV128, kI32, kV128);
                break;
            case Simd::Splat:
                unary(code, s.scalar, kV128);
                break;
            case Simd::Extract: {
                uint32_t lane = r_.u8();
                if (lane >= s.lanes) fail("invalid lane index " + std::to_string(lane));
                unary(code | lane << 16, kV128, s.scalar);
                break;
            }
            case Simd::Replace: {
                uint32_t lane = r_.u8();
                if (lane >= s.lanes) fail("invalid lane index " + std::to_string(lane));
                binary(code | lane << 16, kV128, s.scalar, kV128);
                break;
            }
            case Simd::Illegal:
                break;
        }
    }

    void prefix_fc() {
        uint32_t sub = r_.u32();
        uint32_t code = op::kPrefixFC + sub;
        if (sub <= 7) {
            unary(code, kTruncSat[sub].in1, kTruncSat[sub].out);
            return;
        }
        switch (sub) {
            case 8: {  // memory.init
                uint32_t d = data_index();
                memory_byte();
                need_memory();
                // The declarators run left to right, so the length, on top of the stack, is popped
                // first and the destination last.
                Operand n = pop(kI32), s = pop(kI32), dst = pop(kI32);
                emit(code, dst.slot, s.slot, n.slot);
                emit(op::Ext, d);
                break;
            }
            case 9:
                emit(code, data_index());
                break;
            case 10: {
                memory_byte();
                memory_byte();
                need_memory();
                Operand n = pop(kI32), s = pop(kI32), dst = pop(kI32);
                emit(code, dst.slot, s.slot, n.slot);
                break;
            }
            case 11: {
                memory_byte();
                need_memory();
                Operand n = pop(kI32), v = pop(kI32), dst = pop(kI32);
                emit(code, dst.slot, v.slot, n.slot);
                break;
            }
            case 12: {  // table.init
                uint32_t e = elem_index();
                uint32_t t = table_index();
                // The segment's items become table entries, so the two reference types must be
                // equal; the binary gives the segment index before the table index.
                if (m_.elems[e].type != m_.tables[t].elem)
                    fail("type mismatch: element segment and table differ in type");
                Operand n = pop(kI32), s = pop(kI32), dst = pop(kI32);
                emit(code, dst.slot, s.slot, n.slot);
                emit(op::Ext, e, t);
                break;
            }
            case 13:
                emit(code, elem_index());
                break;
            case 14: {  // table.copy
                uint32_t dt = table_index();
                uint32_t st = table_index();
                if (m_.tables[dt].elem != m_.tables[st].elem)
                    fail("type mismatch: tables of different types");
                Operand n = pop(kI32), s = pop(kI32), dst = pop(kI32);
                emit(code, dst.slot, s.slot, n.slot);
                emit(op::Ext, dt, st);
                break;
            }
            case 15: {  // table.grow
                uint32_t t = table_index();
                Operand n = pop(kI32);
                Operand init = pop(uint8_t(m_.tables[t].elem));
                uint32_t d = push(kI32);
                emit(code, d, init.slot, n.slot);
                emit(op::Ext, t);
                break;
            }
            case 16: {
                uint32_t t = table_index();
                emit(code, push(kI32), t);
                break;
            }
            case 17: {  // table.fill
                uint32_t t = table_index();
                Operand n = pop(kI32);
                Operand v = pop(uint8_t(m_.tables[t].elem));
                Operand i = pop(kI32);
                emit(code, i.slot, v.slot, n.slot);
                emit(op::Ext, t);
                break;
            }
            default:
                fail("illegal opcode 0xfc " + std::to_string(sub));
        }
    }

    void body() {
        const FuncType& fn_type = m_.types[f_.type_index];
        (void)fn_type;
        while (!frames_.empty()) {
            at_ = r_.offset();
            uint8_t opcode = r_.u8();
            switch (opcode) {
                case 0x00:
                    emit(opcode);
                    set_unreachable();
                    break;
                case 0x01:
                    break;
                case 0x02:
                    open(Kind::Block, block_type());
                    break;
                case 0x03:
                    open(Kind::Loop, block_type());
                    break;
                case 0x04: {
                    BlockType bt = block_type();
                    Operand cond = pop(kI32);
                    // Read before open, which pushes the new frame. The jump then goes in after
                    // open has emitted the pending copies, so both arms start with the params in
                    // their homes.
                    bool was_live = live();
                    open(Kind::If, bt);
                    if (was_live) {
                        frames_.back().else_jump = pc();
                        f_.code.push_back({op::JumpIfZero, 0, cond.slot, 0});
                    }
                    break;
                }
                case 0x05: {
                    Frame& f = frames_.back();
                    if (f.kind != Kind::If) fail("else without if");
                    materialize();
                    check_end(f);
                    if (!f.emit_off) {
                        // If the first arm falls through it must jump over the else arm, and that
                        // jump is patched at the end like any other forward branch. An arm that
                        // already left needs none.
                        if (!f.unreachable) {
                            add_fixup(f, pc());
                            f_.code.push_back({op::Jump, 0, 0, 0});
                        }
                        // Set after the jump above was added, so a false condition lands on the
                        // first instruction of the else arm.
                        f_.code[f.else_jump].a = pc();
                        f.else_jump = kNoFixup;
                    }
                    f.kind = Kind::Else;
                    // The else arm starts afresh with the params at base, whatever the first arm
                    // did.
                    f.unreachable = false;
                    push_list(f.params);
                    break;
                }
                case 0x0b:
                    end_frame();
                    break;
                case 0x0c:
                    branch(r_.u32(), false, 0);
                    break;
                case 0x0d: {
                    uint32_t depth = r_.u32();
                    Operand cond = pop(kI32);
                    branch(depth, true, cond.slot);
                    break;
                }
                case 0x0e:
                    br_table();
                    break;
                case 0x0f: {
                    materialize();
                    uint32_t src = pop_list(results_);
                    emit(op::Return, src, results_.slots);
                    set_unreachable();
                    break;
                }
                case 0x10: {
                    uint32_t x = func_index();
                    call(opcode, m_.types[m_.func_types[x]], x, 0, false, false);
                    break;
                }
                case 0x11:
                case 0x13: {
                    uint32_t t = type_index();
                    uint32_t table = table_index();
                    if (m_.tables[table].elem != ValType::FuncRef)
                        fail("type mismatch: call_indirect needs a table of funcref");
                    call(opcode, m_.types[t], t, table, true, opcode == 0x13);
                    break;
                }
                case 0x12: {
                    uint32_t x = func_index();
                    call(opcode, m_.types[m_.func_types[x]], x, 0, false, true);
                    break;
                }
                case 0x14:
                case 0x15:
                case 0xd4:
                case 0xd5:
                case 0xd6:
                    fail("typed function references are not supported");
                case 0x06:
                case 0x07:
                case 0x08:
                case 0x09:
                case 0x0a:
                case 0x18:
                case 0x19:
                case 0x1f:
                    fail("exception handling is not supported");
                case 0x1a:
                    pop();
                    // The value that def_pc_ refers to may just have been dropped, so a following
                    // local.set must not claim that instruction.
                    def_pc_ = kNoFixup;
                    break;
                case 0x1b: {
                    Operand cond = pop(kI32);
                    Operand b = pop();
                    Operand a = pop();
                    if (is_ref(a.type) || is_ref(b.type))
                        fail("type mismatch: select without a type needs numbers or vectors");
                    if (a.type != b.type && a.type != kAny && b.type != kAny)
                        fail("type mismatch: select of " + type_name(a.type) + " and " +
                             type_name(b.type));
                    // The known type wins if the other operand came from unreachable code; if both
                    // are unknown, the result stays kAny.
                    uint8_t t = a.type == kAny ? b.type : a.type;
                    uint32_t d = push(t);
                    emit(opcode | (t == kV128 ? 1u << 16 : 0), d, a.slot, b.slot);
                    emit(op::Ext, cond.slot);
                    break;
                }
                case 0x1c: {
                    uint32_t n = r_.u32();
                    if (n != 1) fail("invalid result arity: select takes one type");
                    uint8_t t = uint8_t(read_val_type(r_));
                    Operand cond = pop(kI32);
                    Operand b = pop(t);
                    Operand a = pop(t);
                    uint32_t d = push(t);
                    emit(opcode | (t == kV128 ? 1u << 16 : 0), d, a.slot, b.slot);
                    emit(op::Ext, cond.slot);
                    break;
                }
                case 0x20:
                    push_local(local_index());
                    break;
                case 0x21:
                case 0x22: {
                    uint32_t x = local_index();
                    uint8_t t = uint8_t(f_.locals[x]);
                    uint32_t local = local_slots_[x];
                    // Saved before the pop and before the copies below, which may emit code and
                    // clear def_pc_.
                    uint32_t def = def_pc_;
                    Operand v = pop_raw(t);
                    if (v.is_const) {
                        // The constant goes straight into the local.
                        materialize_local(local);
                        if (t == kI32)
                            emit(0x41, local, uint32_t(v.value));
                        else
                            emit(0x42, local, uint32_t(v.value), uint32_t(v.value >> 32));
                    } else if (live() && def != kNoFixup && def + 1 == pc() && v.slot == v.home &&
                               f_.code[def].a == v.home && !reads_local(local)) {
                        // With two i32 params, local.get 0, i32.const 5, i32.add, local.set 1 ends
                        // as the single instruction 0x36a with a = 1, b = 0, c = 5: the add was
                        // aimed at slot 2 and is turned to local 1 here. It must be the last
                        // instruction and have made this very operand, and no waiting operand may
                        // still need the local's old value, since the write now happens earlier.
                        f_.code[def].a = local;  // the value is made in the local
                    } else if (v.slot != local) {
                        // Waiting readers of the old value are copied out before the local is
                        // overwritten. When v.slot is the local itself, as in local.get 0,
                        // local.set 0, there is nothing to do.
                        materialize_local(local);
                        emit(t == kV128 ? op::Copy2 : op::Copy1, local, v.slot);
                    }
                    def_pc_ = kNoFixup;
                    // local.tee is a set followed by a get, so its result is again a deferred read
                    // of the local.
                    if (opcode == 0x22) push_local(x);
                    break;
                }
                case 0x23: {
                    uint32_t g = global_index();
                    emit_def(opcode, push(uint8_t(m_.global_types[g].type)), g);
                    break;
                }
                case 0x24: {
                    uint32_t g = global_index();
                    if (!m_.global_types[g].is_mutable) fail("global is immutable");
                    Operand v = pop(m_.global_types[g].type);
                    emit(opcode, v.slot, g);
                    break;
                }
                case 0x25: {
                    uint32_t t = table_index();
                    Operand i = pop(kI32);
                    emit(opcode, push(uint8_t(m_.tables[t].elem)), i.slot, t);
                    break;
                }
                case 0x26: {
                    uint32_t t = table_index();
                    Operand v = pop(m_.tables[t].elem);
                    Operand i = pop(kI32);
                    emit(opcode, i.slot, v.slot, t);
                    break;
                }
                case 0x28:
                case 0x29:
                case 0x2a:
                case 0x2b:
                case 0x2c:
                case 0x2d:
                case 0x2e:
                case 0x2f:
                case 0x30:
                case 0x31:
                case 0x32:
                case 0x33:
                case 0x34:
                case 0x35: {
                    // emit_def suits a load because its only effect on the frame is the result
                    // slot, so a load followed by local.set goes straight into the local.
                    const MemOp& mo = kMemOps[opcode - 0x28];
                    uint32_t offset;
                    memarg(mo.align, offset);
                    Operand addr = pop(kI32);
                    emit_def(opcode, push(mo.type), addr.slot, offset);
                    break;
                }
                case 0x36:
                case 0x37:
                case 0x38:
                case 0x39:
                case 0x3a:
                case 0x3b:
                case 0x3c:
                case 0x3d:
                case 0x3e: {
                    const MemOp& mo = kMemOps[opcode - 0x28];
                    uint32_t offset;
                    memarg(mo.align, offset);
                    Operand v = pop(mo.type);
                    Operand addr = pop(kI32);
                    emit(opcode, addr.slot, v.slot, offset);
                    break;
                }
                case 0x3f:
                    memory_byte();
                    need_memory();
                    emit(opcode, push(kI32));
                    break;
                case 0x40: {
                    memory_byte();
                    need_memory();
                    Operand n = pop(kI32);
                    emit(opcode, push(kI32), n.slot);
                    break;
                }
                case 0x41:
                    push_const(kI32, uint32_t(r_.s32()));
                    break;
                case 0x42:
                    push_const(kI64, uint64_t(r_.s64()));
                    break;
                case 0x43: {
                    uint32_t v;
                    r_.bytes(&v, 4);
                    emit_def(opcode, push(kF32), v);
                    break;
                }
                case 0x44: {
                    uint64_t v;
                    r_.bytes(&v, 8);
                    emit_def(opcode, push(kF64), uint32_t(v), uint32_t(v >> 32));
                    break;
                }
                case 0xd0: {
                    ValType t = read_ref_type(r_);
                    emit(opcode, push(uint8_t(t)));
                    break;
                }
                case 0xd1: {
                    Operand v = pop();
                    if (v.type != kAny && !is_ref(v.type))
                        fail("type mismatch: expected a reference, found " + type_name(v.type));
                    emit(opcode, push(kI32), v.slot);
                    break;
                }
                case 0xd2: {
                    uint32_t x = func_index();
                    // The format requires a function to be mentioned outside the bodies before
                    // ref.func may name it, so this looks at declared and not only at the index.
                    if (!ctx_.declared[x])
                        fail("undeclared function reference " + std::to_string(x));
                    emit(opcode, push(uint8_t(ValType::FuncRef)), x);
                    break;
                }
                case 0xd3:
                case 0xfb:
                    fail("garbage collection is not supported");
                case 0xfc:
                    prefix_fc();
                    break;
                case 0xfd:
                    simd();
                    break;
                case 0xfe:
                    fail("threads are not supported (atomic instruction)");
                default: {
                    const NumOp& n = kNumeric[opcode];
                    // A zero out marks an opcode that make_numeric did not set; in2 of zero below
                    // tells a unary instruction from a binary one.
                    if (n.out == 0) fail("illegal opcode 0x" + hex(opcode));
                    if (n.in2)
                        binary(opcode, n.in1, n.in2, n.out);
                    else
                        unary(opcode, n.in1, n.out);
                }
            }
        }
        // The loop ends when the function's own frame is closed, and that end must be the last
        // byte of the body.
        if (!r_.at_end()) r_.fail("section size mismatch: bytes after the end of a function body");
    }

    static std::string hex(uint8_t b) {
        const char* d = "0123456789abcdef";
        return {d[b >> 4], d[b & 15]};
    }

    struct Fixup {
        uint32_t where;
        uint32_t next;
    };

    Context& ctx_;
    ModuleData& m_;
    Reader& r_;
    Function& f_;
    size_t at_ = 0;
    // First slot of each local. A local's index and its slot drift apart after a v128, so locals
    // must be addressed through this table.
    std::vector<uint32_t> local_slots_;
    std::vector<Operand> ops_;
    std::vector<Frame> frames_;
    std::vector<Fixup> fixups_;
    // Scratch lists for br_table, kept as members so that their storage is reused from one
    // br_table to the next.
    std::vector<uint32_t> depths_;
    std::vector<uint8_t> popped_;
    std::vector<uint32_t> pending_;  // operands still read from their locals
    // Index of the last instruction if it was made by emit_def and nothing has been emitted since,
    // otherwise kNoFixup; local.set uses it to redirect the result.
    uint32_t def_pc_ = kNoFixup;
    TypeList results_;
    uint32_t max_slot_ = 0;
};

}  // namespace

// The reader is taken by value, so compiling does not move the caller's copy. out.type_index must
// be set and valid beforehand, because run() looks up the signature by it; the other fields are
// filled in here.
void compile_function(Context& ctx, Reader body, Function& out) {
    FunctionCompiler(ctx, body, out).run();
}

std::string type_name(uint8_t type) {
    // kAny is no ValType, so it is handled before the cast.
    if (type == kAny) return "any";
    return std::string(name(ValType(type)));
}

}  // namespace wasm
