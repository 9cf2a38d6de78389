/*
 * Tests the command handler, the warnings header, the application context and the context thread.
 * Handler tests send a call and wait on a future, since the reply may arrive from another thread.
 * Compilations go through a real worker process, which is this same test program started again and
 * diverted before the tests begin. The context tests check which commands each window label may
 * call.
 */
#include "tarvel/app/generated_context.hpp"
#include "tarvel/app/run.hpp"
#include "tarvel/compile_command.hpp"
#include "tarvel/compile_worker.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <limits>

using namespace tarvel;
using shell::BridgeReply;

namespace {

shell::BridgeRequest json_call(std::string command, nlohmann::json args) {
    shell::BridgeRequest r;
    r.command = std::move(command);
    r.args = std::move(args);
    return r;
}

// Sends one call to the handler; the future holds its reply.
std::pair<bool, std::future<BridgeReply>> send(std::string command, nlohmann::json args) {
    // Shared, because the reply callback must be copyable and a promise is not, and because the
    // reply may arrive after this function has returned.
    auto promise = std::make_shared<std::promise<BridgeReply>>();
    auto future = promise->get_future();
    bool taken;
    {
        // The inner block ends this call object before the future is handed back; a later reply
        // goes through the copy that the handler keeps.
        shell::CommandCall call(json_call(std::move(command), std::move(args)), "main",
                                [promise](BridgeReply r) { promise->set_value(std::move(r)); });
        taken = command_handler(call);
        // A promise takes one value only, so the reply is given here just when the handler has
        // refused the call; otherwise the future would have no answer.
        if (!taken) call.reply(BridgeReply::of_error("not taken"));
    }
    return {taken, std::move(future)};
}

// The handler's workers are this test program, started again: it serves as
// the program's own worker does, before any test runs.
const int serving_as_worker = [] {
    // Runs while the program's globals are initialised, ahead of main. Serving does not return, so
    // a worker process does not go on to the tests.
    if (std::getenv(tarvel::worker_environment_flag.data()) != nullptr) run_compile_worker();
    return 0;
}();

}  // namespace

TEST(CommandHandler, TakesExactlyCompileQuorel) {
    // Near misses in case, trailing blank, separator and prefix, and the empty name: routing is by
    // exact equality.
    for (const char* other :
         {"Compile_quorel", "compile_quorel ", "compile-quorel", "plugin:compile_quorel", ""}) {
        auto [taken, reply] = send(other, {{"request", "{}"}});
        EXPECT_FALSE(taken) << other;
    }
}

TEST(CommandHandler, RejectsAMissingOrNonTextRequest) {
    // A bad argument still counts as taken: the handler owns the command and answers with an
    // error.
    auto [taken, reply] = send("compile_quorel", nlohmann::json::object());
    EXPECT_TRUE(taken);
    BridgeReply r = reply.get();
    EXPECT_EQ(r.kind, BridgeReply::Kind::error);
    EXPECT_EQ(r.error,
              "invalid args `request` for command `compile_quorel`: command compile_quorel missing "
              "required key request");

    // The inner braces form a JSON object, not text, hence "map" in the message.
    auto [taken2, reply2] = send("compile_quorel", {{"request", {{"source", "x"}}}});
    EXPECT_EQ(reply2.get().error,
              "invalid args `request` for command `compile_quorel`: invalid type: map, expected a "
              "string");
}

TEST(CommandHandler, RepliesWithWhatTheCompileServiceGives) {
    const std::string request = R"({"source":"Hello","format":"pdf"})";
    auto [taken, reply] = send("compile_quorel", {{"request", request}});
    ASSERT_TRUE(taken);
    BridgeReply r = reply.get();
    // The same request compiled inside this process gives the expected answer. Whether it succeeds
    // or fails, the trip through the worker must not change the bytes or the error text.
    CommandReply direct = compile_quorel_command(request, {});
    if (direct) {
        ASSERT_EQ(r.kind, BridgeReply::Kind::bytes);
        EXPECT_EQ(r.bytes, direct->bytes);
        // The handler adds the header only when there are warnings.
        EXPECT_TRUE(r.headers.empty());
    } else {
        ASSERT_EQ(r.kind, BridgeReply::Kind::error);
        EXPECT_EQ(r.error, direct.error());
    }
}

