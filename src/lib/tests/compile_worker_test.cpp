#include "tarvel/compile_worker.hpp"

#include "tarvel/quorel/compile_document.hpp"

#include "quorel/syntax/file_id.hpp"
#include "quorel/syntax/file_id_table.hpp"
#include "quorel/syntax/project_path.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

namespace {

using tarvel::CommandReply;
using tarvel::CompileWorker;
using tarvel::DocumentRequest;

CommandReply bytes_of(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The document compiler of the test workers: the source says what to do.
CommandReply scripted(DocumentRequest request) {
    const std::string& source = request.source;
    if (source == "abort") std::abort();
    if (source == "sleep") {
        std::this_thread::sleep_for(std::chrono::seconds(30));
        return bytes_of("slept");
    }
    if (source == "warn")
        return tarvel::CompileOutput({'%', 'P'}, {"warning: a", "", "warning: b\n  hint: c"});
    if (source == "ids")
        return bytes_of(std::to_string(quorel::syntax::FileIdTable::global().size()));
    if (source.starts_with("intern ")) {
        // Fresh paths, never interned before in this process.
        static std::atomic<int> next{0};
        int count = std::stoi(source.substr(7));
        for (int i = 0; i < count; ++i) {
            auto path = quorel::syntax::ProjectPath::normalize("/f" + std::to_string(next++));
            auto id = quorel::FileId::intern(std::nullopt, path);
            if (!id) return std::unexpected(std::string(id.error().view()));
        }
        return bytes_of("interned");
    }
    return bytes_of("compiled " + source);
}

// Started as a worker by the tests below (every worker gets the flag), the
// test program serves before any test runs.
const int serving_as_worker = [] {
    if (std::getenv(tarvel::worker_environment_flag.data()) == nullptr) return 0;
    static tarvel::CompileService service(4, scripted);
    tarvel::serve_compile_worker(tarvel::compile_worker_fd, service);
}();

CompileWorker::Launch test_worker() {
    return {"/proc/self/exe", {}, {}};
}

std::string text_of(const CommandReply& reply) {
    return reply ? std::string(reply->bytes.begin(), reply->bytes.end()) : "error:" + reply.error();
}

std::string request(std::string_view source) {
    return R"({"source":")" + std::string(source) + R"("})";
}

TEST(CompileWorker, AnswersFromOneWorkerThatOutlivesRequests) {
    CompileWorker worker(test_worker());
    EXPECT_FALSE(worker.worker_pid());
    EXPECT_EQ(text_of(worker.run(request("a"), "/res")), "compiled a");
    auto pid = worker.worker_pid();
    ASSERT_TRUE(pid);
    EXPECT_NE(*pid, ::getpid());
    // The request checks run in the worker and their text comes back.
    EXPECT_EQ(text_of(worker.run("{", {})),
              "error:The request is wrong: EOF while parsing an object at line 1 column 1");
    // Concurrent requests are each answered with their own reply.
    std::vector<std::string> replies(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&worker, &replies, i] {
            replies[i] = text_of(worker.run(request(std::to_string(i)), {}));
        });
    for (auto& thread : threads) thread.join();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(replies[i], "compiled " + std::to_string(i));
    EXPECT_EQ(worker.worker_pid(), pid);
    // Warnings come back beside the bytes, in order, an empty one included.
    auto warned = worker.run(request("warn"), {});
    ASSERT_TRUE(warned) << warned.error();
    EXPECT_EQ(warned->bytes, (std::vector<std::uint8_t>{'%', 'P'}));
    EXPECT_EQ(warned->warnings,
              (std::vector<std::string>{"warning: a", "", "warning: b\n  hint: c"}));
    EXPECT_TRUE(worker.run(request("a"), {})->warnings.empty());
}

TEST(CompileWorker, AWorkerThatDiesIsReplacedAndItsRequestsAnswered) {
    CompileWorker worker(test_worker());
    EXPECT_EQ(text_of(worker.run(request("a"), {})), "compiled a");
    // A compilation that crashes the worker.
    EXPECT_EQ(text_of(worker.run(request("abort"), {})), "error:the compiler stopped unexpectedly");
    EXPECT_EQ(text_of(worker.run(request("b"), {})), "compiled b");
    // A worker killed during a long compilation.
    auto pid = worker.worker_pid();
    ASSERT_TRUE(pid);
    std::promise<CommandReply> slow;
    worker.run_async(request("sleep"), {},
                     [&slow](CommandReply reply) { slow.set_value(std::move(reply)); });
    ASSERT_EQ(::kill(*pid, SIGKILL), 0);
    auto killed = slow.get_future();
    ASSERT_EQ(killed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(text_of(killed.get()), "error:the compiler stopped unexpectedly");
    EXPECT_EQ(text_of(worker.run(request("c"), {})), "compiled c");
    EXPECT_NE(worker.worker_pid(), pid);
}

TEST(CompileWorker, AWorkerStartsNoWorkerOfItsOwn) {
    // What a worker would see when it asked for one.
    ::setenv(tarvel::worker_environment_flag.data(), "1", 1);
    CompileWorker nested(test_worker());
    auto reply = nested.run(request("a"), {});
    ::unsetenv(tarvel::worker_environment_flag.data());
    EXPECT_EQ(text_of(reply),
              "error:the compiler could not be started: a compile worker starts no worker");
}

TEST(CompileWorker, EndingTheClientAnswersWhatIsStillRunning) {
    std::promise<CommandReply> slow;
    {
        CompileWorker worker(test_worker());
        worker.run_async(request("sleep"), {},
                         [&slow](CommandReply reply) { slow.set_value(std::move(reply)); });
    }
    EXPECT_EQ(text_of(slow.get_future().get()), "error:the compiler stopped unexpectedly");
}

TEST(CompileWorker, AWorkerRetiresBeforeItsFileIdsRunOut) {
    CompileWorker worker(test_worker());
    // Together more ids than one process has: the first request leaves the
    // worker past its retirement mark, and the second goes to a fresh one.
    EXPECT_EQ(text_of(worker.run(request("intern 60000"), {})), "interned");
    EXPECT_EQ(text_of(worker.run(request("intern 10000"), {})), "interned");
    auto ids = text_of(worker.run(request("ids"), {}));
    EXPECT_LT(std::stoul(ids), tarvel::worker_retire_file_ids) << ids;
    // Within one request the table's own limit still answers.
    EXPECT_EQ(text_of(worker.run(request("intern 70000"), {})), "error:out of file ids");
    EXPECT_EQ(text_of(worker.run(request("a"), {})), "compiled a");
}

}  // namespace
