#pragma once
// The texts of the library's common failures. They run only on the failure
// path, so callers build no text until a failure is known.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/type.hpp"

namespace quorel {

// Variables.
HintedMessage unknown_variable_hints(std::string_view name);
HintedMessage unknown_variable_math_hints(std::string_view name, bool defined_in_code);
SharedString cannot_mutate_constant(std::string_view name);
// The hint for errors about calling a local that hides a library function.
SharedString shadowed_global_hint(std::string_view name);

// Fields of content: the element has no such field, or its value is not known yet.
enum class MissingField : uint8_t { no_such_field, not_available };
SharedString missing_field_message(std::string_view element, std::string_view field_repr,
                                   MissingField why);
SharedString missing_field_no_default(std::string_view element, std::string_view field_repr,
                                      MissingField why);

// Keys, given by their repr.
SharedString dict_missing_key_message(std::string_view key_repr);
SharedString dict_missing_key_no_default(std::string_view key_repr);
SharedString arguments_missing_key(std::string_view key_repr);
SharedString arguments_missing_key(int64_t key);
// Keys a cast left over: "unexpected key(s) "a" and "b", valid keys are "x",
// "y", and "z"", each key in double quotes as it stands; no valid keys, no
// second half.
SharedString unexpected_keys(std::span<const std::string_view> keys,
                             std::optional<std::span<const std::string_view>> valid);

// Indices; lengths in bytes or items.
SharedString string_index_out_of_bounds(int64_t index, std::size_t len);
SharedString string_not_char_boundary(int64_t index);
SharedString string_index_no_default(int64_t index, std::size_t len);
SharedString byte_index_out_of_bounds(int64_t index, std::size_t len);
SharedString byte_index_no_default(int64_t index, std::size_t len);
SharedString array_index_out_of_bounds(int64_t index, std::size_t len);
SharedString array_index_no_default(int64_t index, std::size_t len);

// Fields of other values.
SharedString missing_value_field(Type type, std::string_view field);
SharedString fieldless_type(Type type);

HintedMessage decimal_float_mix_error();
HintedMessage citation_in_isolation_error();

// Internal faults; they throw `InternalError`.
inline constexpr uint8_t label_field_id = 255;
[[noreturn]] void style_property_type_mismatch(std::string_view element, uint8_t field,
                                               std::span<const std::string_view> field_names,
                                               std::string_view value_debug);
[[noreturn]] void content_refcount_overflow();

// Floats to and from bytes.
enum class Endian : uint8_t { little, big };
MessageResult<double> float_from_bytes(std::span<const uint8_t> bytes, Endian endian);
MessageResult<std::vector<uint8_t>> float_to_bytes(double value, Endian endian, int64_t size);

}  // namespace quorel
