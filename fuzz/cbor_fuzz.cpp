// Fuzz target for the CBOR reader, which data loading goes
// through: any bytes give a value or an error that says why, never a
// crash. A value read is printed and written back as CBOR, since a
// reader can build shapes (depth, sharing, sizes) the writer must survive.
#include <cstddef>
#include <cstdint>
#include <span>

#include "quorel/foundations/repr.hpp"
#include "quorel/loading/data_values.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto value = quorel::read_cbor_value(std::span<const uint8_t>(data, size));
    if (!value) {
        if (value.error().message.empty()) __builtin_trap();
        return 0;
    }
    auto printed = quorel::repr_value(*value);
    if (printed.view().empty()) __builtin_trap();
    auto written = quorel::serialize_value_cbor(*value);
    (void)written;
    return 0;
}
