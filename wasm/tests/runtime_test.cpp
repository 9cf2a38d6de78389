/*
 * Runs WebAssembly fixtures through the runtime and checks their results, trap texts, link errors
 * and limits. A fixture is read and compiled by load; Running then instantiates it in a store of
 * its own and calls its exports by name. Tests that need host functions, or that expect
 * instantiation to fail, do those steps themselves. Failures come in two forms: instantiate gives
 * an error text, while a call gives a Trap, whose text trap_of extracts for comparison. An
 * instance keeps its globals, memory and tables between calls, so the order of calls within a test
 * can matter.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <thread>

#include "wasm/runtime.hpp"
#include "wasm_test_support.hpp"

using namespace wasm::testing;
using wasm::Value;

namespace {

// Throws instead of returning an error, so that tests can use the module directly; gtest reports
// the exception as a failure, with the fixture's name in it.
wasm::Module load(const std::string& name) {
    auto m = wasm::Module::compile(fixture(name));
    if (!m) throw std::runtime_error(name + ": " + m.error());
    return *m;
}

// Members are destroyed in reverse order, so the store outlives the instance made in it. The
// linker stays empty during construction, so a module with imports makes the constructor throw.
struct Running {
    wasm::Store store;
    wasm::Linker linker;
    wasm::Instance instance;
    explicit Running(const wasm::Module& m, wasm::Config config = {}, void* data = nullptr)
        : store(data, config) {
        auto i = wasm::instantiate(store, linker, m);
        if (!i) throw std::runtime_error(i.error());
        instance = *i;
    }
    // The name has to be that of an exported function, because the lookup is dereferenced
    // directly. A trap is returned, not thrown.
    std::expected<std::vector<Value>, wasm::Trap> call(const char* name,
                                                       std::vector<Value> args = {}) {
        return instance.func(name)->call(store, args);
    }
};

// A call that unexpectedly succeeds gives "no trap", so the comparison fails with a readable text
// and never asks a successful result for its error.
std::string trap_of(const std::expected<std::vector<Value>, wasm::Trap>& r) {
    return r ? "no trap" : r.error().text;
}

TEST(Execution, TailCallsRunInConstantSpace) {
    Running r(load("tail_loop"));
    // The sum of 1 to 1,000,000 is 1,000,000 * 1,000,001 / 2 = 500,000,500,000. The next test's
    // recursion exhausts the call stack with the same argument, so here the frames have to be
    // reused.
    auto sum = r.call("sum", {Value::i64(1'000'000)});
    ASSERT_TRUE(sum) << sum.error().text;
    EXPECT_EQ(sum->at(0).as_i64(), 500'000'500'000u);
}

// Deep recursion runs on the store's stacks, not the native one.
TEST(Execution, DeepRecursionExhaustsTheCallStack) {
    wasm::Module m = load("recursion");
    Running r(m);
    // The limit lies between the two arguments: 90,000 must still fit, and 1,000,000 must trap.
    auto ok = r.call("depth", {Value::i32(90'000)});
    ASSERT_TRUE(ok) << ok.error().text;
    EXPECT_EQ(ok->at(0).as_i32(), 90'000u);
    EXPECT_EQ(trap_of(r.call("depth", {Value::i32(1'000'000)})), "call stack exhausted");
    // The store is fine afterwards.
    EXPECT_EQ(r.call("depth", {Value::i32(3)})->at(0).as_i32(), 3u);

    // The same on a thread with a small native stack.
    struct Job {
        wasm::Module* m;
        std::string text;
    } job{&m, ""};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // With 90,000 nested calls allowed above, 256 KiB would leave under 3 bytes for each, so the
    // trap can be reached only if wasm frames stay off this stack.
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    // A lambda without captures converts to the function pointer that pthread_create takes, so
    // everything it needs travels through Job.
    auto body = [](void* p) -> void* {
        auto* j = static_cast<Job*>(p);
        Running run(*j->m);
        j->text = trap_of(run.call("depth", {Value::i32(1'000'000)}));
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, &job), 0);
    // The job lives on this function's stack and the thread writes its text, so the join has to
    // come before the text is read.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(job.text, "call stack exhausted");
}

TEST(Execution, HostFunctionsUseTheCallersMemoryAndTheStoreData) {
    wasm::Module m = load("host");
    int calls = 0;
    wasm::Store store(&calls);
    wasm::Linker linker;
    auto bump = std::make_shared<wasm::HostFunc>();
    bump->type = {{wasm::ValType::I32}, {wasm::ValType::I32}};
    bump->callback = [](wasm::Caller& caller, std::span<const Value> args,
                        std::span<Value> results) -> std::expected<void, wasm::Trap> {
        // The store was built with the address of calls, and the callback gets that pointer back
        // from caller.data().
        ++*static_cast<int*>(caller.data());
        auto memory = caller.memory("memory");
        if (!memory) return std::unexpected(wasm::Trap{"no memory"});
        uint32_t v;
        if (!memory->read(args[0].as_i32(), {reinterpret_cast<uint8_t*>(&v), 4}))
            return std::unexpected(wasm::Trap{"bad read"});
        v += 2;
        // The write comes before the growth, so the new value also has to survive the move.
        memory->write(args[0].as_i32(), {reinterpret_cast<const uint8_t*>(&v), 4});
        memory->grow(1);  // the caller must see the moved memory
        // A call back into the instance, on top of the running frames.
        auto twice = caller.func("twice")->call(caller.store(), std::vector{Value::i32(v)});
        // A trap in the nested call becomes the callback's own error, so it is not lost on the way
        // to the outer caller.
        if (!twice) return std::unexpected(twice.error());
        results[0] = twice->at(0);
        return {};
    };
    linker.define("env", "bump", std::shared_ptr<const wasm::HostFunc>(bump));
    auto inst = wasm::instantiate(store, linker, m);
    ASSERT_TRUE(inst) << inst.error();
    auto r = inst->func("run")->call(store, std::vector{Value::i32(100)});
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->at(0).as_i32(), 84u + 42u);
    EXPECT_EQ(calls, 1);
    // This handle is taken after the call and has to show the page that the callback added.
    EXPECT_EQ(inst->memory("memory")->size(), 2u);
}

TEST(Execution, LinkErrorsNameTheImport) {
    wasm::Module m = load("host");
    wasm::Store store;
    wasm::Linker linker;
    auto missing = wasm::instantiate(store, linker, m);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "unknown import \"env\" \"bump\"");
    // The type is left at its default, [] -> []. The mismatch is reported by instantiate, so the
    // callback never runs.
    auto wrong = std::make_shared<wasm::HostFunc>();
    wrong->callback = [](wasm::Caller&, std::span<const Value>, std::span<Value>) {
        return std::expected<void, wasm::Trap>();
    };
    linker.define("env", "bump", std::shared_ptr<const wasm::HostFunc>(wrong));
    auto incompatible = wasm::instantiate(store, linker, m);
    ASSERT_FALSE(incompatible);
    EXPECT_EQ(incompatible.error(),
              "incompatible import type \"env\" \"bump\" (wants func [i32] -> [i32], given func [] "
              "-> [])");
}

TEST(Execution, OneModuleInFourStoresOnFourThreads) {
    wasm::Module sum = load("tail_loop");
    wasm::Module depth = load("recursion");
    uint64_t results[4] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The modules are compiled once and shared by reference, while each thread builds its own
        // stores. The index t is copied because the loop changes it, and each thread writes only
        // its own slot of results, so no lock is needed.
        threads.emplace_back([&, t] {
            Running a(sum), b(depth);
            uint64_t n = 100'000 + uint64_t(t);
            results[t] = a.call("sum", {Value::i64(n)})->at(0).as_i64() +
                         b.call("depth", {Value::i32(1000)})->at(0).as_i32();
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) {
        uint64_t n = 100'000 + uint64_t(t);
        // Each thread has its own n, so results mixed up between stores would show. For t = 0 the
        // value is 5,000,050,000 + 1000.
        EXPECT_EQ(results[t], n * (n + 1) / 2 + 1000);
    }
}

TEST(Execution, BudgetAndMemoryCap) {
    Running spin(load("spin"), wasm::Config{.instruction_budget = 1'000'000});
    EXPECT_EQ(trap_of(spin.call("spin")), "instruction budget exhausted");
    // Each call from the host gets the whole budget.
    EXPECT_EQ(trap_of(spin.call("spin")), "instruction budget exhausted");

    Running grow(load("grow"), wasm::Config{.memory_cap = 3 * 65'536});
    // Growing returns the old size in pages: 1 + 2 reaches the cap of 3 exactly. One page more is
    // refused with -1, and growing by 0 then shows that the size is still 3.
    EXPECT_EQ(grow.call("grow", {Value::i32(2)})->at(0).as_i32(), 1u);
    EXPECT_EQ(grow.call("grow", {Value::i32(1)})->at(0).as_i32(), 0xffffffffu);
    EXPECT_EQ(grow.call("grow", {Value::i32(0)})->at(0).as_i32(), 3u);

    wasm::Store capped(nullptr, wasm::Config{.memory_cap = 3 * 65'536});
    // A module whose initial memory is already over the cap fails at instantiation, before any
    // code could see a failed growth.
    auto big = wasm::instantiate(capped, wasm::Linker(), load("big_memory"));
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error(), "memory of 64 pages exceeds the memory cap");
}

// Every global in index order, exported or not; setting one through its
// handle is what the code then reads.
TEST(Execution, InstanceGlobals) {
    Running run(load("globals"));
    std::vector<wasm::Global> globals = run.instance.globals();
    ASSERT_EQ(globals.size(), 3u);
    EXPECT_TRUE(globals[0].type().is_mutable);
    EXPECT_EQ(globals[1].type().type, wasm::ValType::I64);
    // The value has the global's own type, i64, so a type mismatch cannot be the reason for the
    // refusal.
    EXPECT_FALSE(globals[1].set(Value::i64(5)));
    EXPECT_EQ(globals[2].get_inst(), run.instance.global("shown")->get_inst());
    ASSERT_TRUE(globals[0].set(Value::i32(41)));
    EXPECT_EQ(run.call("hidden")->at(0).as_i32(), 41u);
}

// A memory's pages cost nothing until touched: the largest memory
// instantiates at once, and its last byte is there.
TEST(Execution, LargestMemory) {
    Running r(load("full_memory"));
    wasm::Memory memory = *r.instance.memory("memory");
    EXPECT_EQ(memory.size(), 65'536u);
    const uint8_t byte = 7;
    EXPECT_TRUE(memory.write(0xffffffffu, {&byte, 1}));
    // 65,536 pages of 64 KiB are 4 GiB, so this offset is one past the end. Cut to 32 bits it
    // would become 0 and the write would wrongly succeed.
    EXPECT_FALSE(memory.write(0x100000000u, {&byte, 1}));
    uint8_t back = 0;
    EXPECT_TRUE(memory.read(0xffffffffu, {&back, 1}));
    EXPECT_EQ(back, 7);
    EXPECT_FALSE(memory.grow(1));
}

TEST(Execution, TableInstructions) {
    Running r(load("tables"));
    EXPECT_EQ(r.call("size")->at(0).as_i32(), 2u);
    EXPECT_TRUE(r.call("set", {Value::i32(1), Value::externref(7)}));
    EXPECT_EQ(r.call("get", {Value::i32(1)})->at(0).bits, 7u);
    EXPECT_EQ(r.call("is_null", {Value::i32(0)})->at(0).as_i32(), 1u);
    // Growing by 1 returns the old size, 2, and the new entry at index 2 holds the given 9.
    // Growing by 2 more would make 5 entries, over the maximum, and has to leave the size at 3.
    EXPECT_EQ(r.call("grow", {Value::i32(1), Value::externref(9)})->at(0).as_i32(), 2u);
    EXPECT_EQ(r.call("get", {Value::i32(2)})->at(0).bits, 9u);
    // The maximum is 4 entries.
    EXPECT_EQ(
        r.call("grow", {Value::i32(2), Value::null(wasm::ValType::ExternRef)})->at(0).as_i32(),
        0xffffffffu);
    EXPECT_EQ(r.call("size")->at(0).as_i32(), 3u);
    EXPECT_TRUE(r.call("fill", {Value::i32(0), Value::externref(3), Value::i32(3)}));
    EXPECT_EQ(r.call("get", {Value::i32(2)})->at(0).bits, 3u);
    // Entries 2 and 3 are asked for, but the table ends after entry 2.
    EXPECT_EQ(trap_of(r.call("fill", {Value::i32(2), Value::externref(3), Value::i32(2)})),
              "out of bounds table access");
    EXPECT_EQ(trap_of(r.call("get", {Value::i32(3)})), "out of bounds table access");
    EXPECT_EQ(r.call("funcs")->at(0).as_i32(), 1u);
}

TEST(Execution, TrapTexts) {
    Running r(load("traps"));
    EXPECT_EQ(trap_of(r.call("div", {Value::i32(1), Value::i32(0)})), "integer divide by zero");
    // The smallest i32 divided by -1 is 2^31, one more than an i32 can hold.
    EXPECT_EQ(trap_of(r.call("div", {Value::i32(0x80000000u), Value::i32(0xffffffffu)})),
              "integer overflow");
    // Index 1 is inside the table but its entry is null; index 2 is past the end. The two cases
    // have different texts.
    EXPECT_EQ(trap_of(r.call("indirect", {Value::i32(1)})), "uninitialized element 1");
    EXPECT_EQ(trap_of(r.call("indirect", {Value::i32(2)})), "undefined element");
    EXPECT_TRUE(r.call("indirect", {Value::i32(0)}));
    EXPECT_EQ(trap_of(r.call("unreachable")), "unreachable instruction executed");

    wasm::Store store;
    auto start = wasm::instantiate(store, wasm::Linker(), load("start_traps"));
    // A trap while instantiating has no call to come back from, so its text becomes the error of
    // instantiate.
    ASSERT_FALSE(start);
    EXPECT_EQ(start.error(), "out of bounds memory access");
}

}  // namespace
