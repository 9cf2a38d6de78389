// Decoding of a binary module, section by section, with the validation of
// everything but function bodies (compile_function does those).
#include <algorithm>
#include <cstring>

#include "context.hpp"

namespace wasm {

namespace {
// Each path ends in a throw, so the cases need no break and callers need no return after the call.
// `at` is the offset of the type byte itself, taken before it was read, so the proposal errors
// point at that byte.
[[noreturn]] void unsupported_type(Reader& r, uint8_t byte, size_t at) {
    switch (byte) {
        case 0x69:
        case 0x74:
            fail_at(at, "exception handling is not supported");
        case 0x64:
        case 0x63:
            fail_at(at, "typed function references are not supported");
        case 0x6e:
        case 0x6d:
        case 0x6c:
        case 0x6b:
        case 0x6a:
        case 0x71:
        case 0x72:
        case 0x73:
            fail_at(at, "garbage collection is not supported");
        default:
            // The one-character std::string makes the first + a string concatenation; a literal
            // plus a char would move a pointer instead. Byte 0x40 gives digits 4 and 0, hence
            // "0x40".
            r.fail("malformed value type 0x" + std::string(1, "0123456789abcdef"[byte >> 4]) +
                   "0123456789abcdef"[byte & 15]);
    }
}
}  // namespace

// Accepts the number types, v128 and the two plain reference types. Other bytes go to
// unsupported_type, which tells a known proposal from a malformed byte.
ValType read_val_type(Reader& r) {
    size_t at = r.offset();
    uint8_t byte = r.u8();
    switch (byte) {
        case 0x7f:
        case 0x7e:
        case 0x7d:
        case 0x7c:
        case 0x7b:
        case 0x70:
        case 0x6f:
            // The cast relies on the ValType enumerators having the same values as the encoding
            // bytes.
            return ValType(byte);
    }
    unsupported_type(r, byte, at);
}

// Narrower than read_val_type: only 0x70 and 0x6f pass. A valid type that is no reference, such as
// 0x7f, is called malformed here, while a byte such as 0x6e still gets its proposal's message.
ValType read_ref_type(Reader& r) {
    size_t at = r.offset();
    uint8_t byte = r.u8();
    if (byte == 0x70 || byte == 0x6f) return ValType(byte);
    if (byte >= 0x7b && byte <= 0x7f) fail_at(at, "malformed reference type");
    unsupported_type(r, byte, at);
}

namespace {

// Fills one ModuleData from one byte range; made for a single call of run(). run() hands each
// section to its own method through a Reader limited to that section, and the methods append to
// index spaces in m_ that later sections check their indices against. This works only because
// run() enforces the section order: types come before the functions that use them, and imports
// before the module's own definitions. Errors leave by exception, with m_ half filled.
class Decoder {
  public:
    // ctx_ refers to the same ModuleData as m_, so what the sections add is visible to
    // compile_function without copying.
    Decoder(ModuleData& m, const uint8_t* begin, const uint8_t* end)
        : m_(m), ctx_{m, {}, false, 0}, r_(begin, begin, end) {}

