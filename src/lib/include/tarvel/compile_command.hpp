#pragma once
// The application's one command of its own, `compile_quorel`.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tarvel {

// Success: the output bytes (a PDF file, or the SVG text as UTF-8).
// Failure: the one error text the page receives as the rejection value.
using CommandReply = std::expected<std::vector<std::uint8_t>, std::string>;

// Runs one call of the command: reads and checks the request text, decodes
// its files, compiles on the pool for blocking work and gives the reply.
// Blocks the calling thread until the reply is ready; safe to call from
// several threads at once.
CommandReply compile_quorel_command(std::string request_text,
                                    std::filesystem::path resource_dir);

// The same, without blocking: `done` is called once with the reply, on a
// thread of the service's own (never on the caller's).
void compile_quorel_command_async(std::string request_text, std::filesystem::path resource_dir,
                                  std::function<void(CommandReply)> done);

}  // namespace tarvel
