// Stores, linking and instantiation.
#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "runtime_data.hpp"

namespace wasm {

// The float's bit pattern is kept, not its numeric value, so NaN payloads and the sign of zero
// survive. The upper half of the 64-bit field is zero, and as_f32 reads back the low 32 bits only.
Value Value::f32(float v) {
    return {ValType::F32, std::bit_cast<uint32_t>(v), 0};
}
Value Value::f64(double v) {
    return {ValType::F64, std::bit_cast<uint64_t>(v), 0};
}
float Value::as_f32() const {
    return std::bit_cast<float>(uint32_t(bits));
}
double Value::as_f64() const {
    return std::bit_cast<double>(bits);
}

// Renders a signature for error messages, for example "func [i32 i64] -> [f32]"; an empty list
// prints as "[]".
std::string describe(const FuncType& type) {
    auto list = [](const std::vector<ValType>& v) {
        std::string s = "[";
        for (size_t i = 0; i < v.size(); ++i) s += (i ? " " : "") + std::string(name(v[i]));
        return s + "]";
    };
    return "func " + list(type.params) + " -> " + list(type.results);
}

// Memories, tables, globals.

MemoryInst::~MemoryInst() {
    if (data) munmap(data, reserved);
}

// Returns the old size in pages, or -1 with the size unchanged. The first call reserves address
// space for the whole maximum without access rights, and growth then only opens more of it. The
// base address therefore never moves, though a span taken earlier keeps its old length.
int64_t MemoryInst::grow(uint64_t pages) {
    uint64_t old_pages = size / Memory::kPageSize;
    uint64_t new_size = size + pages * Memory::kPageSize;
    // max_bytes need not be a multiple of the page size. With 64 KiB pages and a limit of 100000
    // bytes, one page fits, but a second would need 131072 and is refused.
    if (pages > kMaxPages || new_size > max_bytes) return -1;
    if (!data) {
        // Rounded up to whole pages, and at least one, because mmap rejects a length of zero. A
        // maximum of zero pages still gets a mapping this way.
        uint64_t want =
            std::max<uint64_t>((max_bytes + Memory::kPageSize - 1) / Memory::kPageSize, 1) *
            Memory::kPageSize;
        void* p =
            mmap(nullptr, want, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) return -1;
        data = static_cast<uint8_t*>(p);
        reserved = want;
    }
    // Tested after the reservation so that growing an empty memory by zero still sets data. Such a
    // call changes no protection and simply reports the current size.
    if (pages == 0) return int64_t(old_pages);
    if (mprotect(data + size, new_size - size, PROT_READ | PROT_WRITE) != 0) return -1;
    size = new_size;
    return int64_t(old_pages);
}

// Returns the old entry count, or -1 when the table's own maximum or the global entry limit would
// be exceeded. New entries all receive init, and resize may move the elements, so pointers into
// elems must not be kept across a call.
int64_t TableInst::grow(uint64_t n, uint64_t init) {
    uint64_t old = elems.size();
    uint64_t max = limits.has_max ? limits.max : Table::kMaxEntries;
    if (max > Table::kMaxEntries) max = Table::kMaxEntries;
    if (old + n > max) return -1;
    elems.resize(old + n, init);
    return int64_t(old);
}

uint32_t Memory::size() const {
    return uint32_t(m_->size / kPageSize);
}
std::optional<uint32_t> Memory::grow(uint32_t pages) const {
    int64_t r = m_->grow(pages);
    if (r < 0) return std::nullopt;
    return uint32_t(r);
}
std::span<uint8_t> Memory::data() const {
    return {m_->data, m_->size};
}
// Copies everything or nothing. The offset is tested first because the subtraction would wrap
// otherwise. With 65536 bytes and offset 65530, six bytes are left, so a read of ten returns
// false. An empty range exactly at the end succeeds.
bool Memory::read(uint64_t offset, std::span<uint8_t> out) const {
    if (offset > m_->size || out.size() > m_->size - offset) return false;
    if (!out.empty()) std::memcpy(out.data(), m_->data + offset, out.size());
    return true;
}
bool Memory::write(uint64_t offset, std::span<const uint8_t> in) const {
    if (offset > m_->size || in.size() > m_->size - offset) return false;
    if (!in.empty()) std::memcpy(m_->data + offset, in.data(), in.size());
    return true;
}
// The minimum is replaced by the current size, so import matching in instantiate judges a memory
// by what it has now and not by what it was declared with. Table::type does the same.
MemoryType Memory::type() const {
    MemoryType t{m_->limits};
    t.limits.min = size();
    return t;
}

uint32_t Table::size() const {
    return uint32_t(t_->elems.size());
}
std::optional<Value> Table::get(uint32_t index) const {
    if (index >= t_->elems.size()) return std::nullopt;
    return Value{t_->type, t_->elems[index], 0};
}
// Refuses a value whose type differs from the element type, since only the raw bits are stored and
// get labels them with the table's type.
bool Table::set(uint32_t index, Value v) const {
    if (index >= t_->elems.size() || v.type != t_->type) return false;
    t_->elems[index] = v.bits;
    return true;
}
std::optional<uint32_t> Table::grow(uint32_t n, Value init) const {
    int64_t r = t_->grow(n, init.bits);
    if (r < 0) return std::nullopt;
    return uint32_t(r);
}
TableType Table::type() const {
    TableType t{t_->type, t_->limits};
    t.limits.min = size();
    return t;
}

Value Global::get() const {
    return from_slots(g_->type.type, g_->v);
}
// An immutable global or a value of another type leaves the global untouched and returns false.
bool Global::set(Value v) const {
    if (!g_->type.is_mutable || v.type != g_->type.type) return false;
    to_slots(v, g_->v);
    return true;
}
GlobalType Global::type() const {
    return g_->type;
}

// The store.

StoreData::StoreData() {
    void* p = mmap(nullptr, kStackSlots * sizeof(uint64_t), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    stack = static_cast<uint64_t*>(p);
    stack_top = stack;
}
StoreData::~StoreData() {
    munmap(stack, kStackSlots * sizeof(uint64_t));
}

// Gives equal signatures from different modules the same number within this store. The map's size
// is read before insertion, so new keys get 0, 1, 2 and so on, while a known key keeps its earlier
// number.
uint32_t StoreData::type_id(const FuncType& t) {
    std::string key;
    for (ValType v : t.params) key.push_back(char(v));
    key.push_back('|');
    for (ValType v : t.results) key.push_back(char(v));
    auto [it, added] = type_ids.try_emplace(key, uint32_t(type_ids.size()));
    return it->second;
}

// Each call adds a separate FuncInst, even for the same HostFunc. The type is read before h is
// moved into the instance, because h is empty afterwards.
FuncInst* StoreData::host_func(std::shared_ptr<const HostFunc> h) {
    FuncInst& f = funcs.emplace_back();
    f.type = h->type;
    f.type_id = type_id(h->type);
    f.host = std::move(h);
    return &f;
}

// owner points back at this Store, so the link holds only while the object stays at this address.
Store::Store(void* data, Config config) : d_(std::make_unique<StoreData>()) {
    d_->owner = this;
    d_->user = data;
    d_->config = config;
    d_->frames.reserve(1024);
}
Store::~Store() = default;
void* Store::data() const {
    return d_->user;
}
const Config& Store::config() const {
    return d_->config;
}

// The store owns the instance and the returned handle merely points at it, so the handle must not
// outlive the store. A failed mapping and a minimum above the maximum both end in bad_alloc. The
// memory cap from the config is not applied on this path; instantiate applies it to a module's own
// memory.
Memory Store::make_memory(MemoryType type) {
    MemoryInst& m = d_->memories.emplace_back();
    m.limits = type.limits;
    m.max_bytes = uint64_t(type.limits.has_max ? type.limits.max : kMaxPages) * Memory::kPageSize;
    if (m.grow(type.limits.min) < 0) throw std::bad_alloc();
    return Memory(&m);
}
Table Store::make_table(TableType type, Value init) {
    TableInst& t = d_->tables.emplace_back();
    t.type = type.elem;
    t.limits = type.limits;
    t.elems.assign(type.limits.min, init.bits);
    return Table(&t);
}
Global Store::make_global(GlobalType type, Value init) {
    GlobalInst& g = d_->globals.emplace_back();
    g.type = type;
    to_slots(init, g.v);
    return Global(&g);
}
Func Store::make_func(std::shared_ptr<const HostFunc> host) {
    return Func(d_->host_func(std::move(host)));
}

void* Caller::data() const {
    return store_.data();
}
// Without a calling instance there are no exports to search, so this and the two lookups below
// return nullopt.
std::optional<Extern> Caller::get_export(std::string_view name) const {
    if (!instance_) return std::nullopt;
    return Instance(instance_).get_export(name);
}
std::optional<Memory> Caller::memory(std::string_view name) const {
    if (!instance_) return std::nullopt;
    return Instance(instance_).memory(name);
}
std::optional<Func> Caller::func(std::string_view name) const {
    if (!instance_) return std::nullopt;
    return Instance(instance_).func(name);
}

// Functions.

const FuncType& Func::type() const {
    return f_->type;
}

// Checks the arguments, lays them out from stack_top, runs the function and reads the results from
// the same base. Argument mistakes come back as a Trap before anything is written to the stack.
// This function reads stack_top but does not move it.
std::expected<std::vector<Value>, Trap> Func::call(Store& store,
                                                   std::span<const Value> args) const {
    const FuncType& t = f_->type;
    if (args.size() != t.params.size()) return std::unexpected(Trap{"wrong number of arguments"});
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i].type != t.params[i]) return std::unexpected(Trap{"argument of the wrong type"});
    StoreData& s = store.impl();
    uint64_t* base = s.stack_top;
    size_t need = 0;
    for (ValType v : t.params) need += slot_count(v);
    size_t results = 0;
    for (ValType v : t.results) results += slot_count(v);
    // Arguments and results share the same slots, so the larger of the two sizes has to fit, not
    // their sum. Needing 3 slots in and 5 out requires 5 free ones.
    if (size_t(base - s.stack) + std::max(need, results) > kStackSlots)
        return std::unexpected(Trap{"call stack exhausted"});
    uint64_t* p = base;
    for (const Value& a : args) {
        to_slots(a, p);
        p += slot_count(a.type);
    }
    if (auto trap = invoke(s, f_, base)) return std::unexpected(std::move(*trap));
    std::vector<Value> out;
    out.reserve(t.results.size());
    // Results start where the arguments started and have overwritten them, so the cursor goes back
    // to base before decoding.
    p = base;
    for (ValType v : t.results) {
        out.push_back(from_slots(v, p));
        p += slot_count(v);
    }
    return out;
}