    // Checks the header, then takes sections until the input ends, then makes the checks that need
    // to know which sections were absent.
    void run() {
        // The length is tested first so that memcmp does not read past the end. memcmp is needed
        // since the magic starts with a zero byte, where a string comparison would stop.
        if (r_.left() < 4 || std::memcmp(r_.pos(), "\0asm", 4) != 0)
            r_.fail("magic header not detected");
        r_.skip(4);
        if (r_.left() < 4) r_.fail("unknown binary version: unexpected end");
        uint8_t v[4];
        size_t version_at = r_.offset();
        r_.bytes(v, 4);
        // Little-endian: bytes 01 00 00 00 give 1. The error text splits the number in halves, so
        // 0d 00 01 00 gives 0x1000d and is reported as version 13 of layer 1.
        uint32_t version = v[0] | v[1] << 8 | v[2] << 16 | uint32_t(v[3]) << 24;
        if (version != 1) {
            fail_at(version_at, "binary version " + std::to_string(version & 0xffff) +
                                    (version >> 16 ? " of layer " + std::to_string(version >> 16)
                                                   : std::string()) +
                                    " is not supported (only version 1 is)");
        }
        // Ranks of the sections that are checked start at 1, so any of them may come first.
        int last_rank = 0;
        while (!r_.at_end()) {
            size_t id_at = r_.offset();
            uint8_t id = r_.u8();
            size_t size_at = r_.offset();
            uint32_t size = r_.u32();
            if (size > r_.left())
                fail_at(size_at, "section size mismatch: unexpected end (" + std::to_string(size) +
                                     " bytes claimed)");
            // Limits the section's parser to its own bytes. The loop relies on sub() moving r_
            // past the section: for a custom section nothing else does.
            Reader s = r_.sub(size);
            if (id == 0) {
                // The continue skips both the order check and the check for leftover bytes, so
                // custom sections may stand anywhere, repeat, and hold any content after the name.
                s.name();  // custom sections are skipped, their names checked
                continue;
            }
            // Indexed by section id, gives the place in the required order, which differs from the
            // id order. Data count (id 12) has rank 11, between elements (10) and code (12), so
            // its number is known when bodies are validated. Thus 12 after 9 passes, as 11 > 10,
            // but 12 after 10 fails, as 11 <= 12.
            static constexpr int kRank[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 12, 13, 11, 6};
            if (id >= std::size(kRank))
                fail_at(id_at, "malformed section id " + std::to_string(id));
            if (id == 13) fail_at(id_at, "exception handling is not supported (tag section)");
            int rank = kRank[id];
            // Equality is refused too, so a section cannot occur twice: a second type section has
            // rank 1 against last_rank 1.
            if (rank <= last_rank)
                fail_at(id_at, "unexpected content after last section (section " +
                                   std::to_string(id) + " out of order)");
            last_rank = rank;
            // Needs no default: ids 0 and 13 and those beyond the table have already been dealt
            // with.
            switch (id) {
                case 1:
                    types(s);
                    break;
                case 2:
                    imports(s);
                    break;
                case 3:
                    functions(s);
                    break;
                case 4:
                    tables(s);
                    break;
                case 5:
                    memories(s);
                    break;
                case 6:
                    globals(s);
                    break;
                case 7:
                    exports(s);
                    break;
                case 8:
                    start(s);
                    break;
                case 9:
                    elements(s);
                    break;
                case 10:
                    code(s);
                    break;
                case 11:
                    data(s);
                    break;
                case 12:
                    data_count(s);
                    break;
            }
            // The parser must use up its section exactly; leftover bytes mean that the claimed
            // size and the entries disagree.
            if (!s.at_end()) s.fail("section size mismatch");
        }
        // code() compares the counts when there is a code section; this covers its absence. A
        // function section with zero entries needs no code section.
        if (!seen_code_ && declared_funcs_ != 0)
            r_.fail("function and code section have inconsistent lengths");
        // The same for data: a count of 0 is fine without a data section, while a count of 2 is
        // not.
        if (!seen_data_ && ctx_.has_data_count && ctx_.data_count != 0)
            r_.fail("data count and data section have inconsistent lengths");
        // Done last, when the parse has succeeded. exports() has refused duplicate names by then,
        // so no two entries compare equal.
        std::stable_sort(m_.exports.begin(), m_.exports.end(),
                         [](const Export& a, const Export& b) { return a.name < b.name; });
    }

