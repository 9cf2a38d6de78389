#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "wasm/compiled.hpp"
#include "wasm/module.hpp"
#include "wasm_test_support.hpp"

using namespace wasm::testing;

namespace {
// The largest single allocation while `watching` is set.
std::atomic<bool> watching{false};
std::atomic<size_t> largest{0};
}  // namespace

// The replacement pair below is consistent; g++ cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
    if (watching.load(std::memory_order_relaxed) && size > largest.load(std::memory_order_relaxed))
        largest = size;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

std::string error_of(const Bytes& bytes) {
    auto m = wasm::Module::compile(bytes);
    return m ? std::string("valid") : m.error();
}

TEST(ModuleCompile, RefusesUnsupportedFeaturesByName) {
    struct Case {
        const char* fixture;
        const char* text;
    } cases[] = {
        {"relaxed_simd", "relaxed SIMD is not supported"},
        {"atomic", "threads are not supported"},
        {"shared_memory", "threads are not supported"},
        {"try_throw", "exception handling is not supported"},
        {"memory64", "memory64 is not supported"},
        {"two_memories", "multi-memory is not supported"},
    };
    for (const Case& c : cases) {
        Bytes bytes = fixture(c.fixture);
        ASSERT_FALSE(bytes.empty()) << c.fixture;
        EXPECT_NE(error_of(bytes).find(c.text), std::string::npos)
            << c.fixture << ": " << error_of(bytes);
    }
    // A binary of another version, such as a component's.
    EXPECT_EQ(error_of({0x00, 0x61, 0x73, 0x6d, 0x0d, 0x00, 0x01, 0x00}),
              "binary version 13 of layer 1 is not supported (only version 1 is) (at offset 4)");
}

TEST(ModuleCompile, ErrorTextsEndWithTheOffset) {
    // (func (result i32) i64.const 0): the function's end finds an i64.
    Bytes body = {0x00, 0x42, 0x00, 0x0b};
    EXPECT_EQ(error_of(one_function(body, {0x60, 0x00, 0x01, 0x7f})),
              "type mismatch: expected i32, found i64 (at offset 26)");
    EXPECT_EQ(error_of({}), "magic header not detected (at offset 0)");
    Bytes text = read_file(std::string(WASM_FIXTURE_SOURCES) + "/mixed.wat");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(error_of(text), "magic header not detected (at offset 0)");
}

TEST(ModuleCompile, EveryCutOfAModuleFails) {
    Bytes bytes = fixture("mixed");
    ASSERT_GE(bytes.size(), 1000u);
    ASSERT_EQ(error_of(bytes), "valid");
    // A cut between two sections before the function section leaves a whole,
    // smaller module (the bare header is the empty one); every other cut fails.
    std::vector<size_t> whole = {8};
    for (size_t at = 8; at < bytes.size() && bytes[at] < 3;) {
        size_t p = at + 1, size = 0;
        for (int shift = 0;; shift += 7) {
            size |= size_t(bytes[p] & 0x7f) << shift;
            if (!(bytes[p++] & 0x80)) break;
        }
        at = p + size;
        whole.push_back(at);
    }
    EXPECT_EQ(whole.size(), 3u);  // the header, the types, the imports
    for (size_t n = 0; n < bytes.size(); ++n) {
        Bytes cut(bytes.begin(), bytes.begin() + long(n));
        bool is_whole = std::find(whole.begin(), whole.end(), n) != whole.end();
        EXPECT_EQ(bool(wasm::Module::compile(cut)), is_whole)
            << "cut at " << n << " of " << bytes.size();
    }
}