// Instances.

const Module& Instance::module() const {
    return d_->module;
}

// An unknown name gives nullopt. The export's index selects the function, table or global, but is
// not used for a memory because an instance holds a single memory pointer.
std::optional<Extern> Instance::get_export(std::string_view name) const {
    const Export* e = d_->module.find_export(name);
    if (!e) return std::nullopt;
    switch (e->kind) {
        case ExternKind::Func:
            return Extern(Func(d_->funcs[e->index]));
        case ExternKind::Table:
            return Extern(Table(d_->tables[e->index]));
        case ExternKind::Memory:
            return Extern(Memory(d_->memory));
        case ExternKind::Global:
            return Extern(Global(d_->globals[e->index]));
    }
    return std::nullopt;
}

template <class T>
static std::optional<T> export_as(const Instance& i, std::string_view name) {
    auto e = i.get_export(name);
    if (!e) return std::nullopt;
    if (auto* v = std::get_if<T>(&*e)) return *v;
    return std::nullopt;
}
std::optional<Func> Instance::func(std::string_view name) const {
    return export_as<Func>(*this, name);
}
std::optional<Memory> Instance::memory(std::string_view name) const {
    return export_as<Memory>(*this, name);
}
std::optional<Global> Instance::global(std::string_view name) const {
    return export_as<Global>(*this, name);
}
std::optional<Table> Instance::table(std::string_view name) const {
    return export_as<Table>(*this, name);
}
std::vector<Global> Instance::globals() const {
    std::vector<Global> out;
    out.reserve(d_->globals.size());
    for (GlobalInst* g : d_->globals) out.emplace_back(g);
    return out;
}