  private:
    // Entries are kept in file order and without merging equal ones, since type_index() refers to
    // them by position.
    void types(Reader& s) {
        uint32_t n = s.count(3);
        m_.types.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            size_t at = s.offset();
            uint8_t form = s.u8();
            if (form == 0x4e || form == 0x50 || form == 0x4f || form == 0x5f || form == 0x5e)
                fail_at(at, "garbage collection is not supported (type form 0x" + hex(form) + ")");
            if (form != 0x60) fail_at(at, "malformed function type 0x" + hex(form));
            FuncType t;
            // Parameters and results have the same encoding, a count and then the types, and
            // follow each other in this order. The limit holds for each list separately and is
            // tested before reserving: 1000 passes, 1001 fails.
            for (auto* list : {&t.params, &t.results}) {
                size_t count_at = s.offset();
                uint32_t k = s.count();
                if (k > kMaxParams)
                    fail_at(count_at, "too many parameters or results: " + std::to_string(k));
                list->reserve(k);
                for (uint32_t j = 0; j < k; ++j) list->push_back(read_val_type(s));
            }
            m_.types.push_back(std::move(t));
        }
    }

    // Shared by memories and tables; `memory` selects the error texts and the page limit. The flag
    // bits are tested from 0x08 down, so the first unsupported feature decides the message: a
    // memory with flags 0x03 is reported as threads, one with 0x07 as memory64. Only 0 (no
    // maximum) and 1 (with maximum) get through.
    Limits limits(Reader& s, bool memory) {
        size_t at = s.offset();
        uint8_t flags = s.u8();
        if (flags & 0x08) fail_at(at, "custom page sizes are not supported");
        if (flags & 0x04)
            fail_at(at,
                    memory ? "memory64 is not supported" : "table64 (memory64) is not supported");
        if (flags & 0x02) {
            if (memory) fail_at(at, "threads are not supported (shared memory)");
            fail_at(at, "malformed limits flags");
        }
        // Catches the bits above 0x08, which the tests before let pass: 0x10, for example.
        if (flags > 1) fail_at(at, "malformed limits flags");
        Limits l;
        l.min = s.u32();
        if (flags & 1) {
            l.has_max = true;
            l.max = s.u32();
        }
        // Tables have no such cap here; their sizes are bound only by the 32-bit encoding.
        if (memory) {
            if (l.min > kMaxPages || (l.has_max && l.max > kMaxPages))
                fail_at(at, "memory size must be at most 65536 pages (4GiB)");
        }
        // l.max counts only when has_max is set. Equal bounds are allowed and give a fixed size.
        if (l.has_max && l.min > l.max)
            fail_at(at, "size minimum must not be greater than maximum");
        return l;
    }

    TableType table_type(Reader& s) {
        TableType t;
        t.elem = read_ref_type(s);
        t.limits = limits(s, false);
        return t;
    }

    GlobalType global_type(Reader& s) {
        GlobalType g;
        g.type = read_val_type(s);
        size_t at = s.offset();
        uint8_t mut = s.u8();
        if (mut > 1) fail_at(at, "malformed mutability");
        g.is_mutable = mut == 1;
        return g;
    }

    // Imported and defined memories both come through here, so the limit of one covers their sum:
    // a module that imports a memory cannot define another. Memory index 0 is therefore the only
    // one that can be valid.
    void add_memory(const MemoryType& t, size_t at) {
        if (!m_.memories.empty()) fail_at(at, "multi-memory is not supported (a second memory)");
        m_.memories.push_back(t);
    }

    // Relies on the type section having been read. If the module has none, m_.types is empty and
    // every index is refused.
    uint32_t type_index(Reader& s) {
        size_t at = s.offset();
        uint32_t t = s.u32();
        if (t >= m_.types.size()) fail_at(at, "unknown type " + std::to_string(t));
        return t;
    }

