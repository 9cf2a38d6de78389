#include "tarvel/compile_command.hpp"

#include "tarvel/base64.hpp"
#include "tarvel/blocking_pool.hpp"
#include "tarvel/quorel/compile_document.hpp"
#include "tarvel/quorel/compiler.hpp"
#include "tarvel/request.hpp"

#include <algorithm>
#include <memory>
#include <new>
#include <thread>

namespace tarvel {
namespace {

// Steps that run before the compilation: read the request, check the
// format, decode the files. The error is the reply text.
std::expected<DocumentRequest, std::string> prepare(std::string_view request_text,
                                                    std::filesystem::path resource_dir) {
    auto request = read_request(request_text);
    if (!request) return std::unexpected("The request is wrong: " + request.error());

    bool svg = false;
    if (request->format && *request->format != "pdf") {
        if (*request->format != "svg")
            return std::unexpected("The format \"" + *request->format +
                                   "\" is not one: pdf or svg.");
        svg = true;
    }

    RequestFiles files;
    for (auto& [name, text] : request->files) {
        auto bytes = decode_base64(text);
        if (!bytes) return std::unexpected("The file \"" + name + "\" must be base64.");
        std::string().swap(text);  // the Base64 text is no longer needed
        files.emplace(name, std::move(*bytes));
    }
    return DocumentRequest{std::move(request->source), std::move(files), svg,
                           std::move(resource_dir)};
}

// What the last compilation on this pool thread left to drop (its syntax
// tree alone takes ~13 ms to drop at 400 pages): dropped by the clean-up
// that follows its reply, on the same thread.
thread_local std::shared_ptr<void> left_to_drop;

// The compilation, its warnings in the reply (and in the caller's list, when it
// asked for one).
CommandReply compile_with_warnings(DocumentRequest request) {
    std::vector<std::string> warnings;
    std::vector<std::string>* asked = request.warnings;
    request.warnings = &warnings;
    request.leftovers = &left_to_drop;
    DocumentReply reply = compile_document(std::move(request));
    if (asked) *asked = warnings;
    if (!reply) return std::unexpected(std::move(reply.error()));
    return CompileOutput{std::move(*reply), std::move(warnings)};
}

CommandReply flatten(std::expected<CommandReply, std::string> outcome) {
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    return std::move(*outcome);
}

// Then the trim finds the document's memory free.
void clean_up_after_reply() {
    left_to_drop.reset();
    release_memory_after_request();
}

}  // namespace

CompileService& process_compile_service() {
    // Never torn down: a compilation may still be running when the process ends.
    alignas(CompileService) static unsigned char storage[sizeof(CompileService)];
    static CompileService& service = []() -> CompileService& {
        start_library_threads();
        return *::new (storage) CompileService();
    }();
    return service;
}

std::size_t CompileService::default_pool_size() {
    return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}

// The request's leftovers are dropped and the heaps trimmed (a walk of
// every heap, about 14 ms after an edit of a 400-page report) once the reply
// is on its way.
CompileService::CompileService(std::size_t pool_size)
    : CompileService(pool_size, compile_with_warnings, clean_up_after_reply) {}

CompileService::CompileService(std::size_t pool_size, DocumentCompiler compiler,
                               std::function<void()> after_reply)
    : pool_(std::make_unique<BlockingPool>(pool_size)),
      compiler_(std::move(compiler)),
      after_reply_(std::move(after_reply)) {}

// The queued work uses the compiler: the pool goes first.
CompileService::~CompileService() {
    pool_.reset();
}

CommandReply CompileService::run(std::string request_text, std::filesystem::path resource_dir,
                                 std::vector<std::string>* warnings) {
    auto prepared = prepare(request_text, std::move(resource_dir));
    std::string().swap(request_text);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    // `run` waits for the compilation, so the caller's string outlives it.
    prepared->warnings = warnings;
    std::function<CommandReply()> work = [this, &prepared] {
        return compiler_(std::move(*prepared));
    };
    return flatten(pool_->run(work, after_reply_));
}

std::expected<void, std::string> CompileService::run_on_pool(const std::function<void()>& work) {
    std::function<bool()> call = [&work] {
        work();
        return true;
    };
    auto ran = pool_->run(call);
    if (!ran) return std::unexpected(std::move(ran.error()));
    return {};
}

void CompileService::run_async(std::string request_text, std::filesystem::path resource_dir,
                               std::function<void(CommandReply)> done) {
    std::uint64_t task = BlockingPool::next_task_number();
    // Already on a pool thread, the compilation runs right there rather than
    // waiting for a second pool thread.
    auto job = [this, task, text = std::move(request_text), dir = std::move(resource_dir),
                done]() mutable {
        std::function<CommandReply()> work = [&]() -> CommandReply {
            auto prepared = prepare(text, std::move(dir));
            std::string().swap(text);
            if (!prepared) return std::unexpected(std::move(prepared.error()));
            return compiler_(std::move(*prepared));
        };
        CommandReply reply = flatten(BlockingPool::guarded(task, work));
        try {
            done(std::move(reply));
        } catch (...) {
            // The reply is delivered; a fault of the receiver must not end the pool thread.
        }
        if (after_reply_) after_reply_();
    };
    if (!pool_->submit(std::move(job))) done(std::unexpected(BlockingPool::cancelled_text(task)));
}

CommandReply compile_quorel_command(std::string request_text, std::filesystem::path resource_dir,
                                    std::vector<std::string>* warnings) {
    return process_compile_service().run(std::move(request_text), std::move(resource_dir),
                                         warnings);
}

void compile_quorel_command_async(std::string request_text, std::filesystem::path resource_dir,
                                  std::function<void(CommandReply)> done) {
    process_compile_service().run_async(std::move(request_text), std::move(resource_dir),
                                        std::move(done));
}

}  // namespace tarvel
