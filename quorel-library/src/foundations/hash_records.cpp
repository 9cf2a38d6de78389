// Hashing of the small library records that values and style properties hold.
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/numbering.hpp"
#include "quorel/text/lang.hpp"

namespace quorel {

// The whole code array is hashed regardless of lang.length, so two values that differ in any array
// byte hash differently.
void hash_lang_region(const Lang& lang, const std::optional<Region>& region, Hasher128& h) {
    // Fixed-size code arrays are runs: their size, then the bytes.
    h.write_length_prefix(lang.code.size());
    h.write(lang.code.data(), lang.code.size());
    h.write_u8(lang.length);
    // A missing region writes 0 and nothing more, while a present one writes 1 followed by its
    // bytes.
    h.write_u64(region ? 1 : 0);
    if (region) {
        h.write_length_prefix(region->code.size());
        h.write(region->code.data(), region->code.size());
    }
}

// No piece count is written here, so the caller has to write it first, as
// hash128_optional_numbering does. Otherwise the end of the pieces would not be marked in the
// input.
void hash_string_tag_pairs(std::span<const NumberingPiece> pieces, Hasher128& h) {
    for (const NumberingPiece& piece : pieces) {
        h.write_str(piece.prefix.view());
        h.write_u64(static_cast<uint64_t>(piece.symbol));
    }
}

Hash128 hash128_optional_numbering(const std::optional<NumberingSpec>& numbering) {
    // Most elements have none: that hash is made once.
    if (!numbering) {
        // A function-local static is initialised once even when several threads arrive together.
        static const Hash128 none = [] {
            Hasher128 h;
            h.write_u64(0);
            return h.finish128();
        }();
        return none;
    }
    Hasher128 h;
    h.write_u64(numbering ? 1 : 0);
    if (numbering) {
        // The form index separates patterns from functions before either payload is written.
        h.write_u64(numbering->form.index());
        if (const auto* pattern = std::get_if<NumberingPattern>(&numbering->form)) {
            const auto& pieces = pattern->pieces;
            h.write_length_prefix(pieces.size());
            hash_string_tag_pairs(std::span<const NumberingPiece>(pieces.data(), pieces.size()), h);
            h.write_str(pattern->suffix.view());
            h.write_bool(pattern->trimmed);
        } else {
            hash_function_value(std::get<Function>(numbering->form), h);
        }
    }
    return h.finish128();
}

}  // namespace quorel
