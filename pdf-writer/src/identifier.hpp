#pragma once
// The file identifier that the writer derives from the content when the
// caller gives none.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdfw/settings.hpp"

namespace pdfw::detail {

// An object as the identifier reads it: its body and the digests of its
// pieces, made by `piece_digests`, where they are known (empty where not):
// they are then not made again.
struct IdentifierObject {
    std::string_view body;
    std::span<const DeflatedPages::Digest> known;
};

// 32 hexadecimal digits: a hash over the objects' bodies, given in number
// order.
// Each body is hashed in pieces, the pieces in shares beside the caller
// where `beside` is given (and waited for here); the result is the same
// either way, and for the same objects always the same.
std::string content_identifier(std::span<const IdentifierObject> objects, Beside* beside);

// The digests of a body's pieces, as the identifier makes them.
std::vector<DeflatedPages::Digest> piece_digests(std::string_view body);

// The digest of a body that is one piece (false, and none made, for a
// longer one): what `piece_digests` gives it, without a vector.
bool single_piece_digest(std::string_view body, DeflatedPages::Digest& digest);

}  // namespace pdfw::detail
