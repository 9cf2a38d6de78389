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

std::string warnings_header_value(const std::vector<std::string>& warnings) {
    // A header holds no line break and no byte above 0x7F: the JSON text
    // escapes both. A page shows a few warnings, not thousands.
    nlohmann::json list = nlohmann::json::array();
    std::size_t size = 2;
    for (const auto& warning : warnings) {
        std::string item =
            nlohmann::json(warning).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
        size += item.size() + 1;
        if (size > warnings_header_limit) break;
        list.push_back(warning);
    }
    return list.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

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
    compile_quorel_in_worker(std::move(*request), resource_directory(), [call](CommandReply reply) {
        if (reply) {
            auto answer = shell::BridgeReply::of_bytes(std::move(reply->bytes).take());
            if (!reply->warnings.empty())
                answer.headers.emplace_back(warnings_header,
                                            warnings_header_value(reply->warnings));
            call.reply(std::move(answer));
        } else
            call.reply(shell::BridgeReply::of_error(std::move(reply.error())));
    });
    return true;
}

}  // namespace tarvel