// A pair of names is kept once; defining it again replaces the earlier value in place. The scan is
// linear in the number of entries.
void Linker::define(std::string module, std::string name, Extern value) {
    for (Entry& e : entries_) {
        if (e.module == module && e.name == name) {
            e.value = std::move(value);
            return;
        }
    }
    entries_.push_back({std::move(module), std::move(name), std::move(value)});
}

// Registers every export under the given module name. Dereferencing get_export is valid because
// the names come from the same module that it searches.
void Linker::define_instance(const std::string& module, const Instance& instance) {
    for (const Export& e : instance.module().exports())
        define(module, e.name, *instance.get_export(e.name));
}

// The pointer refers to the entry itself, so redefining the same pair changes what it shows. It is
// null when nothing matches.
const Extern* Linker::find(std::string_view module, std::string_view name) const {
    for (const Entry& e : entries_)
        if (e.module == module && e.name == name) return &e.value;
    return nullptr;
}

namespace {

std::string limits_text(const Limits& l) {
    return std::to_string(l.min) + (l.has_max ? ".." + std::to_string(l.max) : "..");
}

// What is given must be at least as large and at most as growable as what is wanted. For a wanted
// 1..10, a given 2..5 fits, while 2 without a maximum does not, since it could grow past 10.
bool limits_fit(const Limits& given, const Limits& wanted) {
    if (given.min < wanted.min) return false;
    if (wanted.has_max && (!given.has_max || given.max > wanted.max)) return false;
    return true;
}

std::string global_text(const GlobalType& g) {
    return std::string(g.is_mutable ? "mut " : "") + std::string(name(g.type));
}

struct ConstValue {
    uint64_t v[2];
};

// Runs a constant expression on a small operand stack and returns the top, or zeros for an empty
// expression. It does not validate: indices must be in range, operators need two operands, and
// referenced functions and globals must already be in inst.
ConstValue eval(const ModuleData& m, const InstanceData& inst, const ConstExpr& e) {
    ConstValue stack[64];
    size_t n = 0;
    for (const ConstInstr& c : e) {
        switch (c.kind) {
            case ConstInstr::I32Const:
            case ConstInstr::F32Const:
                // 32-bit values are held zero-extended, a form the I32 operators restore by
                // truncating their result.
                stack[n++] = {{uint32_t(c.bits), 0}};
                break;
            case ConstInstr::I64Const:
            case ConstInstr::F64Const:
                stack[n++] = {{c.bits, 0}};
                break;
            case ConstInstr::V128Const: {
                ConstValue v;
                std::memcpy(v.v, m.v128_pool[c.index].data(), 16);
                stack[n++] = v;
                break;
            }
            case ConstInstr::RefNull:
                stack[n++] = {{0, 0}};
                break;
            case ConstInstr::RefFunc:
                // A function reference is the address of its FuncInst stored as an integer, and a
                // null reference is 0. Tables hold the same form.
                stack[n++] = {{uint64_t(reinterpret_cast<uintptr_t>(inst.funcs[c.index])), 0}};
                break;
            case ConstInstr::GlobalGet: {
                const GlobalInst* g = inst.globals[c.index];
                stack[n++] = {{g->v[0], g->v[1]}};
                break;
            }
            default: {
                // The right operand is on top. For 5, 3, I32Sub, b is 3 and a is 5, and the result
                // 2 replaces a. I32Sub on 0 and 1 gives 4294967295, not a 64-bit -1.
                uint64_t b = stack[--n].v[0], a = stack[n - 1].v[0], r = 0;
                switch (c.kind) {
                    case ConstInstr::I32Add:
                        r = uint32_t(a + b);
                        break;
                    case ConstInstr::I32Sub:
                        r = uint32_t(a - b);
                        break;
                    case ConstInstr::I32Mul:
                        r = uint32_t(uint32_t(a) * uint32_t(b));
                        break;
                    case ConstInstr::I64Add:
                        r = a + b;
                        break;
                    case ConstInstr::I64Sub:
                        r = a - b;
                        break;
                    case ConstInstr::I64Mul:
                        r = a * b;
                        break;
                    default:
                        break;
                }
                stack[n - 1] = {{r, 0}};
            }
        }
        if (n == std::size(stack)) break;  // deeper than any sensible constant
    }
    return n ? stack[n - 1] : ConstValue{{0, 0}};
}

}  // namespace