    // Each import is recorded in m_.imports and also appended to the index space of its kind. As
    // imports precede the module's own definitions, imported items take the lowest indices, and
    // the imported_* counters mark where the own ones begin.
    void imports(Reader& s) {
        size_t at = s.offset();
        uint32_t n = s.count(3);
        if (n > kMaxImports) fail_at(at, "too many imports: " + std::to_string(n));
        m_.imports.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            Import imp;
            imp.module = s.name();
            imp.name = s.name();
            size_t kind_at = s.offset();
            uint8_t kind = s.u8();
            switch (kind) {
                case 0:
                    imp.kind = ExternKind::Func;
                    imp.type_index = type_index(s);
                    if (m_.func_types.size() >= kMaxFunctions)
                        fail_at(kind_at, "too many functions");
                    // func_types maps a function index to a type index. It holds imported
                    // functions first, then those of functions().
                    m_.func_types.push_back(imp.type_index);
                    ++m_.imported_funcs;
                    break;
                case 1:
                    imp.kind = ExternKind::Table;
                    imp.table = table_type(s);
                    m_.tables.push_back(imp.table);
                    ++m_.imported_tables;
                    break;
                case 2:
                    imp.kind = ExternKind::Memory;
                    imp.memory.limits = limits(s, true);
                    add_memory(imp.memory, kind_at);
                    ++m_.imported_memories;
                    break;
                case 3:
                    imp.kind = ExternKind::Global;
                    imp.global = global_type(s);
                    m_.global_types.push_back(imp.global);
                    ++m_.imported_globals;
                    break;
                case 4:
                    fail_at(kind_at, "exception handling is not supported (tag import)");
                default:
                    fail_at(kind_at, "malformed import kind " + std::to_string(kind));
            }
            m_.imports.push_back(std::move(imp));
        }
    }

    // Holds only type indices; the bodies follow in the code section and are matched by position.
    void functions(Reader& s) {
        size_t at = s.offset();
        uint32_t n = s.count();
        // The limit includes imports: with 100,000 imported functions, 900,000 may be defined. The
        // sum is made in 64 bits so that a huge n cannot wrap it to a small value.
        if (uint64_t(n) + m_.func_types.size() > kMaxFunctions)
            fail_at(at, "too many functions: " + std::to_string(n));
        declared_funcs_ = n;
        m_.func_types.reserve(m_.func_types.size() + n);
        for (uint32_t i = 0; i < n; ++i) m_.func_types.push_back(type_index(s));
    }

    void tables(Reader& s) {
        uint32_t n = s.count();
        for (uint32_t i = 0; i < n; ++i) m_.tables.push_back(table_type(s));
    }

    void memories(Reader& s) {
        uint32_t n = s.count();
        for (uint32_t i = 0; i < n; ++i) {
            size_t at = s.offset();
            add_memory(MemoryType{limits(s, true)}, at);
        }
    }

