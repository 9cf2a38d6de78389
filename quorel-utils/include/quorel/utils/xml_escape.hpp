#pragma once
// Escaping for XML text and double-quoted attribute values: `&`, `<`, `>`
// and `"` become entity references, every other byte stays as it is.
#include <string>
#include <string_view>

namespace quorel {

// Appends `text`, escaped, to `out`.
void append_xml_escaped(std::string& out, std::string_view text);
std::string xml_escaped(std::string_view text);

}  // namespace quorel
