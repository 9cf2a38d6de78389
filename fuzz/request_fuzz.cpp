// Fuzz target for the compile request reader and the service's checks in
// front of the compiler: any request text gets a reply (bytes or an error
// text), never a crash. The document compiler is a stand-in that accepts
// whatever reaches it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quorel/utils/no_destructor.hpp"
#include "tarvel/compile_command.hpp"
#include "tarvel/quorel/compile_document.hpp"
#include "tarvel/request.hpp"

namespace {

tarvel::CompileService& service() {
    static quorel::NoDestructor<tarvel::CompileService> instance(
        1, [](tarvel::DocumentRequest) -> tarvel::CommandReply { return std::vector<uint8_t>{1}; });
    return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    auto request = tarvel::read_request(text);
    if (!request && request.error().empty()) __builtin_trap();
    auto reply = service().run(std::move(text), {});
    if (!reply && reply.error().empty()) __builtin_trap();
    return 0;
}