// Builds an instance in dependency order: type ids, imports, own definitions, segments, then the
// start function. Failures return a message, but objects already added to the store remain there.
// That matters because an imported table may by then hold pointers to this instance's functions.
std::expected<Instance, std::string> instantiate(Store& store, const Linker& linker,
                                                 const Module& module) {
    StoreData& s = store.impl();
    const ModuleData& m = module.data();
    // Pointers to this element and to others in the store's containers are kept below, so those
    // containers must not relocate elements when they grow.
    InstanceData& inst = s.instances.emplace_back(module);
    for (const FuncType& t : m.types) inst.type_ids.push_back(s.type_id(t));

    // Imports.
    for (const Import& imp : m.imports) {
        // Import kinds are appended to their own lists in declaration order. Imports therefore
        // take the lowest indices, and the module's own definitions follow them.
        std::string who = "\"" + imp.module + "\" \"" + imp.name + "\"";
        const Extern* given = linker.find(imp.module, imp.name);
        if (!given) return std::unexpected("unknown import " + who);
        auto incompatible = [&](const std::string& wants, const std::string& gives) {
            return std::unexpected("incompatible import type " + who + " (wants " + wants +
                                   ", given " + gives + ")");
        };
        auto kind_of = [](const Extern& e) {
            if (std::holds_alternative<Table>(e)) return std::string("table");
            if (std::holds_alternative<Memory>(e)) return std::string("memory");
            if (std::holds_alternative<Global>(e)) return std::string("global");
            return std::string("func");
        };
        switch (imp.kind) {
            case ExternKind::Func: {
                FuncInst* f = nullptr;
                // A linker entry for a function is either a host function, which gets a new
                // FuncInst in this store, or an existing Func, whose instance is shared. Any other
                // kind leaves f null and is reported as incompatible.
                if (auto* h = std::get_if<std::shared_ptr<const HostFunc>>(given))
                    f = s.host_func(*h);
                else if (auto* g = std::get_if<Func>(given))
                    f = g->get();
                const FuncType& want = m.types[imp.type_index];
                if (!f) return incompatible(describe(want), kind_of(*given));
                if (f->type != want) return incompatible(describe(want), describe(f->type));
                inst.funcs.push_back(f);
                break;
            }
            case ExternKind::Table: {
                auto* t = std::get_if<Table>(given);
                std::string want = "table " + limits_text(imp.table.limits) + " " +
                                   std::string(name(imp.table.elem));
                if (!t) return incompatible(want, kind_of(*given));
                TableType tt = t->type();
                // Element types must be equal, while the limits may be tighter than requested. The
                // instance then shares the exporter's table, so changes are visible on both sides.
                if (tt.elem != imp.table.elem || !limits_fit(tt.limits, imp.table.limits))
                    return incompatible(
                        want, "table " + limits_text(tt.limits) + " " + std::string(name(tt.elem)));
                inst.tables.push_back(t->get());
                break;
            }
            case ExternKind::Memory: {
                auto* mem = std::get_if<Memory>(given);
                std::string want = "memory " + limits_text(imp.memory.limits);
                if (!mem) return incompatible(want, kind_of(*given));
                MemoryType mt = mem->type();
                if (!limits_fit(mt.limits, imp.memory.limits))
                    return incompatible(want, "memory " + limits_text(mt.limits));
                inst.memory = mem->get();
                break;
            }
            case ExternKind::Global: {
                auto* g = std::get_if<Global>(given);
                std::string want = "global " + global_text(imp.global);
                if (!g) return incompatible(want, kind_of(*given));
                GlobalType gt = g->type();
                // Type and mutability must both match exactly; a mutable global is not accepted
                // where an immutable one is wanted.
                if (gt.type != imp.global.type || gt.is_mutable != imp.global.is_mutable)
                    return incompatible(want, "global " + global_text(gt));
                inst.globals.push_back(g->get_inst());
                break;
            }
        }
    }

    // The module's own functions, tables, memory and globals.
    for (size_t i = 0; i < m.functions.size(); ++i) {
        FuncInst& f = s.funcs.emplace_back();
        f.type = m.types[m.functions[i].type_index];
        f.type_id = inst.type_ids[m.functions[i].type_index];
        f.instance = &inst;
        f.code = &m.functions[i];
        inst.funcs.push_back(&f);
    }
    // m.tables lists imported tables first, so starting past them creates just the module's own.
    // The entries begin as 0, the null reference.
    for (size_t i = m.imported_tables; i < m.tables.size(); ++i) {
        const TableType& tt = m.tables[i];
        if (tt.limits.min > Table::kMaxEntries)
            return std::unexpected(std::string("table too large: ") +
                                   std::to_string(tt.limits.min) + " entries");
        TableInst& t = s.tables.emplace_back();
        t.type = tt.elem;
        t.limits = tt.limits;
        t.elems.assign(tt.limits.min, 0);
        inst.tables.push_back(&t);
    }
    if (m.memories.size() > m.imported_memories) {
        const MemoryType& mt = m.memories.back();
        MemoryInst& mem = s.memories.emplace_back();
        mem.limits = mt.limits;
        mem.max_bytes = uint64_t(mt.limits.has_max ? mt.limits.max : kMaxPages) * Memory::kPageSize;
        // A cap of zero means no cap. It only lowers max_bytes, so a larger declared maximum is
        // accepted and later growth fails at the cap, but a minimum above it is refused here.
        if (s.config.memory_cap && s.config.memory_cap < mem.max_bytes)
            mem.max_bytes = s.config.memory_cap;
        if (uint64_t(mt.limits.min) * Memory::kPageSize > mem.max_bytes)
            return std::unexpected("memory of " + std::to_string(mt.limits.min) +
                                   " pages exceeds the memory cap");
        if (mem.grow(mt.limits.min) < 0)
            return std::unexpected(std::string("out of memory for the memory's minimum"));
        inst.memory = &mem;
    }
    // Each global is appended before the next initialiser runs, so an initialiser can read
    // imported globals and those defined earlier, but none that come later.
    for (const GlobalDef& g : m.globals) {
        GlobalInst& gi = s.globals.emplace_back();
        gi.type = g.type;
        ConstValue v = eval(m, inst, g.init);
        gi.v[0] = v.v[0];
        gi.v[1] = v.v[1];
        inst.globals.push_back(&gi);
    }

    // Segments, in order; a trap keeps what the earlier ones wrote.
    inst.elems.resize(m.elems.size());
    // All items are evaluated before any segment is copied, and each keeps only the first word
    // because references fit in 64 bits.
    for (size_t i = 0; i < m.elems.size(); ++i) {
        const ElemSegment& e = m.elems[i];
        std::vector<uint64_t>& items = inst.elems[i];
        items.reserve(e.items.size());
        for (const ConstExpr& item : e.items) items.push_back(eval(m, inst, item).v[0]);
    }
    inst.data_dropped.assign(m.datas.size(), false);
    for (size_t i = 0; i < m.elems.size(); ++i) {
        const ElemSegment& e = m.elems[i];
        if (e.mode == ElemSegment::Active) {
            uint64_t offset = uint32_t(eval(m, inst, e.offset).v[0]);
            TableInst* t = inst.tables[e.table];
            std::vector<uint64_t>& items = inst.elems[i];
            // The offset is a 32-bit value widened to 64 bits, so the sum does not wrap. An empty
            // segment placed exactly at the table's end passes.
            if (offset + items.size() > t->elems.size())
                return std::unexpected(std::string("out of bounds table access"));
            std::copy(items.begin(), items.end(), t->elems.begin() + long(offset));
        }
        // Only passive segments keep their items after this point. The others are emptied and so
        // have length zero from then on.
        if (e.mode != ElemSegment::Passive) inst.elems[i].clear();
    }
    for (size_t i = 0; i < m.datas.size(); ++i) {
        const DataSegment& d = m.datas[i];
        // Passive data stays undropped; active data is marked dropped after its copy.
        if (!d.active) continue;
        uint64_t offset = uint32_t(eval(m, inst, d.offset).v[0]);
        MemoryInst* mem = inst.memory;
        if (offset + d.size > mem->size)
            return std::unexpected(std::string("out of bounds memory access"));
        if (d.size) std::memcpy(mem->data + offset, m.bytes.data() + d.begin, d.size);
        inst.data_dropped[i] = true;
    }
    // The start function runs last, when memory, tables and globals have their initial contents. A
    // trap in it becomes the error text, while its side effects on shared objects remain.
    if (m.has_start) {
        auto r = Func(inst.funcs[m.start]).call(store, {});
        if (!r) return std::unexpected(r.error().text);
    }
    return Instance(&inst);
}

}  // namespace wasm
