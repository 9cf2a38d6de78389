#include "tarvel/app/run.hpp"

#include "tarvel/app/embedded_assets.hpp"
#include "tarvel/app/generated_context.hpp"

#include "quorel/utils/process_memory.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>

namespace tarvel {

namespace {

[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(101);
}

// The window smoke test hands a test build a script to run in the page with
// the page's permissions; the program users run has no such door.
std::string smoke_script() {
#ifndef TARVEL_TEST_HOOKS
    return {};
#else
    const char* path = std::getenv("TARVEL_SMOKE_SCRIPT");
    if (!path || !*path) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) fatal(std::string("cannot read the smoke test script ") + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
#endif
}

}  // namespace

void run() {
    // Before any thread starts: every compilation reuses what the last freed.
    quorel::keep_freed_memory_for_reuse();
    shell::ShellBuilder builder;
    builder.plugin(shell::Plugin::dialog)
        .plugin(shell::Plugin::fs)
        .invoke_handler(command_handler)
        .setup([] { return true; });
    if (std::string script = smoke_script(); !script.empty())
        builder.smoke_script(std::move(script));

    std::optional<AppContext> context;
    std::string fault;
    auto started = run_on_context_thread(
        [&] {
            try {
                context = generated_context(embedded_assets());
            } catch (const std::exception& e) {
                fault = e.what();
            } catch (...) {
                fault = "unknown fault";
            }
        },
        kContextStackSize);
    if (!started) fatal(started.error());
    if (!context) {
        std::fprintf(stderr, "the generated context panicked during its creation: %s\n",
                     fault.c_str());
        std::exit(101);
    }

    auto shell = builder.build(shell_context_of(*context));
    if (!shell) fatal("error while running Tarvel: " + shell.error());
    std::exit((*shell)->run());
}

}  // namespace tarvel
