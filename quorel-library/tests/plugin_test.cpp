/*
 * Runs WebAssembly fixture plugins through loading, calls and transitions, and checks their
 * answers, their error texts and when a plugin really executes. Bytes go through `load_plugin` to
 * a module, `member` picks an export, and buffers go to it through `call_plugin` or
 * `transition_plugin`. Plugins and results are cached by content across tests, so a test that
 * relies on pool sizes, run counts or changed limits starts from `unique_copy` with a tag of its
 * own. The acquire hook, `runs` and the plugin limits are global: a test resets `runs` before
 * counting, and puts the hook and limits back when done.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "call_support.hpp"
#include "foundations/plugin/plugin.hpp"
#include "quorel/foundations/binding.hpp"
#include "quorel/foundations/foundations.hpp"
#include "quorel/foundations/func_scope.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"

namespace quorel {
namespace {

using testing::first_error;
using testing::Harness;
using testing::named;
using testing::pos;

// Throws if the file cannot be opened, since an empty vector would go on to `load_plugin` and look
// like a broken module. Binary mode keeps the bytes exactly as they are on disk.
std::vector<uint8_t> fixture_bytes(const std::string& name) {
    std::ifstream in(std::string(QUOREL_TEST_PLUGINS) + "/" + name + ".wasm", std::ios::binary);
    if (!in) throw std::runtime_error("no test plugin " + name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A module with the fixture's code but bytes of its own (a custom section
// at the end), so that it is loaded afresh under the limits in force.
Bytes unique_copy(const std::string& name, char tag) {
    std::vector<uint8_t> bytes = fixture_bytes(name);
    // Section id 0, then the size 3, which counts what follows it: the name length 1, the name `t`
    // and the tag as payload. A longer payload needs a larger size byte. Two tests that use the
    // same fixture with the same tag would share one plugin, including its pool and cached
    // results.
    bytes.insert(bytes.end(), {0, 3, 1, 't', static_cast<uint8_t>(tag)});
    return bytes_from_vector(std::move(bytes));
}

// Turns a load error into an exception that carries its message, so tests of working plugins need
// no check of their own. `LoadFailures` calls `load_plugin` directly because there the error is
// the result.
Module load(const Bytes& bytes) {
    auto module = load_plugin(bytes);
    if (!module) throw std::runtime_error("load failed: " + module.error().str());
    return *module;
}
Module load(const std::string& name) {
    return load(bytes_from_vector(fixture_bytes(name)));
}

// Looks the export up in the module's scope and throws if it is missing, so that a misspelt name
// fails with a message instead of a null dereference.
Function member(const Module& module, std::string_view name) {
    const Binding* binding = module.scope().get(name);
    if (!binding) throw std::runtime_error("no member " + std::string(name));
    return binding->value.get<Function>();
}
// The function must be a plugin function; `std::get` throws for any other kind. The reference
// points at the shared body, not into `function`, so it may outlive the temporary that `member`
// returns while the module's scope still holds that function.
const PluginFunction& body(const Function& function) {
    return *std::get<Rc<PluginFunction>>(function.repr);
}
// Finds the plugin through one of its exports, so any export name of the module will do. Keep the
// module alive while the reference is in use.
const PluginModule& plugin_of(const Module& module, std::string_view name) {
    return *body(member(module, name)).plugin;
}

// Empty text gives an empty buffer, which still counts as one argument in a call.
Bytes buffer(std::string_view text) {
    return bytes_from_vector(std::vector<uint8_t>(text.begin(), text.end()));
}
std::string text(const Bytes& bytes) {
    return std::string(bytes_chars(bytes));
}

// The output as text, or the error message.
std::string run(const Module& module, std::string_view name, std::vector<Bytes> buffers = {}) {
    auto result = call_plugin(body(member(module, name)), buffers);
    return result ? text(*result) : result.error().str();
}

// Counts the calls and transitions that reach an instance.
std::atomic<int> runs{0};
// Installed as the acquire hook, so an answer from the cache leaves `runs` unchanged.
void count_run() {
    runs.fetch_add(1);
}

TEST(Plugin, ModulesHoldTheFunctionExportsInByteOrder) {
    Module order = load("order");
    std::vector<std::string> names;
    for (const auto& entry : order.scope().entries()) names.push_back(entry.name.str());
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "zeta"}));
    // The module is nameless, while the functions in it print as their export names.
    EXPECT_FALSE(order.has_name());
    EXPECT_EQ(repr_value(Value(member(order, "zeta"))).str(), "zeta");
    // Both come from one plugin, so the export name must take part in the comparison.
    EXPECT_FALSE(functions_equal(member(order, "alpha"), member(order, "zeta")));
}

TEST(Plugin, SameBytesGiveTheSamePluginAndItsFirstInstance) {
    Module first = load("concat");
    // The file is read a second time into a separate buffer, so equal addresses below show that
    // the lookup goes by content and not by allocation.
    Module again = load(bytes_from_vector(fixture_bytes("concat")));
    EXPECT_EQ(&plugin_of(first, "concat"), &plugin_of(again, "concat"));
    EXPECT_TRUE(functions_equal(member(first, "concat"), member(again, "concat")));
    // A lower bound, because the unchanged fixture is shared with `ProtocolOutcomes` and the pool
    // depends on what ran before.
    EXPECT_GE(plugin_pool_size(plugin_of(first, "concat")), 1u);
}

TEST(Plugin, CallsAreMemoisedByFunctionAndBufferContents) {
    Module module = load(unique_copy("concat", 'm'));
    EXPECT_EQ(run(module, "concat", {buffer("ab"), buffer("cd")}), "abcd");
    // The counter counts runs of its instance: a repeat is answered from the cache.
    EXPECT_EQ(run(module, "count"), "1");
    // `count` increments a static in the instance's memory, so running it a second time would
    // answer "2".
    EXPECT_EQ(run(module, "count"), "1");
    // The second buffer is the same as in the first call, so the first one has to be part of the
    // cache key, even when empty.
    EXPECT_EQ(run(module, "concat", {buffer(""), buffer("cd")}), "cd");
    // The calls came one after another, so the same instance went back to the pool and was taken
    // again.
    EXPECT_EQ(plugin_pool_size(plugin_of(module, "concat")), 1u);
}

TEST(Plugin, SimdInstructionsRun) {
    Module simd = load("simd");
    // The input is 16 bytes long, which fills one 128-bit vector.
    EXPECT_EQ(run(simd, "upper16", {buffer("sixteenlowercase")}), "SIXTEENLOWERCASE");
}

TEST(Plugin, ProtocolOutcomes) {
    Module concat = load("concat");
    Module bounds = load("bounds");
    Module signatures = load("signatures");
    // The byte 0xff cannot occur in UTF-8, so `fail` returns a message that cannot be shown as
    // text.
    const std::string invalid_utf8 = "\xff\xfe";
    // In the table, return code 1 makes the sent bytes an error message, 0 makes them the output,
    // and 2 breaks the protocol. The last send wins, and sending nothing gives empty output. The
    // bounds cases cross the end of a 64 KiB page: 0xfff8 + 16 = 0x10008 is 8 bytes past 0x10000,
    // and 0xfff0 + 32 = 0x10010 is 16 past it.
    struct Case {
        // A reference, so the modules must be declared before the table and outlive it.
        const Module& module;
        const char* name;
        std::vector<Bytes> buffers;
        std::string expected;
    } cases[] = {
        {concat, "fail", {buffer("bad")}, "plugin errored with: bad"},
        {concat, "fail", {buffer("")}, "plugin errored with: "},
        {concat,
         "fail",
         {buffer(invalid_utf8)},
         "plugin errored, but did not return a valid error message"},
        {concat, "code_two", {}, "plugin did not respect the protocol"},
        {concat, "trap", {}, "plugin panicked: unreachable instruction executed"},
        {concat, "unsent", {}, ""},
        {concat, "twice", {}, "second"},
        {bounds,
         "write_far",
         {buffer("0123456789abcdef")},
         "plugin tried to write out of bounds: pointer 0xfff8 is out of bounds for write of "
         "length 16"},
        {bounds,
         "write_far_then_fail",
         {buffer("0123456789abcdef")},
         "plugin tried to write out of bounds: pointer 0xfff8 is out of bounds for write of "
         "length 16"},
        // The second request finds no arguments left: nothing faults.
        {bounds, "write_twice", {buffer("0123456789abcdef")}, "0123456789abcdef"},
        {bounds,
         "send_far",
         {},
         "plugin tried to read out of bounds: pointer 0xfff0 is out of bounds for read of "
         "length 32"},
        {signatures, "f", {}, "plugin function `f` has a parameter that is not a 32-bit integer"},
        {signatures,
         "g",
         {buffer("")},
         "plugin function `g` does not return exactly one 32-bit integer"},
        {signatures, "two", {buffer("x")}, "plugin function takes 2 arguments, but 1 was given"},
        {concat,
         "unsent",
         {buffer("x"), buffer("y")},
         "plugin function takes 0 arguments, but 2 were given"},
        {concat,
         "get",
         {buffer("x"), buffer("y")},
         "plugin function takes 0 arguments, but 2 were given"},
        {concat,
         "add",
         {buffer("x"), buffer("y")},
         "plugin function takes 1 argument, but 2 were given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.module, c.name, c.buffers), c.expected);
    }
}

TEST(Plugin, AFailedCallDropsItsInstance) {
    Module module = load(unique_copy("concat", 'd'));
    const PluginModule& plugin = plugin_of(module, "trap");
    // Loading already leaves one instance in the pool, which the trap below uses up.
    ASSERT_EQ(plugin_pool_size(plugin), 1u);
    runs = 0;
    set_plugin_acquire_hook(&count_run);
    EXPECT_EQ(run(module, "trap"), "plugin panicked: unreachable instruction executed");
    EXPECT_EQ(plugin_pool_size(plugin), 0u);
    // A repeat gives the cached error without running the plugin.
    EXPECT_EQ(run(module, "trap"), "plugin panicked: unreachable instruction executed");
    // Checked before `count` runs, as that call takes an instance and raises the number to 2.
    EXPECT_EQ(runs.load(), 1);
    // The next call makes a fresh instance, which goes back to the pool.
    EXPECT_EQ(run(module, "count"), "1");
    EXPECT_EQ(plugin_pool_size(plugin), 1u);
    set_plugin_acquire_hook(nullptr);
}

TEST(Plugin, LoadFailures) {
    // Answers "loaded" on success, so an unexpected success shows up as a text mismatch instead of
    // reading an error that is not there.
    auto failure = [](Bytes bytes) {
        auto module = load_plugin(bytes);
        return module ? std::string("loaded") : module.error().str();
    };
    const std::string empty = failure(bytes_from_vector({}));
    EXPECT_TRUE(empty.starts_with("failed to load WebAssembly module (") && empty.ends_with(")"))
        << empty;
    const std::string text = failure(buffer("not a module"));
    EXPECT_TRUE(text.starts_with("failed to load WebAssembly module (")) << text;
    const std::string relaxed = failure(bytes_from_vector(fixture_bytes("relaxed")));
    EXPECT_TRUE(relaxed.starts_with("failed to load WebAssembly module (relaxed SIMD")) << relaxed;
    EXPECT_EQ(failure(bytes_from_vector(fixture_bytes("no-memory"))),
              "plugin does not export its memory");
    EXPECT_EQ(failure(bytes_from_vector(fixture_bytes("memory-func"))),
              "plugin does not export its memory");
    EXPECT_EQ(failure(bytes_from_vector(fixture_bytes("wasi"))),
              "unknown import \"wasi_snapshot_preview1\" \"fd_write\"");
    // A trap while loading gives the bare message, without the "plugin panicked: " that a trapping
    // call puts before it.
    EXPECT_EQ(failure(bytes_from_vector(fixture_bytes("start-trap"))),
              "unreachable instruction executed");
    // A failure is memoised too: the same bytes fail again the same way.
    EXPECT_EQ(failure(bytes_from_vector(fixture_bytes("start-trap"))),
              "unreachable instruction executed");
    // Only its memory: an empty module.
    EXPECT_EQ(load("memory-only").scope().size(), 0u);
}

TEST(Plugin, TransitionsKeepTheStateOfTheirCall) {
    Module loaded = load(unique_copy("concat", 't'));
    runs = 0;
    set_plugin_acquire_hook(&count_run);
    auto next = transition_plugin(body(member(loaded, "add")), std::vector<Bytes>{buffer("word")});
    ASSERT_TRUE(next) << next.error().str();
    // Read after the transition on purpose: if `add` had changed the original plugin, this would
    // answer "word".
    EXPECT_EQ(run(loaded, "get"), "");
    EXPECT_EQ(run(*next, "get"), "word");
    // The repeat is the same plugin, and `add` ran once.
    auto repeat =
        transition_plugin(body(member(loaded, "add")), std::vector<Bytes>{buffer("word")});
    ASSERT_TRUE(repeat);
    EXPECT_EQ(&plugin_of(*next, "get"), &plugin_of(*repeat, "get"));
    EXPECT_TRUE(functions_equal(member(*next, "get"), member(*repeat, "get")));
    // Same export name, but the derived module has a plugin of its own, so cached results of one
    // cannot answer for the other.
    EXPECT_FALSE(functions_equal(member(loaded, "get"), member(*next, "get")));
    set_plugin_acquire_hook(nullptr);
    EXPECT_EQ(runs.load(), 3);  // the transition and the two `get`s

    // A transition of the derived module chains from its state.
    auto third = transition_plugin(body(member(*next, "add")), std::vector<Bytes>{buffer("more")});
    ASSERT_TRUE(third);
    // `add` puts a space before a word when the list is not empty, so the separator shows that
    // "word" was already there.
    EXPECT_EQ(run(*third, "get"), "word more");
    EXPECT_EQ(run(*next, "get"), "word");
    EXPECT_NE(plugin_of(*third, "get").key, plugin_of(*next, "get").key);

    // A failing transition leaves no module, and the plugin keeps working.
    auto failed = transition_plugin(body(member(loaded, "fail")), std::vector<Bytes>{buffer("no")});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().str(), "plugin errored with: no");
    EXPECT_EQ(run(loaded, "concat", {buffer("a"), buffer("b")}), "ab");
}

// Two calls that hold their instances at once: each waits in the hook
// until the other has taken its own.
std::barrier<>* both_acquired = nullptr;
// Both threads must get here once per `run_two_at_once`. A call answered from the cache takes no
// instance and skips the hook, which would leave the other thread waiting forever.
void wait_for_both() {
    both_acquired->arrive_and_wait();
}
template <class Call>
void run_two_at_once(Call call) {
    // The barrier lives on this stack frame, so the thread is joined before the hook and pointer
    // are cleared. The pointer is set before the hook is installed and the thread started, so
    // `wait_for_both` never finds it null. `call` gets 0 on the new thread and 1 on this one, and
    // the two calls need different inputs that are not cached yet.
    std::barrier<> barrier(2);
    both_acquired = &barrier;
    set_plugin_acquire_hook(&wait_for_both);
    std::thread other([&] { call(0); });
    call(1);
    other.join();
    set_plugin_acquire_hook(nullptr);
    both_acquired = nullptr;
}

TEST(Plugin, CallsOnTwoThreadsUseTwoInstances) {
    Module module = load(unique_copy("concat", 'p'));
    std::string results[2];
    run_two_at_once([&](int i) {
        // Each thread writes its own element, so the array needs no lock; it is read after the
        // join.
        results[i] = run(module, "concat", {buffer(i ? "one" : "zero"), buffer("!")});
    });
    EXPECT_EQ(results[0], "zero!");
    EXPECT_EQ(results[1], "one!");
    EXPECT_EQ(plugin_pool_size(plugin_of(module, "concat")), 2u);
}

TEST(Plugin, AFreshInstanceOfATransitionResultAnswersLikeTheOneThatMadeIt) {
    Module module = load(unique_copy("state", 's'));
    auto next = transition_plugin(body(member(module, "set")), std::vector<Bytes>{buffer("12345")});
    ASSERT_TRUE(next);
    // One of the two runs on the instance that ran `set`, the other on a new one.
    std::string results[2];
    // The arguments "a" and "b" differ so that both calls miss the cache and reach the barrier.
    run_two_at_once([&](int i) { results[i] = run(*next, "read", {buffer(i ? "a" : "b")}); });
    EXPECT_EQ(results[0], "\x05");
    EXPECT_EQ(results[1], "\x05");
    // The instance that ran `set` and the new one are both pooled under the derived plugin.
    EXPECT_EQ(plugin_pool_size(plugin_of(*next, "read")), 2u);
    // The original module still answers zero. The string is built with a length because the
    // literal "\0" would convert to an empty string.
    EXPECT_EQ(run(module, "read", {buffer("c")}), std::string(1, '\0'));
}

TEST(Plugin, InstructionBudgetStopsAnEndlessLoop) {
    const PluginLimits saved = plugin_limits();
    // Limits are taken at load time, so the low budget has to be set before `load` and can be
    // restored before `spin` runs. The copy matters as well: the plain fixture may already be
    // loaded with the default budget.
    set_plugin_limits({.instruction_budget = 1'000'000, .memory_bytes = saved.memory_bytes});
    Module module = load(unique_copy("signatures", 'b'));
    set_plugin_limits(saved);
    EXPECT_EQ(run(module, "spin"), "plugin panicked: instruction budget exhausted");
}

TEST(Plugin, MemoryStopsGrowingAtOneGibibyte) {
    EXPECT_EQ(plugin_limits().memory_bytes, uint64_t{1} << 30);
    EXPECT_EQ(plugin_limits().instruction_budget, 10'000'000'000u);
    Module module = load(unique_copy("concat", 'g'));
    const std::string pages = run(module, "grow");
    // Guards the indexing below, and prints the error text if `grow` failed.
    ASSERT_EQ(pages.size(), 4u) << pages;
    uint32_t count = 0;
    // The plugin sends the count with its lowest byte first, so the loop starts at the last byte.
    // For 0, 0, 0x40, 0 the value goes 0, 0, 0x40, 0x4000 = 16384 pages, and 16384 * 65536 bytes
    // is 1 GiB.
    for (int i = 3; i >= 0; --i) count = count << 8 | static_cast<uint8_t>(pages[i]);
    EXPECT_EQ(count, 16384u);
}

// The language's side: arguments are checked before the plugin runs, except
// leftovers of a plugin function call, which come after it.
TEST(Plugin, ArgumentsOfCallsAndTransitions) {
    Harness pass;
    auto loaded = pass.call(plugin_record(), {pos(Value(unique_copy("concat", 'a')))});
    ASSERT_TRUE(loaded) << first_error(loaded);
    // Refers into `loaded`, which has to stay alive for the rest of the test.
    const Module& module = loaded->get<Module>();
    const Function concat = member(module, "concat");
    const Function count = member(module, "count");
    runs = 0;
    set_plugin_acquire_hook(&count_run);
    EXPECT_EQ(first_error(pass.call(concat, {pos(testing::str("x")), pos(Value(buffer("y")))})),
              "expected bytes, found string");
    EXPECT_EQ(runs.load(), 0);
    auto named_after = pass.call(count, {named("x", Value(buffer("y")))});
    EXPECT_EQ(first_error(named_after), "unexpected argument: x");
    // `count` ran before the leftover `x` was reported.
    EXPECT_EQ(runs.load(), 1);
    auto made = pass.call(concat, {pos(Value(buffer("ab"))), pos(Value(buffer("cd")))});
    ASSERT_TRUE(made);
    EXPECT_EQ(text(made->get<Bytes>()), "abcd");
    auto failed = pass.call(member(module, "fail"), {pos(Value(buffer("bad")))});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error()[0].message.str(), "plugin errored with: bad");
    // The plugin's own error is reported at the span of the call.
    EXPECT_EQ(failed.error()[0].span.bits, testing::kCallSpan.bits);

    const NativeFuncRecord& transition = plugin_transition_record();
    runs = 0;
    EXPECT_EQ(first_error(
                  pass.call(transition, {pos(Value(member(module, "add"))), pos(Value(buffer("w"))),
                                         named("x", Value(buffer("y")))})),
              "unexpected argument: x");
    // Here the leftover argument stops the transition before an instance is taken, unlike the call
    // of `count` above.
    EXPECT_EQ(runs.load(), 0);
    // A native function is a function, but has no plugin behind it, so it gets a narrower message
    // than the integer below.
    EXPECT_EQ(first_error(pass.call(transition, {pos(Value(testing::native(plugin_record())))})),
              "expected plugin function");
    EXPECT_EQ(first_error(pass.call(transition, {pos(testing::integer(1))})),
              "expected function, found integer");
    EXPECT_EQ(first_error(pass.call(transition,
                                    {pos(Value(member(module, "add"))), pos(testing::integer(1))})),
              "expected bytes, found integer");
    set_plugin_acquire_hook(nullptr);
    // `plugin.transition` is a member of `plugin`.
    const Scope* members = value_scope(Value(testing::native(plugin_record())));
    ASSERT_TRUE(members && members->get("transition"));
}

}  // namespace
}  // namespace quorel
