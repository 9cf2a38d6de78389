// Fuzz target for the package manifest reader: the input is `quorel.toml`.
// Any bytes give a manifest or an error that says why, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quorel/loading/package_manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto manifest =
        quorel::parse_package_manifest(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!manifest && manifest.error().view().empty()) __builtin_trap();
    return 0;
}
