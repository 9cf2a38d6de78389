#include "tarvel/app/run.hpp"
#include "tarvel/compile_worker.hpp"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace tarvel {

namespace {

// The application's resource directory: the folder of the executable;
// empty when the system cannot tell it.
std::filesystem::path resource_directory() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path();
}

}  // namespace

bool command_handler(const shell::CommandCall& call) {
    if (call.command() != "compile_quorel") return false;
    auto request = shell::string_arg(call.request(), "request");
    if (!request) {
        call.reply(shell::BridgeReply::of_error(request.error()));
        return true;
    }
    // Compiled in the worker process, so that no compilation can take the
    // window down. `done` runs on a thread of the worker client; the call's
    // reply hands the answer to the main thread itself.
    compile_quorel_in_worker(
        std::move(*request), resource_directory(), [call](CommandReply reply) {
            if (reply)
                call.reply(shell::BridgeReply::of_bytes(std::move(*reply)));
            else
                call.reply(shell::BridgeReply::of_error(std::move(reply.error())));
        });
    return true;
}

}  // namespace tarvel
