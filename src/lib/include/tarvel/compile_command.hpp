#pragma once
// The application's one command of its own, `compile_quorel`.

#include "tarvel/quorel/output_bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarvel {

struct DocumentRequest;

// What a compilation gives: the output bytes (a PDF file, or the SVG text as
// UTF-8) and its warnings, one "warning: ..." block each.
struct CompileOutput {
    OutputBytes bytes;
    std::vector<std::string> warnings;

    CompileOutput() = default;
    CompileOutput(OutputBytes output, std::vector<std::string> blocks = {})
        : bytes(std::move(output)), warnings(std::move(blocks)) {}
    CompileOutput(std::vector<std::uint8_t> output, std::vector<std::string> blocks = {})
        : bytes(std::move(output)), warnings(std::move(blocks)) {}
};

// Failure: the one error text the page receives as the rejection value.
using CommandReply = std::expected<CompileOutput, std::string>;

// Runs one call of the command: reads and checks the request text, decodes
// its files, compiles on the pool for blocking work and gives the reply.
// Blocks the calling thread until the reply is ready; safe to call from
// several threads at once.
// With `warnings` set, the compilation's warnings are written there too,
// also when it fails.
CommandReply compile_quorel_command(std::string request_text, std::filesystem::path resource_dir,
                                    std::vector<std::string>* warnings = nullptr);

// The same, without blocking: `done` is called once with the reply, on a
// thread of the service's own (never on the caller's).
void compile_quorel_command_async(std::string request_text, std::filesystem::path resource_dir,
                                  std::function<void(CommandReply)> done);

class BlockingPool;

// The command's machinery: the request checks and a bounded pool for the
// compilations. The two functions above use one process-wide service that
// is never torn down; tests build their own with another document compiler.
class CompileService {
  public:
    using DocumentCompiler = std::function<CommandReply(DocumentRequest)>;

    static std::size_t default_pool_size();

    // With the program's compiler; after each reply the freed memory is
    // handed back (release_memory_after_request).
    explicit CompileService(std::size_t pool_size = default_pool_size());
    // `after_reply` (which must not throw) runs on the pool thread after each
    // reply is handed over: clean-up the caller need not wait for.
    CompileService(std::size_t pool_size, DocumentCompiler compiler,
                   std::function<void()> after_reply = {});
    // Waits for the queued compilations.
    ~CompileService();

    CommandReply run(std::string request_text, std::filesystem::path resource_dir,
                     std::vector<std::string>* warnings = nullptr);
    void run_async(std::string request_text, std::filesystem::path resource_dir,
                   std::function<void(CommandReply)> done);

    // Runs `work` on one of the service's compile threads and waits for it,
    // for a caller that compiles in its own way (a developer's tool): the
    // work gets the stack a compilation needs. A fault inside it gives the
    // failure text, as `run` does.
    std::expected<void, std::string> run_on_pool(const std::function<void()>& work);

    const BlockingPool& pool() const { return *pool_; }

  private:
    std::unique_ptr<BlockingPool> pool_;
    DocumentCompiler compiler_;
    std::function<void()> after_reply_;
};

// The one service of the process that the two functions above use.
CompileService& process_compile_service();

}  // namespace tarvel
