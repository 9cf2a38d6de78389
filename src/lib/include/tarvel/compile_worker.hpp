#pragma once
// Compilations in a worker process of the program, so that a compilation
// that crashes (or a system library that aborts under it) ends the worker
// and never the window with its unsaved edits. The worker is started on
// the first request and again after it ended; it keeps the compile
// service's caches between requests. A worker whose process-wide file-id
// table is three quarters full announces that it retires: it finishes what
// it was given and ends, and the next request starts a fresh one.

#include "tarvel/compile_command.hpp"

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

// The reply of every request a worker had not answered when it ended.
inline constexpr std::string_view worker_stopped_text = "the compiler stopped unexpectedly";

// The program argument that makes the program a compile worker.
inline constexpr std::string_view compile_worker_argument = "--compile-worker";

// Set in the environment of every worker.
inline constexpr std::string_view worker_environment_flag = "TARVEL_COMPILE_WORKER";

// The file-id count at which a worker retires (3/4 of the 65,535 ids).
inline constexpr std::size_t worker_retire_file_ids = 49'152;

// The window's side: hands requests to the worker and its replies back.
class CompileWorker {
  public:
    struct Launch {
        std::filesystem::path program = "/proc/self/exe";
        std::vector<std::string> arguments{std::string(compile_worker_argument)};
        // "NAME=value" entries added to the program's environment.
        std::vector<std::string> environment;
    };

    // Workers of this program.
    CompileWorker();
    explicit CompileWorker(Launch launch);
    // Ends the running worker; requests it had not answered get the stopped
    // text.
    ~CompileWorker();
    CompileWorker(const CompileWorker&) = delete;
    CompileWorker& operator=(const CompileWorker&) = delete;

    // `done` is called once with the reply, on a thread of the worker client.
    void run_async(std::string request_text, std::filesystem::path resource_dir,
                   std::function<void(CommandReply)> done);
    CommandReply run(std::string request_text, std::filesystem::path resource_dir);

    // The process id of the running worker, none before the first request
    // and after it ended.
    std::optional<pid_t> worker_pid() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

// The process-wide client for the window: workers of this program.
void compile_quorel_in_worker(std::string request_text, std::filesystem::path resource_dir,
                              std::function<void(CommandReply)> done);

// The worker's side: reads requests from the socket `fd` and answers each
// when `service` has compiled it. Ends the process when the window closes
// the socket (at once) or after it retired and its work is done.
// `received`, when set, sees each request's text before it is compiled.
[[noreturn]] void serve_compile_worker(int fd, CompileService& service,
                                       std::function<void(std::string_view)> received = {});

// The worker's socket in a worker process.
inline constexpr int compile_worker_fd = 3;

}  // namespace tarvel
