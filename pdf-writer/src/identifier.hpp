#pragma once
// The file identifier that the writer derives from the content when the
// caller gives none.
#include <string>
#include <vector>

#include "pdfw/settings.hpp"

namespace pdfw::detail {

// 32 hexadecimal digits: a hash over the objects' bodies in number order.
// Each body is hashed in pieces, the pieces in shares beside the caller
// where `beside` is given (and waited for here); the result is the same
// either way, and for the same objects always the same.
std::string content_identifier(const std::vector<std::string>& objects, Beside* beside);

}  // namespace pdfw::detail