TEST(ModuleCompile, LyingCountsReserveNothing) {
    // A type section claiming 0x0FFFFFFF entries in a few bytes; then a body
    // claiming 0xFFFFFFFF locals.
    Bytes types = header();
    section(types, 1, {0xff, 0xff, 0xff, 0x7f, 0x60, 0x00, 0x00});
    Bytes locals = one_function({0x01, 0xff, 0xff, 0xff, 0xff, 0x0f, 0x7f, 0x0b});
    largest = 0;
    watching = true;
    std::string types_error = error_of(types);
    std::string locals_error = error_of(locals);
    watching = false;
    EXPECT_EQ(types_error, "length out of bounds: 268435455 entries claimed (at offset 10)");
    EXPECT_EQ(locals_error, "too many locals (at most 50000) (at offset 22)");
    EXPECT_LT(largest.load(), 4096u);
}

TEST(ModuleCompile, NestingAndSizeLimits) {
    auto nested = [](size_t depth) {
        Bytes body = {0x00};
        for (size_t i = 0; i < depth; ++i) body.insert(body.end(), {0x02, 0x40});
        body.insert(body.end(), depth + 1, 0x0b);
        return one_function(body);
    };
    EXPECT_EQ(error_of(nested(100'000)), "valid");
    EXPECT_NE(error_of(nested(120'000)).find("too many nested blocks (at most 100000) (at offset "),
              std::string::npos);

    Bytes params = {0x60};
    leb(params, 1001);
    params.insert(params.end(), 1001, 0x7f);
    params.push_back(0x00);
    Bytes m = header();
    Bytes types = {0x01};
    types.insert(types.end(), params.begin(), params.end());
    section(m, 1, types);
    EXPECT_EQ(error_of(m), "too many parameters or results: 1001 (at offset 13)");
}

TEST(ModuleExports, ListInByteOrderOfNames) {
    auto m = wasm::Module::compile(fixture("exports"));
    ASSERT_TRUE(m) << m.error();
    std::vector<std::string> names;
    for (auto& e : m->exports()) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "alpha", "zeta"}));
    EXPECT_EQ(m->exports()[0].kind, wasm::ExternKind::Memory);
    EXPECT_EQ(m->exports()[1].kind, wasm::ExternKind::Global);
    ASSERT_NE(m->find_export("zeta"), nullptr);
    EXPECT_EQ(m->find_export("zeta")->kind, wasm::ExternKind::Func);
    EXPECT_EQ(m->find_export("Zeta"), nullptr);
}

TEST(ModuleImports, KeepTheirOrderAndTypes) {
    auto m = wasm::Module::compile(fixture("mixed"));
    ASSERT_TRUE(m) << m.error();
    ASSERT_EQ(m->imports().size(), 3u);
    EXPECT_EQ(m->imports()[0].name, "log");
    EXPECT_EQ(m->imports()[0].kind, wasm::ExternKind::Func);
    EXPECT_EQ(m->types()[m->imports()[0].type_index].params,
              std::vector<wasm::ValType>{wasm::ValType::I32});
    EXPECT_EQ(m->imports()[1].kind, wasm::ExternKind::Global);
    EXPECT_EQ(m->imports()[2].kind, wasm::ExternKind::Table);
    EXPECT_EQ(m->imports()[2].table.limits.min, 2u);
    const wasm::Export* pair = m->find_export("pair");
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(m->func_type(pair->index).results,
              (std::vector<wasm::ValType>{wasm::ValType::F64, wasm::ValType::F32}));
}

// The compact form addresses operands by frame slot: locals first, then the
// operand stack. A local's value is read where it is, and a result that a
// local takes is made in the local.
TEST(CompactForm, OperandsAreFrameSlots) {
    using namespace wasm;
    // (func (param i32 i32) (result i32) (i32.add (local.get 0) (local.get 1)))
    auto m = Module::compile(one_function({0x00, 0x20, 0x00, 0x20, 0x01, 0x6a, 0x0b},
                                          {0x60, 0x02, 0x7f, 0x7f, 0x01, 0x7f}));
    ASSERT_TRUE(m) << m.error();
    const Function& f = m->data().functions.at(0);
    EXPECT_EQ(f.local_slots, 2u);
    EXPECT_EQ(f.frame_slots, 4u);
    ASSERT_EQ(f.code.size(), 2u);
    auto same = [](const Instr& i, uint32_t op, uint32_t a, uint32_t b, uint32_t c) {
        return i.op == op && i.a == a && i.b == b && i.c == c;
    };
    EXPECT_TRUE(same(f.code[0], 0x6a, 2, 0, 1));
    EXPECT_TRUE(same(f.code[1], op::Return, 2, 1, 0));

    // (local.set 0 (i32.mul (local.get 0) (local.get 1))) (local.get 0): the
    // product goes to local 0, whose value is copied out for the return.
    auto set = Module::compile(
        one_function({0x00, 0x20, 0x00, 0x20, 0x01, 0x6c, 0x21, 0x00, 0x20, 0x00, 0x0b},
                     {0x60, 0x02, 0x7f, 0x7f, 0x01, 0x7f}));
    ASSERT_TRUE(set) << set.error();
    const Function& g = set->data().functions.at(0);
    ASSERT_EQ(g.code.size(), 3u);
    EXPECT_TRUE(same(g.code[0], 0x6c, 0, 0, 1));
    EXPECT_TRUE(same(g.code[1], op::Copy1, 2, 0, 0));
    EXPECT_TRUE(same(g.code[2], op::Return, 2, 1, 0));

    // (local.get 0) (local.set 0 (i32.const 5)): the value read first is
    // copied out before the constant goes into the local.
    auto keep = Module::compile(one_function({0x00, 0x20, 0x00, 0x41, 0x05, 0x21, 0x00, 0x0b},
                                             {0x60, 0x02, 0x7f, 0x7f, 0x01, 0x7f}));
    ASSERT_TRUE(keep) << keep.error();
    const Function& k = keep->data().functions.at(0);
    ASSERT_EQ(k.code.size(), 3u);
    EXPECT_TRUE(same(k.code[0], op::Copy1, 2, 0, 0));
    EXPECT_TRUE(same(k.code[1], 0x41, 0, 5, 0));
    EXPECT_TRUE(same(k.code[2], op::Return, 2, 1, 0));

    // (i32.sub (local.get 0) (i32.const 7)): the constant is an immediate.
    auto imm = Module::compile(one_function({0x00, 0x20, 0x00, 0x41, 0x07, 0x6b, 0x0b},
                                            {0x60, 0x02, 0x7f, 0x7f, 0x01, 0x7f}));
    ASSERT_TRUE(imm) << imm.error();
    const Function& i = imm->data().functions.at(0);
    ASSERT_EQ(i.code.size(), 2u);
    EXPECT_TRUE(same(i.code[0], op::kImm + 0x6b, 2, 0, 7));
}

TEST(CompactForm, BranchesCarryTheirValues) {
    using namespace wasm;
    // (func (result i32) (block (result i32) (i32.const 1) (i32.const 2) (br_if 0 (i32.const 3))
    // (drop))) The taken branch moves 2 from slot 1 down to the label's slot 0.
    Bytes body = {0x00, 0x02, 0x7f, 0x41, 0x01, 0x41, 0x02,
                  0x41, 0x03, 0x0d, 0x00, 0x1a, 0x0b, 0x0b};
    auto m = Module::compile(one_function(body, {0x60, 0x00, 0x01, 0x7f}));
    ASSERT_TRUE(m) << m.error();
    const Function& f = m->data().functions.at(0);
    ASSERT_EQ(f.code.size(), 7u);
    EXPECT_EQ(f.code[3].op, uint32_t(op::JumpIfZero));
    EXPECT_EQ(f.code[3].a, 6u);  // past the copy and the jump
    EXPECT_EQ(f.code[3].b, 2u);
    EXPECT_EQ(f.code[4].op, uint32_t(op::Copy1));
    EXPECT_EQ(f.code[4].a, 0u);
    EXPECT_EQ(f.code[4].b, 1u);
    EXPECT_EQ(f.code[5].op, uint32_t(op::Jump));
    EXPECT_EQ(f.code[5].a, 6u);  // the block's end: the function's return
    EXPECT_EQ(f.code[6].op, uint32_t(op::Return));
}

}  // namespace