TEST(CommandHandler, AReplyCarriesItsWarningsInAHeader) {
    const std::string request = R"({"source":"#text(font: \"Nowhere Sans\")[é]","format":"pdf"})";
    auto [taken, reply] = send("compile_quorel", {{"request", request}});
    ASSERT_TRUE(taken);
    BridgeReply r = reply.get();
    ASSERT_EQ(r.kind, BridgeReply::Kind::bytes) << r.error;
    ASSERT_EQ(r.headers.size(), 1u);
    EXPECT_EQ(r.headers[0].first, "Tarvel-Warnings");
    EXPECT_EQ(nlohmann::json::parse(r.headers[0].second),
              nlohmann::json::array(
                  {"warning: unknown font family: nowhere sans\n  at document.qrl:1:13"}));
}

TEST(CommandHandler, TheWarningsHeaderIsAsciiAndBounded) {
    EXPECT_EQ(warnings_header_value({"a \"b\"\nc", "é"}), R"(["a \"b\"\nc","\u00e9"])");
    // Each text costs 103 bytes: 100 letters, two quotes and a comma. With 2 for the brackets, 318
    // texts count as 32756 of the 32768 bytes allowed, and the 319th would pass the limit, so 318
    // are kept.
    std::vector<std::string> many(1000, std::string(100, 'x'));
    std::string value = warnings_header_value(many);
    EXPECT_LE(value.size(), warnings_header_limit);
    // Parsing shows that the cut falls between whole texts and leaves valid JSON.
    auto kept = nlohmann::json::parse(value);
    EXPECT_GT(kept.size(), 100u);
    EXPECT_LT(kept.size(), 1000u);
}

TEST(Context, TheMainWindowAndItsCommands) {
    // The window and the capability do not depend on the assets, so an empty store will do.
    AppContext c = generated_context({});
    ASSERT_EQ(c.windows.size(), 1u);
    const shell::WindowConfig& w = c.windows[0];
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.title, "Tarvel");
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(std::pair(w.width, w.height), std::pair(1280, 860));
    EXPECT_EQ(std::pair(w.min_width, w.min_height),
              std::pair(std::optional(640), std::optional(480)));
    EXPECT_EQ(c.version, "0.1.0");

    const shell::Capability& cap = c.capability;
    // The size of the command table; adding or removing a command changes this number too.
    EXPECT_EQ(cap.grants().size(), 99u);
    for (const auto& g : cap.grants())
        EXPECT_EQ(g.window_patterns, (std::vector<std::string>{"document-*", "main"})) << g.command;
    const std::string doc = "document-6f1c2e4a-0b7d-4e8f-9a1b-2c3d4e5f6a7b";
    for (const char* command :
         {"plugin:dialog|open", "plugin:dialog|save", "plugin:fs|read_file", "plugin:fs|write_file",
          "plugin:webview|create_webview_window", "plugin:app|name"}) {
        EXPECT_TRUE(cap.allows(command, "main")) << command;
        EXPECT_TRUE(cap.allows(command, doc)) << command;
        EXPECT_FALSE(cap.allows(command, "settings")) << command;
    }
    // Neighbours of granted commands: allowing some commands of a plugin must not open the others.
    for (const char* command :
         {"plugin:window|set_title", "plugin:window|close", "plugin:dialog|message",
          "plugin:fs|read_dir", "plugin:fs|remove", "plugin:log|log", "plugin:webview|print"})
        EXPECT_FALSE(cap.allows(command, "main")) << command;
}

TEST(ContextThread, RunsWithItsStackOrSaysWhyNot) {
    bool ran = false;
    EXPECT_TRUE(run_on_context_thread([&] { ran = true; }, kContextStackSize));
    // The plain flag can be read without a lock, because the thread has been joined by now.
    EXPECT_TRUE(ran);

    // A stack of half the address range cannot be had, whether the size is refused at once or at
    // the thread's creation. The message says 8MiB whatever size was asked for.
    auto failed = run_on_context_thread([] {}, std::numeric_limits<std::size_t>::max() / 2);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("unable to create thread with 8MiB stack: "))
        << failed.error();
}
