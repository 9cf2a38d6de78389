#pragma once
// Start-up of the program.

#include "tarvel/shell/command_call.hpp"

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace tarvel {

// Routes the application's own commands; true when it has taken the call.
bool command_handler(const shell::CommandCall& call);

// The header of a compile reply that holds its warnings: a JSON list of their
// texts in ASCII, without the ones that no longer fit in `warnings_header_limit`
// bytes.
inline constexpr const char* warnings_header = "Tarvel-Warnings";
inline constexpr std::size_t warnings_header_limit = 32 * 1024;
std::string warnings_header_value(const std::vector<std::string>& warnings);

// Runs `work` on a new thread with the given stack size and waits for it.
// The error is "unable to create thread with 8MiB stack: " and the system's.
std::expected<void, std::string> run_on_context_thread(std::function<void()> work,
                                                       std::size_t stack_size);

inline constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;

// Builds and runs the shell; does not return.
[[noreturn]] void run();

// True when the program was started as a compile worker.
bool is_compile_worker(int argc, char** argv);
// Serves the window that started this process; does not return.
[[noreturn]] void run_compile_worker();

}  // namespace tarvel
