#pragma once
// The catalogue of every face a compilation may use. The host fills it once,
// in its own order (ties between equally good faces go to the face pushed
// first), and shares it read-only afterwards. A face's id is its position.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorel/text/font/face_description.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {

struct FontBook {
    std::vector<FaceDescription> descriptions;
    // Family lower-cased (full Unicode lower-casing) to its face ids, in push
    // order; byte-wise ordered keys.
    std::map<std::string, std::vector<std::size_t>, std::less<>> families;
    // Every description fed in id order, and the hash of that plus the
    // count. font_book_push keeps both up to date, so hashing a filled book
    // costs nothing: fill books only through it.
    Hasher128 fed;
    Hash128 digest = Hasher128{}.finish128();
};

void font_book_push(FontBook& book, FaceDescription description);
// The face of the family (already lower-cased; matched byte for byte) that
// comes closest to the variant: style first, then stretch, then weight.
std::optional<std::size_t> font_book_select_family(const FontBook& book, std::string_view family,
                                                   const FaceVariant& variant);
// A face for the first character of `text` that is neither white space nor
// default-ignorable, preferring faces like `like` (the face already in use).
std::optional<std::size_t> font_book_select_fallback(const FontBook& book,
                                                     const FaceDescription* like,
                                                     const FaceVariant& variant,
                                                     std::string_view text);
// The number of leading words (Unicode word segments holding a letter or a
// digit) that the two names share, compared byte for byte.
std::size_t shared_leading_words(std::string_view a, std::string_view b);

// Every description in id order (the digest kept while filling).
void hash(Hasher128& hasher, const FontBook& book);

}  // namespace quorel
