#pragma once
// The `--image-info` listing: an image element built from a file, loaded as
// layout would load it, and described in one line.
#include <optional>
#include <string>

namespace quorel_cli {

// With `as_bytes` the element is built from the file's bytes, else from its
// path; `format` is the code given as the element's `format`.
int image_info(const std::string& path, bool as_bytes, const std::optional<std::string>& format);

}  // namespace quorel_cli
