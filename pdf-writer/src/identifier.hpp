#pragma once
// The file identifier that the writer derives from the content when the
// caller gives none.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdfw/settings.hpp"

namespace pdfw::detail {

// 32 hexadecimal digits: a hash over the objects' bodies in number order.
// Each body is hashed in pieces, the pieces in shares beside the caller
// where `beside` is given (and waited for here); the result is the same
// either way, and for the same objects always the same. `known[i]`, where
// given and not null, holds the digests of body i's pieces, made by
// `piece_digests`, which are then not made again.
std::string content_identifier(std::span<const std::string_view> bodies,
                               std::span<const std::vector<DeflatedPages::Digest>* const> known,
                               Beside* beside);

// The digests of a body's pieces, as the identifier makes them.
std::vector<DeflatedPages::Digest> piece_digests(std::string_view body);

}  // namespace pdfw::detail
