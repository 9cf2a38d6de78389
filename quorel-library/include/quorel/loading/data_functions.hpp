#pragma once
// The data-loading functions of the library: `read`, `json`, `toml`, `yaml`
// and `cbor`, each decoder with its deprecated `decode` and its `encode` in
// its scope. (`csv` is in csv.hpp, `xml` in xml.hpp.)
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

const NativeFuncRecord& read_record();
const NativeFuncRecord& json_record();
const NativeFuncRecord& toml_record();
const NativeFuncRecord& yaml_record();
const NativeFuncRecord& cbor_record();

// The default of `read`'s `encoding`: a new string "utf8" on every call.
Value read_encoding_default();

}  // namespace quorel
