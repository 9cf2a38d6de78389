#include "tarvel/compile_command.hpp"

#include "tarvel/blocking_pool.hpp"
#include "tarvel/quorel/compile_document.hpp"
#include "tarvel/quorel/font_set.hpp"

#include "quorel/utils/internal_error.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using tarvel::CommandReply;
using tarvel::CompileService;
using tarvel::DocumentRequest;

// The prefix keeps the two outcomes apart even when their contents are equal.
std::string text_of(const CommandReply& reply) {
    return reply ? "bytes:" + std::string(reply->bytes.begin(), reply->bytes.end())
                 : "error:" + reply.error();
}

// A document compiler that shows what reached it.
CommandReply echo(DocumentRequest request) {
    // The format, source, files and directory are joined with bars. This compiler always succeeds,
    // so an "error:" reply from a service that uses it must have been made before the compiler was
    // called.
    std::string out = std::string(request.svg ? "svg" : "pdf") + "|" + request.source;
    for (auto& [name, bytes] : request.files)
        out += "|" + name + "=" + std::string(bytes.begin(), bytes.end());
    out += "|" + request.resource_dir.string();
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

TEST(CompileCommand, AWellFormedRequestIsCompiled) {
    // The raw string needs the delimiter x because the source itself contains a parenthesis
    // followed by a quote, which would end a plain one.
    auto reply = tarvel::compile_quorel_command(R"x({"source":"#block(height: 1pt)"})x", {});
    EXPECT_TRUE(text_of(reply).starts_with("bytes:%PDF-")) << text_of(reply).substr(0, 80);
    EXPECT_TRUE(reply->warnings.empty());
    EXPECT_EQ(text_of(tarvel::compile_quorel_command(R"({"source":"#nothing"})", {})),
              "error:error: unknown variable: nothing\n  at document.qrl:1:2");
    // The reply carries the warnings; a caller's list gets them also when the compilation fails.
    auto warned = tarvel::compile_quorel_command(R"({"source":"#text(font: \"nowhere\")[x]"})", {});
    ASSERT_TRUE(warned) << warned.error();
    // Column 13 is the opening quote of the font name, counted in the decoded source and not in
    // the JSON around it.
    EXPECT_EQ(
        warned->warnings,
        std::vector<std::string>{"warning: unknown font family: nowhere\n  at document.qrl:1:13"});
    // A failed reply holds just an error text, so the warnings of a failed compilation can be had
    // only through this list.
    std::vector<std::string> asked;
    EXPECT_FALSE(tarvel::compile_quorel_command(
        R"({"source":"#text(font: \"nowhere\")[x]#nothing"})", {}, &asked));
    EXPECT_EQ(asked.size(), 1u);
}

TEST(CompileCommand, ChecksRequestsInOrderBeforeCompiling) {
    CompileService service(2, echo);
    struct Case {
        const char* request;
        const char* reply;
    };
    // The first rows show that a missing format, null and "pdf" lead to the same document request,
    // and that the array form is read as well. The rows with an error also fix its wording; in the
    // one without a source, column 12 is the closing brace.
    const Case cases[] = {
        {R"({"source":"a"})", "bytes:pdf|a|/res"},
        {R"({"source":"a","format":null})", "bytes:pdf|a|/res"},
        {R"({"source":"a","format":"pdf"})", "bytes:pdf|a|/res"},
        {R"(["a",{"media/x":"QUI="},"svg"])", "bytes:svg|a|media/x=AB|/res"},
        {R"({"source":"a","ignored":[{"b":[{}]}]})", "bytes:pdf|a|/res"},
        {R"({"source":"a","files":{"media/e":""}})", "bytes:pdf|a|media/e=|/res"},
        {R"({"source":"a","format":"PDF"})", "error:The format \"PDF\" is not one: pdf or svg."},
        // format before Base64
        {R"({"source":"a","format":"png","files":{"n":"!"}})",
         "error:The format \"png\" is not one: pdf or svg."},
        {R"({"source":"a","files":{"n":"QQ"}})", "error:The file \"n\" must be base64."},
        {R"({"source":"a","files":{"n":"Q Q="}})", "error:The file \"n\" must be base64."},
        {R"({"source":"a","files":{"n":"QR=="}})", "error:The file \"n\" must be base64."},
        {R"({"files":{}})",
         "error:The request is wrong: missing field `source` at line 1 column 12"},
        {"{\"source\":\"a\"}\n", "bytes:pdf|a|/res"},
        {"{\"source\":\"a\"} x",
         "error:The request is wrong: trailing characters at line 1 column 16"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text_of(service.run(c.request, "/res")), c.reply) << c.request;
}

// Names are kept in byte order, where "Media/a" comes before "media/b". The bad name is thus met
// first, and yet the reply is about the Base64 of the second file. The other request, whose file
// does decode, gets the answer about the name.
TEST(CompileCommand, BadNamesAreReportedOnlyAfterEveryFileDecoded) {
    // Through the real document compiler: Base64 comes first, then names.
    EXPECT_EQ(text_of(tarvel::compile_quorel_command(
                  R"({"source":"a","files":{"Media/a":"QQ==","media/b":"QQ"}})", {})),
              "error:The file \"media/b\" must be base64.");
    EXPECT_EQ(
        text_of(tarvel::compile_quorel_command(R"({"source":"a","files":{"Media/a":"QQ=="}})", {})),
        "error:The file \"Media/a\" is not allowed: only files in media/ can come with a "
        "document.");
}

// Accepts any output of a death test: only its exit status matters here.
class AnyOutput : public testing::MatcherInterface<const std::string&> {
  public:
    bool MatchAndExplain(const std::string&, testing::MatchResultListener*) const override {
        return true;
    }
    void DescribeTo(std::ostream* os) const override { *os << "any output"; }
};

TEST(CompileCommandDeathTest, RejectedRequestBuildsNoFontSet) {
    // This style starts the test program anew for the death test instead of only forking, so fonts
    // built by earlier tests in this process cannot affect the result.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a fresh process, where nothing has built the font set yet.
    EXPECT_EXIT(
        {
            auto reply =
                tarvel::compile_quorel_command(R"({"source":"a","files":{"media/..":""}})", {});
            bool rejected = !reply && reply.error().find("is not allowed") != std::string::npos;
            bool untouched = !tarvel::process_fonts_created();
            auto accepted = tarvel::compile_quorel_command(R"({"source":"a"})", {});
            std::exit(rejected && untouched && tarvel::process_fonts_created() ? 0 : 1);
        },
        testing::ExitedWithCode(0), testing::MakeMatcher(new AnyOutput));
}

TEST(CompileCommand, FaultInsideCompilationBecomesThePanicReply) {
    // Throws for one particular source and echoes the others, so that a single service can show
    // both the fault and the recovery from it.
    CompileService service(1, [](DocumentRequest request) -> CommandReply {
        if (request.source == "fault") throw quorel::InternalError("cannot convert error");
        return echo(std::move(request));
    });
    auto reply = service.run(R"({"source":"fault"})", {});
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().starts_with("task ")) << reply.error();
    EXPECT_TRUE(reply.error().ends_with(" panicked with message \"cannot convert error\""))
        << reply.error();

    // The same fault has to reach an asynchronous caller as a reply. If the callback were never
    // called, the get() below would wait for ever.
    std::promise<CommandReply> async_reply;
    service.run_async(R"({"source":"fault"})", {},
                      [&](CommandReply r) { async_reply.set_value(std::move(r)); });
    auto delivered = async_reply.get_future().get();
    ASSERT_FALSE(delivered);
    EXPECT_TRUE(delivered.error().ends_with(" panicked with message \"cannot convert error\""));

    // Nothing is broken for the next request.
    EXPECT_EQ(text_of(service.run(R"({"source":"next"})", {})), "bytes:pdf|next|");
}

// The clean-up after a reply (the program's trims the heaps) holds the
// pool's only thread, yet the reply is already back; the next request
// waits for it and is answered before its own clean-up.
TEST(CompileCommand, CleanUpFollowsTheReply) {
    // The future and the counter are declared before the service whose clean-up uses them, so they
    // are destroyed after it.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> cleaned{0};
    CompileService service(1, echo, [released, &cleaned] {
        released.wait();
        ++cleaned;
    });
    // The clean-up cannot get past its wait until release is set. That run() returns at all, with
    // the count still 0, proves that the reply does not wait for it.
    EXPECT_EQ(text_of(service.run(R"({"source":"a"})", "/res")), "bytes:pdf|a|/res");
    EXPECT_EQ(cleaned.load(), 0);
    release.set_value();
    std::promise<int> at_reply;
    service.run_async(R"({"source":"b"})", "/res", [&](CommandReply reply) {
        EXPECT_EQ(text_of(reply), "bytes:pdf|b|/res");
        at_reply.set_value(cleaned.load());
    });
    // Exactly 1: the only thread must finish the first clean-up before it takes the second
    // request, and the second clean-up has not yet run when the reply is delivered.
    EXPECT_EQ(at_reply.get_future().get(), 1);
}

// The callback records the thread it runs on along with the reply, and the promise carries both
// back to the test. An empty source still has to give a PDF.
TEST(CompileCommand, AsyncDeliversOnAThreadOfTheService) {
    std::promise<std::pair<std::thread::id, CommandReply>> promise;
    tarvel::compile_quorel_command_async(R"({"source":""})", {}, [&](CommandReply r) {
        promise.set_value({std::this_thread::get_id(), std::move(r)});
    });
    auto [thread, reply] = promise.get_future().get();
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_TRUE(text_of(reply).starts_with("bytes:%PDF-")) << text_of(reply).substr(0, 80);
}

// An SVG reply: the first page, an empty A4 one on its white background.
const std::string kEmptyA4Svg =
    "bytes:<svg class=\"quorel-doc\" viewBox=\"0 0 595.2755905511812 841.8897637795276\" "
    "width=\"595.2755905511812pt\" height=\"841.8897637795276pt\" "
    "xmlns=\"http://www.w3.org/2000/svg\" "
    "xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns:h5=\"http://www.w3.org/1999/xhtml\">\n"
    "    <path class=\"quorel-shape\" fill=\"#ffffff\" fill-rule=\"nonzero\" "
    "d=\"M 0 0v 841.8898 h 595.2756 v -841.8898 Z \"/>\n"
    "    <g/>\n</svg>\n";

// Eight requests at once, of every kind, through the process-wide service
// and through a service whose compiler echoes; run under ThreadSanitizer by
// the sanitizer build.
TEST(CompileCommand, EightParallelRequestsAreAnsweredIndependently) {
    CompileService echoing(3, echo);
    struct Case {
        std::string request;
        std::string reply;
    };
    std::vector<Case> cases;
    for (int i = 0; i < 8; ++i) {
        std::string n = std::to_string(i);
        // Four kinds of request, two of each: an unknown variable, bad Base64, a forbidden name
        // and an SVG. The number i goes into the first three kinds and their expected errors, so a
        // reply handed to the wrong caller would show.
        switch (i % 4) {
            case 0:
                cases.push_back(
                    {R"({"source":"#doc)" + n + R"("})",
                     "error:error: unknown variable: doc" + n + "\n  at document.qrl:1:2"});
                break;
            case 1:
                cases.push_back({R"({"source":"a","files":{"media/)" + n + R"(":"QQ"}})",
                                 "error:The file \"media/" + n + "\" must be base64."});
                break;
            case 2:
                cases.push_back(
                    {R"({"source":"a","files":{"x)" + n + R"(":"QQ=="}})",
                     "error:The file \"x" + n +
                         "\" is not allowed: only files in media/ can come with a document."});
                break;
            case 3:
                cases.push_back(
                    {R"({"source":"","format":"svg","files":{"media/)" + n + R"(.png":"QUJD"}})",
                     kEmptyA4Svg});
                break;
        }
    }
    // Sized in advance, so each thread writes only its own elements and no lock is needed; the
    // checks below read them after the joins.
    std::vector<std::string> real(8), echoed(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // The index is captured by value, since the loop goes on changing i while the threads run.
        threads.emplace_back([&, i] {
            real[i] = text_of(tarvel::compile_quorel_command(cases[i].request, "/res"));
            echoed[i] =
                text_of(echoing.run(R"({"source":"s)" + std::to_string(i) + R"("})", "/res"));
        });
    }
    for (auto& thread : threads) thread.join();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(real[i], cases[i].reply) << i;
        EXPECT_EQ(echoed[i], "bytes:pdf|s" + std::to_string(i) + "|/res") << i;
    }
    // An upper bound and not an equality: how many threads the pool starts may depend on how the
    // requests happen to overlap.
    EXPECT_LE(echoing.pool().started_threads(), 3u);
}

}  // namespace
