// Fuzz target for the JSON reader, which data loading goes
// through: any bytes give a value or an error that says why, never a
// crash. A value read is printed and written back as JSON, since a
// reader can build shapes (depth, sharing, sizes) the writer must survive.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "quorel/foundations/repr.hpp"
#include "quorel/loading/data_values.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = quorel::read_json_value(text);
    if (!value) {
        if (value.error().message.empty()) __builtin_trap();
        return 0;
    }
    auto printed = quorel::repr_value(*value);
    if (printed.view().empty()) __builtin_trap();
    auto written = quorel::serialize_value_json(*value);
    (void)written;
    return 0;
}