    // A constant expression of the given type, up to and with its `end`.
    ConstExpr const_expr(Reader& s, ValType want) {
        // Runs the expression on a stack of types only: nothing is computed here, and the
        // instructions are returned for later evaluation. For i32.const 1, i32.const 2, i32.add,
        // end, the stack grows to two I32, falls to one, and `end` accepts it if `want` is I32.
        // Without the add, two entries remain and it fails.
        ConstExpr e;
        std::vector<ValType> stack;
        // Fails on an empty stack as well as on a wrong type; `at` is the offset of the
        // instruction that pops.
        auto pop = [&](ValType t, size_t at) {
            if (stack.empty() || stack.back() != t)
                fail_at(at,
                        "type mismatch in constant expression: expected " + std::string(name(t)));
            stack.pop_back();
        };
        for (;;) {
            size_t at = s.offset();
            uint8_t opcode = s.u8();
            ConstInstr c{};
            switch (opcode) {
                case 0x0b:
                    // The `end` is consumed but not stored, so the length of the returned list is
                    // its only end mark. An empty expression fails here too.
                    if (stack.size() != 1 || stack[0] != want)
                        fail_at(at, "type mismatch: constant expression must give one " +
                                        std::string(name(want)));
                    return e;
                case 0x41:
                    c.kind = ConstInstr::I32Const;
                    // The cast to unsigned comes before the widening, so the upper half stays
                    // zero: -1 is stored as 0xffffffff, not sign-extended.
                    c.bits = uint32_t(s.s32());
                    stack.push_back(ValType::I32);
                    break;
                case 0x42:
                    c.kind = ConstInstr::I64Const;
                    c.bits = uint64_t(s.s64());
                    stack.push_back(ValType::I64);
                    break;
                case 0x43: {
                    uint32_t b;
                    s.bytes(&b, 4);
                    // Floats are kept as raw bits, not as float values, so that NaN payloads
                    // survive unchanged.
                    c.kind = ConstInstr::F32Const, c.bits = b;
                    stack.push_back(ValType::F32);
                    break;
                }
                case 0x44: {
                    uint64_t b;
                    s.bytes(&b, 8);
                    c.kind = ConstInstr::F64Const, c.bits = b;
                    stack.push_back(ValType::F64);
                    break;
                }
                case 0xd0:
                    c.kind = ConstInstr::RefNull;
                    // The null takes the type written in the instruction, which must equal `want`
                    // exactly at the `end`.
                    c.type = read_ref_type(s);
                    stack.push_back(c.type);
                    break;
                case 0xd2: {
                    c.kind = ConstInstr::RefFunc;
                    size_t idx_at = s.offset();
                    c.index = s.u32();
                    if (c.index >= m_.func_types.size())
                        fail_at(idx_at, "unknown function " + std::to_string(c.index));
                    // Naming a function in a constant lets function bodies take a reference to it
                    // as well; compile_function gets these marks through ctx_.
                    ctx_.declared[c.index] = true;
                    stack.push_back(ValType::FuncRef);
                    break;
                }
                case 0x23: {
                    c.kind = ConstInstr::GlobalGet;
                    size_t idx_at = s.offset();
                    c.index = s.u32();
                    // Only imported globals have a value when a constant is computed.
                    if (c.index >= m_.imported_globals)
                        fail_at(idx_at, "unknown global " + std::to_string(c.index));
                    // Imported globals are at the front of global_types, so an index below
                    // imported_globals can be used there directly.
                    if (m_.global_types[c.index].is_mutable)
                        fail_at(idx_at, "constant expression required: global " +
                                            std::to_string(c.index) + " is mutable");
                    stack.push_back(m_.global_types[c.index].type);
                    break;
                }
                case 0x6a:
                case 0x6b:
                case 0x6c:
                case 0x7c:
                case 0x7d:
                case 0x7e: {
                    // The i32 opcodes end at 0x6c and the i64 ones start at 0x7c. The offset from
                    // each group's first opcode picks the kind: 0x7d gives k64[1], I64Sub.
                    bool is64 = opcode >= 0x7c;
                    ValType t = is64 ? ValType::I64 : ValType::I32;
                    pop(t, at);
                    pop(t, at);
                    stack.push_back(t);
                    static constexpr ConstInstr::Kind k32[] = {
                        ConstInstr::I32Add, ConstInstr::I32Sub, ConstInstr::I32Mul};
                    static constexpr ConstInstr::Kind k64[] = {
                        ConstInstr::I64Add, ConstInstr::I64Sub, ConstInstr::I64Mul};
                    c.kind = is64 ? k64[opcode - 0x7c] : k32[opcode - 0x6a];
                    break;
                }
                case 0xfd: {
                    uint32_t sub = s.u32();
                    // 0xfd is a prefix followed by a second opcode; of that group only v128.const
                    // is allowed in a constant.
                    if (sub != 0x0c) fail_at(at, "constant expression required");
                    std::array<uint8_t, 16> v;
                    s.bytes(v.data(), 16);
                    c.kind = ConstInstr::V128Const;
                    // Sixteen bytes do not go into the instruction, so they are put in the pool
                    // and index holds the slot. It is read before the push, when the size equals
                    // the new slot's number. What index means depends on kind: here a pool slot,
                    // otherwise a function or a global.
                    c.index = uint32_t(m_.v128_pool.size());
                    m_.v128_pool.push_back(v);
                    stack.push_back(ValType::V128);
                    break;
                }
                default:
                    fail_at(at, "constant expression required (opcode 0x" + hex(opcode) + ")");
            }
            e.push_back(c);
        }
    }

