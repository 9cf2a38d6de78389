// The interpreter: threaded dispatch (computed goto) over the compact form.
// Frames and values live on the store's own stacks, never the native one:
// a call pushes a CallFrame and moves the frame pointer to its arguments,
// a tail call reuses the frame.
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "numeric.hpp"
#include "runtime_data.hpp"
#include "simd_ops.hpp"

namespace wasm {

namespace {

// Whether a trapping conversion is in range: lo < x < hi, bounds exclusive.
template <class I, class F>
bool trunc_in_range(F x) {
    // The signed case compares the truncated value with the lower bound, so a fraction just below
    // the minimum still passes: for int32_t from double, -2147483648.9 truncates to -2147483648
    // and is accepted, while -2147483649.0 is refused. NaN fails these comparisons too, which is
    // why TRUNC tests for it first and can report it with its own message.
    if constexpr (std::is_signed_v<I>) {
        // The bound comes from min() because it is a power of two and converts exactly. max() may
        // not: 2147483647 as a float rounds up to 2147483648. The negation happens in F, where it
        // can't overflow as it would in I.
        constexpr F hi = -F(std::numeric_limits<I>::min());  // 2^(bits-1)
        return std::trunc(x) >= -hi && x < hi;
    } else {
        constexpr F hi = F(2) * F(uint64_t(1) << (sizeof(I) * 8 - 1));  // 2^bits
        // Values between -1 and 0 truncate to zero, so -0.9 is in range and -1.0 is not.
        return x > F(-1) && x < hi;
    }
}

// Runs a host function on arguments lying in slots at base and leaves its results in slots from
// the same base, the convention that interpreted functions follow as well. caller is null when
// invoke was asked for a host function directly. top is the first slot the callback's own activity
// may use.
std::optional<Trap> call_host(StoreData& s, FuncInst* f, uint64_t* base, InstanceData* caller,
                              uint64_t* top) {
    const FuncType& t = f->type;
    // Signatures with up to eight parameters or results use these arrays and need no heap
    // allocation; longer ones switch the span to a vector.
    Value small_args[8], small_results[8];
    std::vector<Value> big_args, big_results;
    std::span<Value> args(small_args, t.params.size()), results(small_results, t.results.size());
    if (t.params.size() > 8) {
        big_args.resize(t.params.size());
        args = big_args;
    }
    if (t.results.size() > 8) {
        big_results.resize(t.results.size());
        results = big_results;
    }
    uint64_t* p = base;
    for (size_t i = 0; i < t.params.size(); ++i) {
        // A value may fill more than one slot, so the slot pointer advances by slot_count and not
        // in step with i.
        args[i] = from_slots(t.params[i], p);
        p += slot_count(t.params[i]);
    }
    // Results start as zeros of the declared types, so one that the callback leaves untouched
    // still passes the type check below.
    for (size_t i = 0; i < t.results.size(); ++i) results[i] = Value{t.results[i], 0, 0};
    uint64_t* saved = s.stack_top;
    // While the callback runs, stack_top sits above the calling frame, so code that re-enters the
    // store and starts from stack_top doesn't overwrite live slots. It is put back before the
    // error test, so both outcomes restore it.
    s.stack_top = top;
    Caller c(*s.owner, caller);
    auto r = f->host->callback(c, args, results);
    s.stack_top = saved;
    if (!r) return std::move(r.error());
    p = base;
    for (size_t i = 0; i < t.results.size(); ++i) {
        // The callback can write a Value of a different type into its results. Storing it could
        // fill the wrong number of slots and shift the ones after it, so a mismatch becomes a
        // trap.
        if (results[i].type != t.results[i])
            return Trap{"host function gave a result of the wrong type"};
        // Results overwrite the argument slots. That is fine here because the arguments were
        // copied out before the call.
        to_slots(results[i], p);
        p += slot_count(t.results[i]);
    }
    return std::nullopt;
}

constexpr uint32_t kOps = op::Count;

}  // namespace

// Runs f to completion with its arguments already at base, and returns nullopt with the results at
// base, or a Trap. Calls between interpreted functions stay inside this one activation; a host
// callback that calls back in gets a nested one, which shares s.frames and the slot stack with it.
std::optional<Trap> invoke(StoreData& s, FuncInst* f, uint64_t* base) {
    uint64_t* const stack_end = s.stack + kStackSlots;
    if (f->host) return call_host(s, f, base, nullptr, s.stack_top);

    // Label addresses exist only inside this function: the table is filled
    // here, once.
    static void* labels[kOps];
    static std::atomic<bool> labels_ready{false};
    // Double-checked initialisation: the acquire load pairs with the release store below, so a
    // thread that sees true also sees the filled table. The second load can be relaxed because the
    // mutex already orders it.
    if (!labels_ready.load(std::memory_order_acquire)) {
        static std::mutex labels_mutex;
        std::lock_guard lock(labels_mutex);
        if (!labels_ready.load(std::memory_order_relaxed)) {
            // Entries start at op_illegal so that a code without a handler traps. The SIMD and
            // ordinary labels are then written over it, and a SIMD code with a null handler keeps
            // the default.
            for (void*& l : labels) l = &&op_illegal;
#define SIMD_LABEL(n) \
    if (simd::kHandlers[n]) labels[op::kPrefixFD + n] = &&op_simd_##n;
            SIMD_EACH(SIMD_LABEL)
#undef SIMD_LABEL
#define L(code, name) labels[code] = &&name;
#include "interp_labels.inc"
#undef L
            labels_ready.store(true, std::memory_order_release);
        }
    }

    // Frames below this depth belong to outer activations. do_return stops when the depth is back
    // to this value, and the trap exits cut the stack down to it.
    const size_t entry = s.frames.size();
    uint64_t* const saved_top = s.stack_top;
    // A configured budget of 0 means the largest count, and larger settings are clamped to
    // INT64_MAX because the counter is signed and must be able to go below zero. The counter is
    // local, so each invoke starts with the full amount.
    int64_t budget =
        s.config.instruction_budget
            ? int64_t(std::min<uint64_t>(s.config.instruction_budget, uint64_t(INT64_MAX)))
            : INT64_MAX;
    const char* trap_text = nullptr;
    std::string trap_string;

    // fp, inst, code, pc0 and ip together describe the running function and must change together
    // on a call or return. mem and mem_size are a cached copy of inst's memory, refreshed by
    // RELOAD.
    uint64_t* fp = base;
    InstanceData* inst = f->instance;
    const Function* code = f->code;
    const Instr* pc0;
    const Instr* ip;
    uint8_t* mem = nullptr;
    uint64_t mem_size = 0;
    // The call instructions fill these in and then jump to do_call or do_tail_call. ret matters to
    // do_call alone, since a tail call keeps the return point already on the frame stack.
    FuncInst* callee;
    uint64_t* nb;
    const Instr* ret;

// Needed after whatever may switch the instance or resize its memory: a call, a return, a host
// callback or a grow. Without it, loads and stores would use a stale pointer or size. An instance
// with no memory gets size 0, so its loads and stores fail the bounds check.
#define RELOAD()                       \
    do {                               \
        MemoryInst* m_ = inst->memory; \
        mem = m_ ? m_->data : nullptr; \
        mem_size = m_ ? m_->size : 0;  \
    } while (0)
// The low 16 bits of op choose the handler; the upper bits are left for variants, as in op_select.
#define DISPATCH() goto* labels[ip->op & 0xffff]
#define NEXT()      \
    do {            \
        ++ip;       \
        DISPATCH(); \
    } while (0)
// For instructions followed by an operand word, which they read as ip[1]; stepping by one would
// run that word and land in op_ext.
#define NEXT2()     \
    do {            \
        ip += 2;    \
        DISPATCH(); \
    } while (0)
#define TRAP(text)          \
    do {                    \
        trap_text = (text); \
        goto trap;          \
    } while (0)
#define A (ip->a)
#define B (ip->b)
#define C (ip->c)
// 32-bit values live in the low half of a slot. The PUT32 and PUTF32 writers clear the upper half,
// and the readers here ignore it.
#define U32(i) uint32_t(fp[i])
#define S32(i) int32_t(uint32_t(fp[i]))
#define U64(i) (fp[i])
#define S64(i) int64_t(fp[i])
#define F32(i) std::bit_cast<float>(uint32_t(fp[i]))
#define F64(i) std::bit_cast<double>(fp[i])
#define PUT32(v) fp[A] = uint32_t(v)
#define PUT64(v) fp[A] = uint64_t(v)
#define PUTF32(v) fp[A] = std::bit_cast<uint32_t>(float(v))
#define PUTF64(v) fp[A] = std::bit_cast<uint64_t>(double(v))
// Charged on backward jumps and on calls, not per instruction, so straight-line code costs nothing
// extra. A loop or recursion must pass one of those points, so it can't run past the budget
// forever. Spending exactly the whole budget is allowed; the trap comes when the counter drops
// below zero.
#define CHARGE(n)                                             \
    do {                                                      \
        budget -= int64_t(n);                                 \
        if (budget < 0) TRAP("instruction budget exhausted"); \
    } while (0)

    // Checked before the first write to the frame, so the clearing below stays inside the stack.
    if (fp + code->frame_slots > stack_end) TRAP("call stack exhausted");
    // Parameters come first and already hold the arguments; the other locals must start at zero.
    // With param_slots 2 and local_slots 5, slots 2 to 4 are cleared. Slots past local_slots keep
    // old contents.
    std::memset(fp + code->param_slots, 0,
                (code->local_slots - code->param_slots) * sizeof(uint64_t));
    pc0 = ip = code->code.data();
    RELOAD();
    DISPATCH();

op_illegal:
    TRAP("internal error: an instruction the interpreter does not know");
// The handler returns the address of the next instruction, having stepped over its own operand
// words, so DISPATCH is used without advancing ip. A null return signals a failed memory access.
#define SIMD_OP(n)                                          \
    op_simd_##n : ip = simd::run<n>(ip, fp, mem, mem_size); \
    if (!ip) TRAP("out of bounds memory access");           \
    DISPATCH();
    SIMD_EACH(SIMD_OP)
#undef SIMD_OP
op_v128_const:
    // A v128 takes two neighbouring slots, 16 bytes; the instruction holds just an index into the
    // module's constant pool.
    std::memcpy(fp + A, inst->module.data().v128_pool[B].data(), 16);
    NEXT();
op_i8x16_shuffle:
    simd::shuffle(fp + A, fp + B, fp + C, inst->module.data().v128_pool[ip[1].a].data());
    NEXT2();
op_ext:
    TRAP("internal error: an operand word was run");

op_unreachable:
    TRAP("unreachable instruction executed");

    // Control.
op_copy1:
    fp[A] = fp[B];
    NEXT();
op_copy2:
    fp[A] = fp[B];
    fp[A + 1] = fp[B + 1];
    NEXT();
op_copyn:
    // Source and destination may overlap, hence memmove.
    std::memmove(fp + A, fp + B, C * sizeof(uint64_t));
    NEXT();
op_jump : {
    const Instr* target = pc0 + A;
    // A backward jump pays for the stretch it is about to repeat: from index 30 to index 10 costs
    // 21. A jump to itself costs 1, so even an empty loop uses up budget. The distance must be
    // taken before ip changes.
    if (target <= ip) CHARGE(ip - target + 1);
    ip = target;
    DISPATCH();
}
op_jump_if_zero:
    if (U32(B) == 0) {
        const Instr* target = pc0 + A;
        if (target <= ip) CHARGE(ip - target + 1);
        ip = target;
        DISPATCH();
    }
    NEXT();
op_jump_if_not0:
    if (U32(B) != 0) {
        const Instr* target = pc0 + A;
        if (target <= ip) CHARGE(ip - target + 1);
        ip = target;
        DISPATCH();
    }
    NEXT();
// The table slice has C + 1 entries from B on, the last being the default. With B = 10 and C = 3,
// index 1 picks entry 11 and index 7 picks entry 13. The index is unsigned, so a negative one also
// goes to the default. Each entry carries its own move of branch values, done before the jump.
op_br_table : {
    uint32_t i = U32(A);
    const BrTableEntry& e = code->br_table[B + (i < C ? i : C)];
    if (e.count) std::memmove(fp + e.dst, fp + e.src, e.count * sizeof(uint64_t));
    const Instr* target = pc0 + e.pc;
    if (target <= ip) CHARGE(ip - target + 1);
    ip = target;
    DISPATCH();
}
op_return:
    // Results go to the start of the frame, which is where the caller put the arguments and will
    // look for them. A is 0 when they are there already.
    if (A) std::memmove(fp, fp + A, B * sizeof(uint64_t));
// Also reached from a tail call to a host function. At the entry depth there is no caller to
// resume. Otherwise the saved state is read through a reference into the frame stack, so the pop
// has to come after the last use of fr; ret already points past the call.
do_return : {
    if (s.frames.size() == entry) goto done;
    const CallFrame& fr = s.frames.back();
    ip = fr.ret;
    fp = fr.fp;
    inst = fr.instance;
    code = fr.func;
    pc0 = code->code.data();
    s.frames.pop_back();
    RELOAD();
    DISPATCH();
}

op_call:
    callee = inst->funcs[A];
    nb = fp + B;
    ret = ip + 1;
    goto do_call;
// A is the expected type, B the argument slots, C the table, and the operand word names the slot
// with the element index. The checks must run in this order: bounds before the element is read,
// null before its type is looked at.
op_call_indirect : {
    TableInst* t = inst->tables[C];
    uint32_t i = U32(ip[1].a);
    if (i >= t->elems.size()) TRAP("undefined element");
    callee = reinterpret_cast<FuncInst*>(uintptr_t(t->elems[i]));
    if (!callee) {
        trap_string = "uninitialized element " + std::to_string(i);
        goto trap_string;
    }
    if (callee->type_id != inst->type_ids[A]) TRAP("indirect call type mismatch");
    nb = fp + B;
    // Execution resumes two words on, past the operand word.
    ret = ip + 2;
    goto do_call;
}
do_call : {
    // Makes recursion without backward jumps use up budget too.
    CHARGE(1);
    if (callee->host) {
        // A host function gets no CallFrame. The end of the current frame is passed as top, and
        // the results land at nb, as they would from an interpreted callee.
        if (auto t = call_host(s, callee, nb, inst, fp + code->frame_slots)) {
            trap_string = std::move(t->text);
            goto trap_string;
        }
        // The callback may have grown this instance's memory.
        RELOAD();
        ip = ret;
        DISPATCH();
    }
    const Function* cc = callee->code;
    // Two separate limits: the number of frames, which stops endless recursion of functions with
    // tiny frames, and the slots the new frame needs.
    if (s.frames.size() >= kMaxFrames || nb + cc->frame_slots > stack_end)
        TRAP("call stack exhausted");
    // Saves the caller's state before it is overwritten below. Setting fp to nb makes the outgoing
    // arguments the callee's first locals without copying them.
    s.frames.push_back({ret, fp, inst, code});
    fp = nb;
    code = cc;
    std::memset(fp + cc->param_slots, 0, (cc->local_slots - cc->param_slots) * sizeof(uint64_t));
    inst = callee->instance;
    RELOAD();
    pc0 = ip = cc->code.data();
    DISPATCH();
}
op_return_call:
    callee = inst->funcs[A];
    nb = fp + B;
    goto do_tail_call;
op_return_call_indirect : {
    TableInst* t = inst->tables[C];
    uint32_t i = U32(ip[1].a);
    if (i >= t->elems.size()) TRAP("undefined element");
    callee = reinterpret_cast<FuncInst*>(uintptr_t(t->elems[i]));
    if (!callee) {
        trap_string = "uninitialized element " + std::to_string(i);
        goto trap_string;
    }
    if (callee->type_id != inst->type_ids[A]) TRAP("indirect call type mismatch");
    nb = fp + B;
    goto do_tail_call;
}
// Takes over the current frame: nothing is pushed, so the callee returns straight to this
// function's caller and a long chain of tail calls doesn't deepen the frame stack. The budget
// still limits it.
do_tail_call : {
    CHARGE(1);
    if (callee->host) {
        if (auto t = call_host(s, callee, nb, inst, fp + code->frame_slots)) {
            trap_string = std::move(t->text);
            goto trap_string;
        }
        // Results are at nb, but this function's caller expects them at fp. The count is in slots,
        // so a v128 result adds two.
        uint32_t n = 0;
        for (ValType v : callee->type.results) n += slot_count(v);
        std::memmove(fp, nb, n * sizeof(uint64_t));
        goto do_return;
    }
    const Function* cc = callee->code;
    // The arguments slide down over the old frame and may overlap their new place. This comes
    // before the clearing of locals, which could otherwise wipe arguments not yet moved.
    std::memmove(fp, nb, cc->param_slots * sizeof(uint64_t));
    if (fp + cc->frame_slots > stack_end) TRAP("call stack exhausted");
    code = cc;
    std::memset(fp + cc->param_slots, 0, (cc->local_slots - cc->param_slots) * sizeof(uint64_t));
    inst = callee->instance;
    RELOAD();
    pc0 = ip = cc->code.data();
    DISPATCH();
}

op_select:
    // A nonzero upper half of op marks a two-slot operand. Both halves are read before either is
    // written, so the destination may overlap the chosen source.
    if (ip->op >> 16) {
        uint32_t src = U32(ip[1].a) ? B : C;
        uint64_t lo = fp[src], hi = fp[src + 1];
        fp[A] = lo;
        fp[A + 1] = hi;
    } else {
        fp[A] = U32(ip[1].a) ? fp[B] : fp[C];
    }
    NEXT2();

    // Variables and references.
op_global_get : {
    GlobalInst* g = inst->globals[B];
    fp[A] = g->v[0];
    // Other types use just v[0], so the neighbouring slot must be left alone for them.
    if (g->type.type == ValType::V128) fp[A + 1] = g->v[1];
    NEXT();
}
op_global_set : {
    GlobalInst* g = inst->globals[B];
    g->v[0] = fp[A];
    if (g->type.type == ValType::V128) g->v[1] = fp[A + 1];
    NEXT();
}
op_table_get : {
    TableInst* t = inst->tables[C];
    uint32_t i = U32(B);
    if (i >= t->elems.size()) TRAP("out of bounds table access");
    fp[A] = t->elems[i];
    NEXT();
}
op_table_set : {
    TableInst* t = inst->tables[C];
    uint32_t i = U32(A);
    if (i >= t->elems.size()) TRAP("out of bounds table access");
    t->elems[i] = fp[B];
    NEXT();
}
op_ref_null:
    // References are 64-bit slot values holding a FuncInst address for functions, with 0 as null;
    // the indirect calls cast table elements back on that basis.
    fp[A] = 0;
    NEXT();
op_ref_is_null:
    PUT32(fp[B] == 0);
    NEXT();
op_ref_func:
    fp[A] = uint64_t(reinterpret_cast<uintptr_t>(inst->funcs[B]));
    NEXT();

    // Memory.
#define LOAD(name, N, T, conv)                                      \
    name : {                                                        \
        uint64_t ea = uint64_t(U32(B)) + C;                         \
        if (ea + N > mem_size) TRAP("out of bounds memory access"); \
        T v;                                                        \
        std::memcpy(&v, mem + ea, N);                               \
        fp[A] = conv;                                               \
        NEXT();                                                     \
    }
    // The address is summed in 64 bits, so base 0xFFFFFFFF with offset 1 gives 0x100000000 and
    // fails the check instead of wrapping to 0. memcpy allows unaligned addresses. Signed narrow
    // loads extend to the result width: byte 0xFF becomes 0xFFFFFFFF for i32, with the slot's
    // upper half clear, and all ones for i64.
    LOAD(op_i32_load, 4, uint32_t, v)
    LOAD(op_i64_load, 8, uint64_t, v)
    LOAD(op_i32_load8_s, 1, int8_t, uint32_t(int32_t(v)))
    LOAD(op_i32_load8_u, 1, uint8_t, uint32_t(v))
    LOAD(op_i32_load16_s, 2, int16_t, uint32_t(int32_t(v)))
    LOAD(op_i32_load16_u, 2, uint16_t, uint32_t(v))
    LOAD(op_i64_load8_s, 1, int8_t, uint64_t(int64_t(v)))
    LOAD(op_i64_load8_u, 1, uint8_t, uint64_t(v))
    LOAD(op_i64_load16_s, 2, int16_t, uint64_t(int64_t(v)))
    LOAD(op_i64_load16_u, 2, uint16_t, uint64_t(v))
    LOAD(op_i64_load32_s, 4, int32_t, uint64_t(int64_t(v)))
    LOAD(op_i64_load32_u, 4, uint32_t, uint64_t(v))
#undef LOAD
#define STORE(name, N, T)                                           \
    name : {                                                        \
        uint64_t ea = uint64_t(U32(A)) + C;                         \
        if (ea + N > mem_size) TRAP("out of bounds memory access"); \
        T v = T(fp[B]);                                             \
        std::memcpy(mem + ea, &v, N);                               \
        NEXT();                                                     \
    }
    STORE(op_i32_store, 4, uint32_t)
    STORE(op_i64_store, 8, uint64_t)
    STORE(op_i32_store8, 1, uint8_t)
    STORE(op_i32_store16, 2, uint16_t)
    STORE(op_i64_store8, 1, uint8_t)
    STORE(op_i64_store16, 2, uint16_t)
    STORE(op_i64_store32, 4, uint32_t)
#undef STORE
op_memory_size:
    PUT32(mem_size / Memory::kPageSize);
    NEXT();
op_memory_grow : {
    // Growing may move the data, so RELOAD must follow before the next access. A result of -1 is
    // stored as 0xFFFFFFFF.
    int64_t r = inst->memory->grow(U32(B));
    PUT32(uint32_t(r));
    RELOAD();
    NEXT();
}
op_memory_init : {
    uint32_t seg = ip[1].a;
    const DataSegment& d = inst->module.data().datas[seg];
    // A dropped segment counts as empty: a nonzero length then traps, while zero bytes from offset
    // 0 is still valid.
    uint64_t size = inst->data_dropped[seg] ? 0 : d.size;
    uint64_t dst = U32(A), src = U32(B), n = U32(C);
    // The operands are widened to 64 bits so these sums can't wrap. Both ranges are checked before
    // copying, so a trap leaves memory untouched. A zero length still has its offsets checked, but
    // skips the copy, where mem may be null.
    if (src + n > size || dst + n > mem_size) TRAP("out of bounds memory access");
    if (n) std::memcpy(mem + dst, inst->module.data().bytes.data() + d.begin + src, n);
    NEXT2();
}
op_data_drop:
    // Sets a flag for this instance; the bytes stay in the module.
    inst->data_dropped[A] = true;
    NEXT();
op_memory_copy : {
    uint64_t dst = U32(A), src = U32(B), n = U32(C);
    if (src + n > mem_size || dst + n > mem_size) TRAP("out of bounds memory access");
    if (n) std::memmove(mem + dst, mem + src, n);
    NEXT();
}
op_memory_fill : {
    uint64_t dst = U32(A), n = U32(C);
    if (dst + n > mem_size) TRAP("out of bounds memory access");
    if (n) std::memset(mem + dst, int(uint8_t(fp[B])), n);
    NEXT();
}
op_table_init : {
    const std::vector<uint64_t>& items = inst->elems[ip[1].a];
    TableInst* t = inst->tables[ip[1].b];
    uint64_t dst = U32(A), src = U32(B), n = U32(C);
    if (src + n > items.size() || dst + n > t->elems.size()) TRAP("out of bounds table access");
    std::copy(items.begin() + long(src), items.begin() + long(src + n),
              t->elems.begin() + long(dst));
    NEXT2();
}
op_elem_drop:
    // Swapping with an empty temporary releases the storage, which clear() need not do. A later
    // table.init then sees size 0.
    std::vector<uint64_t>().swap(inst->elems[A]);
    NEXT();
op_table_copy : {
    TableInst* td = inst->tables[ip[1].a];
    TableInst* ts = inst->tables[ip[1].b];
    uint64_t dst = U32(A), src = U32(B), n = U32(C);
    if (src + n > ts->elems.size() || dst + n > td->elems.size())
        TRAP("out of bounds table access");
    // Both indices may name the same table, so the ranges can overlap.
    if (n) std::memmove(td->elems.data() + dst, ts->elems.data() + src, n * sizeof(uint64_t));
    NEXT2();
}
op_table_grow : {
    TableInst* t = inst->tables[ip[1].a];
    PUT32(uint32_t(t->grow(U32(C), fp[B])));
    NEXT2();
}
op_table_size:
    PUT32(inst->tables[B]->elems.size());
    NEXT();
op_table_fill : {
    TableInst* t = inst->tables[ip[1].a];
    uint64_t i = U32(A), n = U32(C);
    if (i + n > t->elems.size()) TRAP("out of bounds table access");
    std::fill(t->elems.begin() + long(i), t->elems.begin() + long(i + n), fp[B]);
    NEXT2();
}

    // Constants.
op_i32_const:
    PUT32(B);
    NEXT();
op_i64_const:
    // B holds the low half and C the high half: B = 1 and C = 2 give 0x200000001.
    PUT64(uint64_t(B) | uint64_t(C) << 32);
    NEXT();

    // Numbers.
#define UN(name, expr) \
    name:              \
    expr;              \
    NEXT();
#define BIN(name, expr) \
    name:               \
    expr;               \
    NEXT();
    // Comparisons store 0 or 1 as a 32-bit value whatever the operand type. With a NaN operand the
    // float ones give 0, except ne, which gives 1.
    UN(op_i32_eqz, PUT32(U32(B) == 0))
    BIN(op_i32_eq, PUT32(U32(B) == U32(C)))
    BIN(op_i32_ne, PUT32(U32(B) != U32(C)))
    BIN(op_i32_lt_s, PUT32(S32(B) < S32(C)))
    BIN(op_i32_lt_u, PUT32(U32(B) < U32(C)))
    BIN(op_i32_gt_s, PUT32(S32(B) > S32(C)))
    BIN(op_i32_gt_u, PUT32(U32(B) > U32(C)))
    BIN(op_i32_le_s, PUT32(S32(B) <= S32(C)))
    BIN(op_i32_le_u, PUT32(U32(B) <= U32(C)))
    BIN(op_i32_ge_s, PUT32(S32(B) >= S32(C)))
    BIN(op_i32_ge_u, PUT32(U32(B) >= U32(C)))
    UN(op_i64_eqz, PUT32(U64(B) == 0))
    BIN(op_i64_eq, PUT32(U64(B) == U64(C)))
    BIN(op_i64_ne, PUT32(U64(B) != U64(C)))
    BIN(op_i64_lt_s, PUT32(S64(B) < S64(C)))
    BIN(op_i64_lt_u, PUT32(U64(B) < U64(C)))
    BIN(op_i64_gt_s, PUT32(S64(B) > S64(C)))
    BIN(op_i64_gt_u, PUT32(U64(B) > U64(C)))
    BIN(op_i64_le_s, PUT32(S64(B) <= S64(C)))
    BIN(op_i64_le_u, PUT32(U64(B) <= U64(C)))
    BIN(op_i64_ge_s, PUT32(S64(B) >= S64(C)))
    BIN(op_i64_ge_u, PUT32(U64(B) >= U64(C)))
    BIN(op_f32_eq, PUT32(F32(B) == F32(C)))
    BIN(op_f32_ne, PUT32(F32(B) != F32(C)))
    BIN(op_f32_lt, PUT32(F32(B) < F32(C)))
    BIN(op_f32_gt, PUT32(F32(B) > F32(C)))
    BIN(op_f32_le, PUT32(F32(B) <= F32(C)))
    BIN(op_f32_ge, PUT32(F32(B) >= F32(C)))
    BIN(op_f64_eq, PUT32(F64(B) == F64(C)))
    BIN(op_f64_ne, PUT32(F64(B) != F64(C)))
    BIN(op_f64_lt, PUT32(F64(B) < F64(C)))
    BIN(op_f64_gt, PUT32(F64(B) > F64(C)))
    BIN(op_f64_le, PUT32(F64(B) <= F64(C)))
    BIN(op_f64_ge, PUT32(F64(B) >= F64(C)))

    UN(op_i32_clz, PUT32(std::countl_zero(U32(B))))
    UN(op_i32_ctz, PUT32(std::countr_zero(U32(B))))
    UN(op_i32_popcnt, PUT32(std::popcount(U32(B))))
    BIN(op_i32_add, PUT32(U32(B) + U32(C)))
    BIN(op_i32_sub, PUT32(U32(B) - U32(C)))
    BIN(op_i32_mul, PUT32(U32(B) * U32(C)))
op_i32_div_s:
    if (U32(C) == 0) TRAP("integer divide by zero");
    // The quotient would be 2147483648, one more than an int32_t holds, and the C++ division would
    // be undefined.
    if (S32(B) == INT32_MIN && S32(C) == -1) TRAP("integer overflow");
    PUT32(S32(B) / S32(C));
    NEXT();
op_i32_div_u:
    if (U32(C) == 0) TRAP("integer divide by zero");
    PUT32(U32(B) / U32(C));
    NEXT();
op_i32_rem_s:
    if (U32(C) == 0) TRAP("integer divide by zero");
    // The remainder by -1 is 0 for all dividends, but INT32_MIN % -1 is undefined in C++, so that
    // divisor never reaches the operator. Unlike division, this case doesn't trap.
    PUT32(S32(C) == -1 ? 0 : S32(B) % S32(C));
    NEXT();
op_i32_rem_u:
    if (U32(C) == 0) TRAP("integer divide by zero");
    PUT32(U32(B) % U32(C));
    NEXT();
    // Shift counts are taken modulo the width, so a shift by 33 moves by 1; without the mask, C++
    // leaves such a shift undefined.
    BIN(op_i32_and, PUT32(U32(B) & U32(C)))
    BIN(op_i32_or, PUT32(U32(B) | U32(C)))
    BIN(op_i32_xor, PUT32(U32(B) ^ U32(C)))
    BIN(op_i32_shl, PUT32(U32(B) << (U32(C) & 31)))
    BIN(op_i32_shr_s, PUT32(S32(B) >> (U32(C) & 31)))
    BIN(op_i32_shr_u, PUT32(U32(B) >> (U32(C) & 31)))
    BIN(op_i32_rotl, PUT32(std::rotl(U32(B), int(U32(C) & 31))))
    BIN(op_i32_rotr, PUT32(std::rotr(U32(B), int(U32(C) & 31))))

    UN(op_i64_clz, PUT64(std::countl_zero(U64(B))))
    UN(op_i64_ctz, PUT64(std::countr_zero(U64(B))))
    UN(op_i64_popcnt, PUT64(std::popcount(U64(B))))
    BIN(op_i64_add, PUT64(U64(B) + U64(C)))
    BIN(op_i64_sub, PUT64(U64(B) - U64(C)))
    BIN(op_i64_mul, PUT64(U64(B) * U64(C)))
op_i64_div_s:
    if (U64(C) == 0) TRAP("integer divide by zero");
    if (S64(B) == INT64_MIN && S64(C) == -1) TRAP("integer overflow");
    PUT64(S64(B) / S64(C));
    NEXT();
op_i64_div_u:
    if (U64(C) == 0) TRAP("integer divide by zero");
    PUT64(U64(B) / U64(C));
    NEXT();
op_i64_rem_s:
    if (U64(C) == 0) TRAP("integer divide by zero");
    // Same special case as the 32-bit remainder, here for INT64_MIN.
    PUT64(S64(C) == -1 ? 0 : S64(B) % S64(C));
    NEXT();
op_i64_rem_u:
    if (U64(C) == 0) TRAP("integer divide by zero");
    PUT64(U64(B) % U64(C));
    NEXT();
    // Counts are masked with 63 here. Further down, float abs, neg and copysign work on the raw
    // bits, so they change just the sign, even for a NaN. The i64 immediate forms widen c with its
    // sign: 0xFFFFFFFF stands for -1, also before an unsigned comparison.
    BIN(op_i64_and, PUT64(U64(B) & U64(C)))
    BIN(op_i64_or, PUT64(U64(B) | U64(C)))
    BIN(op_i64_xor, PUT64(U64(B) ^ U64(C)))
    BIN(op_i64_shl, PUT64(U64(B) << (U64(C) & 63)))
    BIN(op_i64_shr_s, PUT64(S64(B) >> (U64(C) & 63)))
    BIN(op_i64_shr_u, PUT64(U64(B) >> (U64(C) & 63)))
    BIN(op_i64_rotl, PUT64(std::rotl(U64(B), int(U64(C) & 63))))
    BIN(op_i64_rotr, PUT64(std::rotr(U64(B), int(U64(C) & 63))))

    UN(op_f32_abs, PUT32(U32(B) & 0x7fffffffu))
    UN(op_f32_neg, PUT32(U32(B) ^ 0x80000000u))
    UN(op_f32_ceil, PUTF32(rounded(F32(B), [](auto v) { return std::ceil(v); })))
    UN(op_f32_floor, PUTF32(rounded(F32(B), [](auto v) { return std::floor(v); })))
    UN(op_f32_trunc, PUTF32(rounded(F32(B), [](auto v) { return std::trunc(v); })))
    UN(op_f32_nearest, PUTF32(rounded(F32(B), [](auto v) { return std::nearbyint(v); })))
    UN(op_f32_sqrt, PUTF32(std::sqrt(F32(B))))
    BIN(op_f32_add, PUTF32(F32(B) + F32(C)))
    BIN(op_f32_sub, PUTF32(F32(B) - F32(C)))
    BIN(op_f32_mul, PUTF32(F32(B) * F32(C)))
    BIN(op_f32_div, PUTF32(F32(B) / F32(C)))
    BIN(op_f32_min, PUTF32(wasm_min(F32(B), F32(C))))
    BIN(op_f32_max, PUTF32(wasm_max(F32(B), F32(C))))
    BIN(op_f32_copysign, PUT32((U32(B) & 0x7fffffffu) | (U32(C) & 0x80000000u)))
    UN(op_f64_abs, PUT64(U64(B) & 0x7fffffffffffffffull))
    UN(op_f64_neg, PUT64(U64(B) ^ 0x8000000000000000ull))
    UN(op_f64_ceil, PUTF64(rounded(F64(B), [](auto v) { return std::ceil(v); })))
    UN(op_f64_floor, PUTF64(rounded(F64(B), [](auto v) { return std::floor(v); })))
    UN(op_f64_trunc, PUTF64(rounded(F64(B), [](auto v) { return std::trunc(v); })))
    UN(op_f64_nearest, PUTF64(rounded(F64(B), [](auto v) { return std::nearbyint(v); })))
    UN(op_f64_sqrt, PUTF64(std::sqrt(F64(B))))
    BIN(op_f64_add, PUTF64(F64(B) + F64(C)))
    BIN(op_f64_sub, PUTF64(F64(B) - F64(C)))
    BIN(op_f64_mul, PUTF64(F64(B) * F64(C)))
    BIN(op_f64_div, PUTF64(F64(B) / F64(C)))
    BIN(op_f64_min, PUTF64(wasm_min(F64(B), F64(C))))
    BIN(op_f64_max, PUTF64(wasm_max(F64(B), F64(C))))
    BIN(op_f64_copysign, PUT64((U64(B) & 0x7fffffffffffffffull) | (U64(C) & 0x8000000000000000ull)))

    UN(op_i32_wrap_i64, PUT32(U64(B)))
#define TRUNC(name, I, F, get, put)                               \
    name : {                                                      \
        F x = get(B);                                             \
        if (std::isnan(x)) TRAP("invalid conversion to integer"); \
        if (!trunc_in_range<I>(x)) TRAP("integer overflow");      \
        put(I(x));                                                \
        NEXT();                                                   \
    }
    TRUNC(op_i32_trunc_f32_s, int32_t, float, F32, PUT32)
    TRUNC(op_i32_trunc_f32_u, uint32_t, float, F32, PUT32)
    TRUNC(op_i32_trunc_f64_s, int32_t, double, F64, PUT32)
    TRUNC(op_i32_trunc_f64_u, uint32_t, double, F64, PUT32)
    TRUNC(op_i64_trunc_f32_s, int64_t, float, F32, PUT64)
    TRUNC(op_i64_trunc_f32_u, uint64_t, float, F32, PUT64)
    TRUNC(op_i64_trunc_f64_s, int64_t, double, F64, PUT64)
    TRUNC(op_i64_trunc_f64_u, uint64_t, double, F64, PUT64)
#undef TRUNC
    UN(op_i64_extend_i32_s, PUT64(int64_t(S32(B))))
    UN(op_i64_extend_i32_u, PUT64(U32(B)))
    UN(op_f32_convert_i32_s, PUTF32(float(S32(B))))
    UN(op_f32_convert_i32_u, PUTF32(float(U32(B))))
    UN(op_f32_convert_i64_s, PUTF32(float(S64(B))))
    UN(op_f32_convert_i64_u, PUTF32(float(U64(B))))
    UN(op_f32_demote_f64, PUTF32(float(F64(B))))
    UN(op_f64_convert_i32_s, PUTF64(double(S32(B))))
    UN(op_f64_convert_i32_u, PUTF64(double(U32(B))))
    UN(op_f64_convert_i64_s, PUTF64(double(S64(B))))
    UN(op_f64_convert_i64_u, PUTF64(double(U64(B))))
    UN(op_f64_promote_f32, PUTF64(double(F32(B))))
    UN(op_reinterpret32, PUT32(U32(B)))
    UN(op_reinterpret64, PUT64(U64(B)))
    UN(op_i32_extend8_s, PUT32(int32_t(int8_t(U32(B)))))
    UN(op_i32_extend16_s, PUT32(int32_t(int16_t(U32(B)))))
    UN(op_i64_extend8_s, PUT64(int64_t(int8_t(U64(B)))))
    UN(op_i64_extend16_s, PUT64(int64_t(int16_t(U64(B)))))
    UN(op_i64_extend32_s, PUT64(int64_t(int32_t(U64(B)))))
    UN(op_i32_trunc_sat_f32_s, PUT32(trunc_sat<int32_t>(F32(B))))
    UN(op_i32_trunc_sat_f32_u, PUT32(trunc_sat<uint32_t>(F32(B))))
    UN(op_i32_trunc_sat_f64_s, PUT32(trunc_sat<int32_t>(F64(B))))
    UN(op_i32_trunc_sat_f64_u, PUT32(trunc_sat<uint32_t>(F64(B))))
    UN(op_i64_trunc_sat_f32_s, PUT64(trunc_sat<int64_t>(F32(B))))
    UN(op_i64_trunc_sat_f32_u, PUT64(trunc_sat<uint64_t>(F32(B))))
    UN(op_i64_trunc_sat_f64_s, PUT64(trunc_sat<int64_t>(F64(B))))
    UN(op_i64_trunc_sat_f64_u, PUT64(trunc_sat<uint64_t>(F64(B))))
    // Binary instructions whose right operand is the constant in c (for i64,
    // sign-extended from 32 bits).
    BIN(op_i32_eq_imm, PUT32(U32(B) == uint32_t(C)))
    BIN(op_i32_ne_imm, PUT32(U32(B) != uint32_t(C)))
    BIN(op_i32_lt_s_imm, PUT32(S32(B) < int32_t(uint32_t(C))))
    BIN(op_i32_lt_u_imm, PUT32(U32(B) < uint32_t(C)))
    BIN(op_i32_gt_s_imm, PUT32(S32(B) > int32_t(uint32_t(C))))
    BIN(op_i32_gt_u_imm, PUT32(U32(B) > uint32_t(C)))
    BIN(op_i32_le_s_imm, PUT32(S32(B) <= int32_t(uint32_t(C))))
    BIN(op_i32_le_u_imm, PUT32(U32(B) <= uint32_t(C)))
    BIN(op_i32_ge_s_imm, PUT32(S32(B) >= int32_t(uint32_t(C))))
    BIN(op_i32_ge_u_imm, PUT32(U32(B) >= uint32_t(C)))
    BIN(op_i32_add_imm, PUT32(U32(B) + uint32_t(C)))
    BIN(op_i32_sub_imm, PUT32(U32(B) - uint32_t(C)))
    BIN(op_i32_mul_imm, PUT32(U32(B) * uint32_t(C)))
    BIN(op_i32_and_imm, PUT32(U32(B) & uint32_t(C)))
    BIN(op_i32_or_imm, PUT32(U32(B) | uint32_t(C)))
    BIN(op_i32_xor_imm, PUT32(U32(B) ^ uint32_t(C)))
    BIN(op_i32_shl_imm, PUT32(U32(B) << (uint32_t(C) & 31)))
    BIN(op_i32_shr_s_imm, PUT32(S32(B) >> (uint32_t(C) & 31)))
    BIN(op_i32_shr_u_imm, PUT32(U32(B) >> (uint32_t(C) & 31)))
    BIN(op_i32_rotl_imm, PUT32(std::rotl(U32(B), int(uint32_t(C) & 31))))
    BIN(op_i32_rotr_imm, PUT32(std::rotr(U32(B), int(uint32_t(C) & 31))))
    BIN(op_i64_eq_imm, PUT32(U64(B) == uint64_t(int64_t(int32_t(C)))))
    BIN(op_i64_ne_imm, PUT32(U64(B) != uint64_t(int64_t(int32_t(C)))))
    BIN(op_i64_lt_s_imm, PUT32(S64(B) < int64_t(uint64_t(int64_t(int32_t(C))))))
    BIN(op_i64_lt_u_imm, PUT32(U64(B) < uint64_t(int64_t(int32_t(C)))))
    BIN(op_i64_gt_s_imm, PUT32(S64(B) > int64_t(uint64_t(int64_t(int32_t(C))))))
    BIN(op_i64_gt_u_imm, PUT32(U64(B) > uint64_t(int64_t(int32_t(C)))))
    BIN(op_i64_le_s_imm, PUT32(S64(B) <= int64_t(uint64_t(int64_t(int32_t(C))))))
    BIN(op_i64_le_u_imm, PUT32(U64(B) <= uint64_t(int64_t(int32_t(C)))))
    BIN(op_i64_ge_s_imm, PUT32(S64(B) >= int64_t(uint64_t(int64_t(int32_t(C))))))
    BIN(op_i64_ge_u_imm, PUT32(U64(B) >= uint64_t(int64_t(int32_t(C)))))
    BIN(op_i64_add_imm, PUT64(U64(B) + uint64_t(int64_t(int32_t(C)))))
    BIN(op_i64_sub_imm, PUT64(U64(B) - uint64_t(int64_t(int32_t(C)))))
    BIN(op_i64_mul_imm, PUT64(U64(B) * uint64_t(int64_t(int32_t(C)))))
    BIN(op_i64_and_imm, PUT64(U64(B) & uint64_t(int64_t(int32_t(C)))))
    BIN(op_i64_or_imm, PUT64(U64(B) | uint64_t(int64_t(int32_t(C)))))
    BIN(op_i64_xor_imm, PUT64(U64(B) ^ uint64_t(int64_t(int32_t(C)))))
    BIN(op_i64_shl_imm, PUT64(U64(B) << (uint64_t(int64_t(int32_t(C))) & 63)))
    BIN(op_i64_shr_s_imm, PUT64(S64(B) >> (uint64_t(int64_t(int32_t(C))) & 63)))
    BIN(op_i64_shr_u_imm, PUT64(U64(B) >> (uint64_t(int64_t(int32_t(C))) & 63)))
    BIN(op_i64_rotl_imm, PUT64(std::rotl(U64(B), int(uint64_t(int64_t(int32_t(C))) & 63))))
    BIN(op_i64_rotr_imm, PUT64(std::rotr(U64(B), int(uint64_t(int64_t(int32_t(C))) & 63))))
#undef UN
#undef BIN

trap_string:
    // Used for messages built at run time or taken from a host trap; fixed texts go through trap.
    // Both drop the frames this activation pushed and leave those of outer ones in place.
    s.frames.resize(entry);
    s.stack_top = saved_top;
    return Trap{std::move(trap_string)};
trap:
    s.frames.resize(entry);
    s.stack_top = saved_top;
    return Trap{trap_text};
done:
    // The frame stack is already back at the entry depth, and the results are at base because fp
    // has returned to it.
    s.stack_top = saved_top;
    return std::nullopt;
}

}  // namespace wasm
