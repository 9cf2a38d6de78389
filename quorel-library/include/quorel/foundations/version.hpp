#pragma once
// Version numbers: any count of unsigned 32-bit components, counted as
// extended by zeros (1.0 equals 1). Included by the value header, so it needs
// no complete `Value`.
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/scope.hpp"
#include "quorel/utils/shared_vector.hpp"

namespace quorel {

class Value;

struct Version {
    SharedVector<uint32_t> components;  // as written, trailing zeros kept
};

Version version_from_components(std::span<const uint32_t> components);

// Component by component over the longer length, a missing one counting as 0.
bool versions_equal(const Version& a, const Version& b);
std::strong_ordering compare_versions(const Version& a, const Version& b);

// The component at `index` (negative counts from the back of the written
// components); 0 past the end. "component index out of bounds (index: {},
// len: {})" before the front.
MessageResult<uint32_t> version_at(const Version& version, int64_t index);
// `major`, `minor` and `patch`, when the version has that component; else
// "unknown version component".
MessageResult<uint32_t> version_field(const Version& version, std::string_view field);
// "1.2.3"; the empty version is the empty text.
std::string display_version(const Version& version);

// One argument of `version(..)`: an integer is one component, an array its
// elements in order. Fails with the first element's error.
HintedMessageResult<std::vector<uint32_t>> cast_version_component(const Value& value);

const NativeFuncRecord& version_constructor_record();
std::span<const NativeFuncRecord> version_method_records();
// at
Scope build_version_scope();

}  // namespace quorel
