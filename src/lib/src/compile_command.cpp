#include "tarvel/compile_command.hpp"

#include <thread>

namespace tarvel {

CommandReply compile_quorel_command(std::string request_text,
                                    std::filesystem::path resource_dir) {
    (void)request_text;
    (void)resource_dir;
    // No compiler is linked in yet: every request gets the generic failure text.
    return std::unexpected(std::string("The Quorel compiler could not compile the document."));
}

void compile_quorel_command_async(std::string request_text, std::filesystem::path resource_dir,
                                  std::function<void(CommandReply)> done) {
    std::thread([request = std::move(request_text), dir = std::move(resource_dir),
                 done = std::move(done)]() mutable {
        done(compile_quorel_command(std::move(request), std::move(dir)));
    }).detach();
}

}  // namespace tarvel
