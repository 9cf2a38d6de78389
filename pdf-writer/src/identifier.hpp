#pragma once
// The file identifier that the writer derives from the content when the
// caller gives none.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdfw/settings.hpp"

namespace pdfw::detail {

// The objects an identifier is made of, in number order.
class IdentifierObjects {
  public:
    virtual ~IdentifierObjects() = default;
    virtual std::size_t count() const = 0;
    virtual std::string_view body(std::size_t i) const = 0;
    // The digests of body i's pieces, made by `piece_digests`, where they
    // are known (empty where not): they are then not made again.
    virtual std::span<const DeflatedPages::Digest> known(std::size_t i) const = 0;
};

// 32 hexadecimal digits: a hash over the objects' bodies in number order.
// Each body is hashed in pieces, the pieces in shares beside the caller
// where `beside` is given (and waited for here); the result is the same
// either way, and for the same objects always the same.
std::string content_identifier(const IdentifierObjects& objects, Beside* beside);

// The digests of a body's pieces, as the identifier makes them.
std::vector<DeflatedPages::Digest> piece_digests(std::string_view body);

// The digest of a body that is one piece (false, and none made, for a
// longer one): what `piece_digests` gives it, without a vector.
bool single_piece_digest(std::string_view body, DeflatedPages::Digest& digest);

}  // namespace pdfw::detail
