#pragma once
// The file identifier that the writer derives from the content when the
// caller gives none.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdfw/settings.hpp"
#include "quorel/utils/hasher128.hpp"

namespace pdfw::detail {

// An object as the identifier reads it: its body and the digests of its
// pieces, made by `piece_digests`, where they are known (empty where not):
// they are then not made again.
struct IdentifierObject {
    std::string_view body;
    std::span<const DeflatedPages::Digest> known;
};

// The identifier's join of a file, kept for the next one: the words it fed
// after the count of objects (each object's length and its pieces'
// digests) in blocks of `kBlockObjects` objects, the joiner's state before
// each block, and the result. The next file's join starts from the state
// before the first block whose words differ, and shares the blocks that do
// not.
struct IdentifierJoin {
    static constexpr std::size_t kBlockObjects = 256;
    std::size_t count = 0;
    std::vector<std::shared_ptr<const std::vector<std::uint64_t>>> blocks;
    std::vector<quorel::Hasher128> states;
    quorel::Hash128 result{};
};

// 32 hexadecimal digits: a hash over the objects' bodies, given in number
// order.
// Each body is hashed in pieces, the pieces in shares beside the caller
// where `beside` is given (and waited for here); the result is the same
// either way, and for the same objects always the same. Where `last` is
// given, the join goes on from its states; where `join` is given, this
// file's join is left there for the next one.
// `meanwhile`, where given, is run by the caller once the hashing is
// started beside and before it is waited for.
std::string content_identifier(std::span<const IdentifierObject> objects, Beside* beside,
                               const IdentifierJoin* last = nullptr, IdentifierJoin* join = nullptr,
                               const std::function<void()>& meanwhile = {});

// The digests of a body's pieces, as the identifier makes them.
std::vector<DeflatedPages::Digest> piece_digests(std::string_view body);

// The digest of a body that is one piece (false, and none made, for a
// longer one): what `piece_digests` gives it, without a vector.
bool single_piece_digest(std::string_view body, DeflatedPages::Digest& digest);

}  // namespace pdfw::detail