    void globals(Reader& s) {
        uint32_t n = s.count(3);
        // The initializers may mark functions in ctx_.declared, which must have its full size
        // before that.
        ensure_declared();
        for (uint32_t i = 0; i < n; ++i) {
            GlobalDef g;
            g.type = global_type(s);
            g.init = const_expr(s, g.type.type);
            // The type joins the index space shared with imports, while m_.globals holds only the
            // module's own. Entry i of m_.globals thus has global index imported_globals + i.
            m_.global_types.push_back(g.type);
            m_.globals.push_back(std::move(g));
        }
    }

    // An export may name an imported item as well as an own one, so indices are checked against
    // the whole index space of their kind.
    void exports(Reader& s) {
        size_t at = s.offset();
        uint32_t n = s.count(3);
        if (n > kMaxExports) fail_at(at, "too many exports: " + std::to_string(n));
        ensure_declared();
        m_.exports.reserve(n);
        std::vector<std::string_view> names;
        for (uint32_t i = 0; i < n; ++i) {
            Export e;
            e.name = s.name();
            size_t kind_at = s.offset();
            uint8_t kind = s.u8();
            size_t idx_at = s.offset();
            e.index = s.u32();
            size_t limit = 0;
            switch (kind) {
                case 0:
                    limit = m_.func_types.size();
                    break;
                case 1:
                    limit = m_.tables.size();
                    break;
                case 2:
                    limit = m_.memories.size();
                    break;
                case 3:
                    limit = m_.global_types.size();
                    break;
                case 4:
                    fail_at(kind_at, "exception handling is not supported (tag export)");
                default:
                    fail_at(kind_at, "malformed export kind " + std::to_string(kind));
            }
            // Relies on ExternKind having the same numbers as the encoding; the switch has left
            // only 0 to 3.
            e.kind = ExternKind(kind);
            if (e.index >= limit)
                fail_at(idx_at, "unknown " + std::string(wasm::name(e.kind)) + " " +
                                    std::to_string(e.index));
            // Exporting a function also counts as declaring it for ref.func.
            if (kind == 0) ctx_.declared[e.index] = true;
            m_.exports.push_back(std::move(e));
        }
        // Finds duplicates by sorting pointers: equal names become neighbours, as b, a, b turns
        // into a, b, b. This avoids comparing each pair among up to 100,000 names and leaves
        // m_.exports in file order for now. The pointers hold because m_.exports no longer grows
        // here. The kind is ignored, so a function and a memory cannot share a name.
        std::vector<const Export*> sorted;
        sorted.reserve(n);
        for (auto& e : m_.exports) sorted.push_back(&e);
        std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->name < b->name; });
        for (size_t i = 1; i < sorted.size(); ++i)
            if (sorted[i]->name == sorted[i - 1]->name)
                fail_at(at, "duplicate export name \"" + sorted[i]->name + "\"");
    }

    void start(Reader& s) {
        size_t at = s.offset();
        uint32_t f = s.u32();
        if (f >= m_.func_types.size()) fail_at(at, "unknown function " + std::to_string(f));
        // Neither lookup needs another check: f was just tested, and each entry of func_types went
        // through type_index().
        const FuncType& t = m_.types[m_.func_types[f]];
        if (!t.params.empty() || !t.results.empty())
            fail_at(at, "invalid start function: it must take and give nothing");
        m_.has_start = true;
        m_.start = f;
    }

    uint32_t table_index(Reader& s) {
        size_t at = s.offset();
        uint32_t t = s.u32();
        if (t >= m_.tables.size()) fail_at(at, "unknown table " + std::to_string(t));
        return t;
    }

    // Reads the eight segment forms, chosen by three flag bits, and brings them into one shape: a
    // mode, a type and a list of constant expressions.
    void elements(Reader& s) {
        uint32_t n = s.count();
        ensure_declared();
        m_.elems.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            size_t at = s.offset();
            uint32_t flags = s.u32();
            if (flags > 7) fail_at(at, "malformed elements segment kind " + std::to_string(flags));
            ElemSegment e;
            bool passive_or_declarative = flags & 1;
            // Bit 1 has two meanings. With bit 0 clear it says that a table index follows; with
            // bit 0 set it makes the segment declarative. So flags 1 is passive, 2 active with a
            // table index, 3 declarative, and 6 active with a table index and expressions as
            // items.
            bool explicit_table = flags & 2;
            bool expressions = flags & 4;
            e.mode = !passive_or_declarative ? ElemSegment::Active
                     : explicit_table        ? ElemSegment::Declarative
                                             : ElemSegment::Passive;
            if (e.mode == ElemSegment::Active) {
                size_t table_at = s.offset();
                e.table = explicit_table ? table_index(s) : 0;
                // Flags 0 and 4 mean table 0 without writing it, so its existence has to be tested
                // separately, before its type is looked up below.
                if (!explicit_table && m_.tables.empty()) fail_at(table_at, "unknown table 0");
                e.offset = const_expr(s, ValType::I32);
            }
            // Flags 0 and 4 have neither a type nor a kind byte; e.type then keeps its default and
            // is still compared with the table's type.
            if (passive_or_declarative || explicit_table) {
                if (expressions) {
                    e.type = read_ref_type(s);
                } else {
                    size_t kind_at = s.offset();
                    // Lists of plain function indices carry a kind byte, for which only 0 is
                    // accepted.
                    if (s.u8() != 0x00) fail_at(kind_at, "malformed element kind");
                }
            }
            if (e.mode == ElemSegment::Active && m_.tables[e.table].elem != e.type)
                fail_at(at, "type mismatch: element segment of " + std::string(name(e.type)) +
                                " for a table of " + std::string(name(m_.tables[e.table].elem)));
            uint32_t k = s.count();
            e.items.reserve(k);
            for (uint32_t j = 0; j < k; ++j) {
                if (expressions) {
                    e.items.push_back(const_expr(s, e.type));
                } else {
                    size_t idx_at = s.offset();
                    uint32_t f = s.u32();
                    if (f >= m_.func_types.size())
                        fail_at(idx_at, "unknown function " + std::to_string(f));
                    // Applies in every mode. For a declarative segment, these marks are what it
                    // contributes to validation.
                    ctx_.declared[f] = true;
                    ConstInstr c{};
                    c.kind = ConstInstr::RefFunc;
                    c.index = f;
                    // A plain index becomes an expression of one RefFunc instruction, so users of
                    // items need to handle only one form.
                    e.items.push_back({c});
                }
            }
            // Declarative segments are stored too, so that positions in m_.elems remain the
            // segment indices of the module.
            m_.elems.push_back(std::move(e));
        }
    }

    // Only notes the number. data() compares it with the real count, and run() handles a missing
    // data section.
    void data_count(Reader& s) {
        ctx_.has_data_count = true;
        ctx_.data_count = s.u32();
    }

    void code(Reader& s) {
        size_t at = s.offset();
        uint32_t n = s.count(2);
        // Without a function section declared_funcs_ is 0, so only an empty code section passes.
        if (n != declared_funcs_)
            fail_at(at, "function and code section have inconsistent lengths");
        seen_code_ = true;
        ensure_declared();
        // Sized once before the loop, so the reference f stays valid while its body is compiled.
        m_.functions.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            size_t size_at = s.offset();
            uint32_t size = s.u32();
            if (size > kMaxBodySize)
                fail_at(size_at, "function body too large: " + std::to_string(size) + " bytes");
            Function& f = m_.functions[i];
            // Bodies belong to the module's own functions, which follow the imported ones: with 2
            // imports, body 0 is function 2. This is set before the call because compile_function
            // is given nothing else that tells which signature the body has.
            f.type_index = m_.func_types[m_.imported_funcs + i];
            compile_function(ctx_, s.sub(size), f);
        }
    }

    void data(Reader& s) {
        size_t at = s.offset();
        uint32_t n = s.count();
        // Without a data count section any number of segments is accepted.
        if (ctx_.has_data_count && n != ctx_.data_count)
            fail_at(at, "data count and data section have inconsistent lengths");
        seen_data_ = true;
        m_.datas.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            size_t flags_at = s.offset();
            uint32_t flags = s.u32();
            DataSegment d;
            if (flags > 2)
                fail_at(flags_at, "malformed data segment kind " + std::to_string(flags));
            // Flags 0 is active in memory 0, 1 is passive, and 2 is active with a written memory
            // index.
            d.active = flags != 1;
            if (d.active) {
                uint32_t mem = 0;
                if (flags == 2) {
                    size_t mem_at = s.offset();
                    mem = s.u32();
                    // As there is at most one memory, only index 0 can pass; the index is
                    // therefore checked but not stored.
                    if (mem >= m_.memories.size())
                        fail_at(mem_at, "unknown memory " + std::to_string(mem));
                } else if (m_.memories.empty()) {
                    fail_at(flags_at, "unknown memory 0");
                }
                d.offset = const_expr(s, ValType::I32);
            }
            uint32_t size = s.u32();
            if (size > s.left())
                s.fail("unexpected end of section or function: data of " + std::to_string(size) +
                       " bytes");
            // The contents are not copied: the segment keeps just position and length, and the
            // bytes stay in the module's own copy of the input.
            d.begin = uint32_t(s.offset());
            d.size = size;
            s.skip(size);
            m_.datas.push_back(std::move(d));
        }
    }

    // Matches the marks to the number of functions, which is final once the function section is
    // read. Growing keeps the marks already set and adds new ones as false, so repeated calls are
    // harmless.
    void ensure_declared() {
        if (ctx_.declared.size() != m_.func_types.size())
            ctx_.declared.resize(m_.func_types.size());
    }

    // Gives two digits, high half first: 0x6e becomes "6e".
    static std::string hex(uint8_t b) {
        const char* d = "0123456789abcdef";
        return {d[b >> 4], d[b & 15]};
    }

    ModuleData& m_;
    Context ctx_;
    Reader r_;
    // Entries of the function section, without imports; stays 0 if there is no such section.
    uint32_t declared_funcs_ = 0;
    // These two let run() tell an absent section, whose count it must check itself, from one that
    // has already been compared.
    bool seen_code_ = false;
    bool seen_data_ = false;
};

}  // namespace

// Turns the decoder's exceptions into an error text with the offset. On failure the partly filled
// ModuleData is dropped with its pointer, so a Module is made only from a complete decode.
std::expected<Module, std::string> Module::compile(std::span<const uint8_t> bytes) {
    auto data = std::make_shared<ModuleData>();
    // The module keeps its own copy, so the caller's bytes may go away afterwards. The decoder
    // reads this copy, which must stay in place and unchanged while it runs.
    data->bytes.assign(bytes.begin(), bytes.end());
    try {
        const uint8_t* begin = data->bytes.data();
        Decoder(*data, begin, begin + data->bytes.size()).run();
    } catch (Failure& f) {
        return std::unexpected(f.text + " (at offset " + std::to_string(f.offset) + ")");
    } catch (std::bad_alloc&) {
        return std::unexpected(std::string("module too large: out of memory"));
    }
    return Module(std::move(data));
}

}  // namespace wasm
