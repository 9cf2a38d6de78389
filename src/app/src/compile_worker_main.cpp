/*
 * Tells from the command line whether this process is a compile worker and, if so, answers compile
 * requests with the process-wide service.
 */
#include "tarvel/app/run.hpp"
#include "tarvel/compile_worker.hpp"

#include "quorel/utils/process_memory.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tarvel {

bool is_compile_worker(int argc, char** argv) {
    // The count is tested first, so argv[1] is read only when it exists.
    return argc == 2 && compile_worker_argument == argv[1];
}

void run_compile_worker() {
    quorel::keep_freed_memory_for_reuse();
    std::function<void(std::string_view)> received;
#ifdef TARVEL_TEST_HOOKS
    // The window smoke test learns here which worker to end during which
    // compilation.
    if (const char* script = std::getenv("TARVEL_SMOKE_SCRIPT"); script && *script)
        received = [](std::string_view request) {
            // The view need not end in a terminator, so the precision bounds the read, at 60
            // bytes.
            std::fprintf(stderr, "compile worker %d: %.*s\n", static_cast<int>(::getpid()),
                         static_cast<int>(std::min<std::size_t>(request.size(), 60)),
                         request.data());
        };
#endif
    serve_compile_worker(compile_worker_fd, process_compile_service(), std::move(received));
}

}  // namespace tarvel
