// The faces whose tables name them badly: matched by exact PostScript name.
#include <algorithm>
#include <string_view>

#include "quorel/text/fonts/face_description.hpp"

namespace quorel {

namespace {

// Sorted byte-wise by PostScript name, for the binary search.
constexpr KnownFaceOverride kOverrides[] = {
    {"ArchivoNarrow-Bold", "Archivo Narrow", std::nullopt, std::nullopt, std::nullopt},
    {"ArchivoNarrow-BoldItalic", "Archivo Narrow", std::nullopt, std::nullopt, std::nullopt},
    {"ArchivoNarrow-Italic", "Archivo Narrow", std::nullopt, std::nullopt, std::nullopt},
    {"ArchivoNarrow-Regular", "Archivo Narrow", std::nullopt, std::nullopt, std::nullopt},
    {"Arial-Black", std::nullopt, 900, std::nullopt, std::nullopt},
    {"FandolHei-Bold", std::nullopt, 700, std::nullopt, std::nullopt},
    {"FandolSong-Bold", std::nullopt, 700, std::nullopt, std::nullopt},
    {"LMMono12-Regular", "Latin Modern Mono 12", std::nullopt, std::nullopt, std::nullopt},
    {"LMMono8-Regular", "Latin Modern Mono 8", std::nullopt, std::nullopt, std::nullopt},
    {"LMMono9-Regular", "Latin Modern Mono 9", std::nullopt, std::nullopt, std::nullopt},
    {"LMMonoLt10-BoldOblique", std::nullopt, std::nullopt, std::nullopt, FontStyle::Oblique},
    {"LMMonoLt10-Oblique", std::nullopt, 300, std::nullopt, FontStyle::Oblique},
    {"LMMonoLt10-Regular", std::nullopt, 300, std::nullopt, std::nullopt},
    {"LMMonoLtCond10-Oblique", std::nullopt, 300, 666, FontStyle::Oblique},
    {"LMMonoLtCond10-Regular", std::nullopt, 300, 666, std::nullopt},
    {"LMMonoPropLt10-Oblique", std::nullopt, 300, std::nullopt, std::nullopt},
    {"LMMonoPropLt10-Regular", std::nullopt, 300, std::nullopt, std::nullopt},
    {"LMRoman12-Bold", "Latin Modern Roman 12", std::nullopt, std::nullopt, std::nullopt},
    {"LMRoman12-Italic", "Latin Modern Roman 12", std::nullopt, std::nullopt, std::nullopt},
    {"LMRoman12-Regular", "Latin Modern Roman 12", std::nullopt, std::nullopt, std::nullopt},
    {"LMRoman17-Regular", "Latin Modern Roman 17", std::nullopt, std::nullopt, std::nullopt},
    {"LMRoman5-Bold", "Latin Modern Roman 5", std::nullopt, std::nullopt, std::nullopt},
    {"LMRoman5-Regular", "Latin Modern Roman 5", std::nullopt, std::nullopt, std::nullopt},
    {"LMRoman6-Bold", "Latin Modern Roman 6", std::nullopt, std::nullopt, std::nullopt},
    {"LMRoman6-Regular", "Latin Modern Roman 6", std::nullopt, std::nullopt, std::nullopt},
    {"LMRoman7-Bold", "Latin Modern Roman 7", std::nullopt, std::nullopt, std::nullopt},
    {"LMRoman7-Italic", "Latin Modern Roman 7", std::nullopt, std::nullopt, std::nullopt},
    {"LMRoman7-Regular", "Latin Modern Roman 7", std::nullopt, std::nullopt, std::nullopt},
    {"LMRoman8-Bold", "Latin Modern Roman 8", std::nullopt, std::nullopt, std::nullopt},
    {"LMRoman8-Italic", "Latin Modern Roman 8", std::nullopt, std::nullopt, std::nullopt},
    {"LMRoman8-Regular", "Latin Modern Roman 8", std::nullopt, std::nullopt, std::nullopt},
    {"LMRoman9-Bold", "Latin Modern Roman 9", std::nullopt, std::nullopt, std::nullopt},
    {"LMRoman9-Italic", "Latin Modern Roman 9", std::nullopt, std::nullopt, std::nullopt},
    {"LMRoman9-Regular", "Latin Modern Roman 9", std::nullopt, std::nullopt, std::nullopt},
    {"LMRomanSlant12-Regular", "Latin Modern Roman 12", std::nullopt, std::nullopt, std::nullopt},
    {"LMRomanSlant17-Regular", "Latin Modern Roman 17", std::nullopt, std::nullopt, std::nullopt},
    {"LMRomanSlant8-Regular", "Latin Modern Roman 8", std::nullopt, std::nullopt, std::nullopt},
    {"LMRomanSlant9-Regular", "Latin Modern Roman 9", std::nullopt, std::nullopt, std::nullopt},
    {"LMSans12-Oblique", "Latin Modern Sans 12", std::nullopt, std::nullopt, std::nullopt},
    {"LMSans12-Regular", "Latin Modern Sans 12", std::nullopt, std::nullopt, std::nullopt},
    {"LMSans17-Oblique", "Latin Modern Sans 17", std::nullopt, std::nullopt, std::nullopt},
    {"LMSans17-Regular", "Latin Modern Sans 17", std::nullopt, std::nullopt, std::nullopt},
    {"LMSans8-Oblique", "Latin Modern Sans 8", std::nullopt, std::nullopt, std::nullopt},
    {"LMSans8-Regular", "Latin Modern Sans 8", std::nullopt, std::nullopt, std::nullopt},
    {"LMSans9-Oblique", "Latin Modern Sans 9", std::nullopt, std::nullopt, std::nullopt},
    {"LMSans9-Regular", "Latin Modern Sans 9", std::nullopt, std::nullopt, std::nullopt},
    {"NewCM08-Book", "New Computer Modern 08", 450, std::nullopt, std::nullopt},
    {"NewCM08-BookItalic", "New Computer Modern 08", 450, std::nullopt, std::nullopt},
    {"NewCM08-Italic", "New Computer Modern 08", std::nullopt, std::nullopt, std::nullopt},
    {"NewCM08-Regular", "New Computer Modern 08", std::nullopt, std::nullopt, std::nullopt},
    {"NewCM10-Bold", "New Computer Modern", std::nullopt, std::nullopt, std::nullopt},
    {"NewCM10-BoldItalic", "New Computer Modern", std::nullopt, std::nullopt, std::nullopt},
    {"NewCM10-Book", "New Computer Modern", 450, std::nullopt, std::nullopt},
    {"NewCM10-BookItalic", "New Computer Modern", 450, std::nullopt, std::nullopt},
    {"NewCM10-Italic", "New Computer Modern", std::nullopt, std::nullopt, std::nullopt},
    {"NewCM10-Regular", "New Computer Modern", std::nullopt, std::nullopt, std::nullopt},
    {"NewCMMath-Bold", "New Computer Modern Math", std::nullopt, std::nullopt, std::nullopt},
    {"NewCMMath-Book", "New Computer Modern Math", 450, std::nullopt, std::nullopt},
    {"NewCMMath-Regular", "New Computer Modern Math", std::nullopt, std::nullopt, std::nullopt},
    {"NewCMMono10-Bold", "New Computer Modern Mono", std::nullopt, std::nullopt, std::nullopt},
    {"NewCMMono10-BoldOblique", "New Computer Modern Mono", std::nullopt, std::nullopt, std::nullopt},
    {"NewCMMono10-Book", "New Computer Modern Mono", 450, std::nullopt, std::nullopt},
    {"NewCMMono10-BookItalic", "New Computer Modern Mono", 450, std::nullopt, std::nullopt},
    {"NewCMMono10-Italic", "New Computer Modern Mono", std::nullopt, std::nullopt, std::nullopt},
    {"NewCMMono10-Regular", "New Computer Modern Mono", std::nullopt, std::nullopt, std::nullopt},
    {"NewCMSans08-Book", "New Computer Modern Sans 08", 450, std::nullopt, std::nullopt},
    {"NewCMSans08-BookOblique", "New Computer Modern Sans 08", 450, std::nullopt, std::nullopt},
    {"NewCMSans08-Oblique", "New Computer Modern Sans 08", std::nullopt, std::nullopt, std::nullopt},
    {"NewCMSans08-Regular", "New Computer Modern Sans 08", std::nullopt, std::nullopt, std::nullopt},
    {"NewCMSans10-Bold", "New Computer Modern Sans", std::nullopt, std::nullopt, std::nullopt},
    {"NewCMSans10-BoldOblique", "New Computer Modern Sans", std::nullopt, std::nullopt, std::nullopt},
    {"NewCMSans10-Book", "New Computer Modern Sans", 450, std::nullopt, std::nullopt},
    {"NewCMSans10-BookOblique", "New Computer Modern Sans", 450, std::nullopt, FontStyle::Oblique},
    {"NewCMSans10-Oblique", "New Computer Modern Sans", std::nullopt, std::nullopt, FontStyle::Oblique},
    {"NewCMSans10-Regular", "New Computer Modern Sans", std::nullopt, std::nullopt, std::nullopt},
    {"NewCMSansMath-Regular", "New Computer Modern Sans Math", std::nullopt, std::nullopt, std::nullopt},
    {"NewCMUncial08-Bold", "New Computer Modern Uncial 08", std::nullopt, std::nullopt, std::nullopt},
    {"NewCMUncial08-Book", "New Computer Modern Uncial 08", 450, std::nullopt, std::nullopt},
    {"NewCMUncial08-Regular", "New Computer Modern Uncial 08", std::nullopt, std::nullopt, std::nullopt},
    {"NewCMUncial10-Bold", "New Computer Modern Uncial", std::nullopt, std::nullopt, std::nullopt},
    {"NewCMUncial10-Book", "New Computer Modern Uncial", 450, std::nullopt, std::nullopt},
    {"NewCMUncial10-Regular", "New Computer Modern Uncial", std::nullopt, std::nullopt, std::nullopt},
    {"NotoNaskhArabicUISemi-Bold", "Noto Naskh Arabic UI", 600, std::nullopt, std::nullopt},
    {"NotoSans-DisplayBlackItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplayCondensedBlackItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplayCondensedBold", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplayCondensedBoldItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplayCondensedExtraBoldItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplayCondensedExtraLightItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplayCondensedItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplayCondensedLightItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplayCondensedMediumItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplayCondensedSemiBoldItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplayCondensedThinItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplayExtraBoldItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplayExtraCondensedBlackItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplayExtraCondensedBold", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplayExtraCondensedBoldItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplayExtraCondensedExtraBoldItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplayExtraCondensedExtraLightItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplayExtraCondensedItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplayExtraCondensedLightItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplayExtraCondensedMediumItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplayExtraCondensedSemiBoldItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplayExtraCondensedThinItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplayExtraLightItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplayLightItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplayMediumItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplaySemiBoldItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplaySemiCondensedBlackItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplaySemiCondensedBold", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplaySemiCondensedBoldItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplaySemiCondensedExtraBoldItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplaySemiCondensedExtraLightItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplaySemiCondensedItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplaySemiCondensedLightItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplaySemiCondensedMediumItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplaySemiCondensedSemiBoldItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplaySemiCondensedThinItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSans-DisplayThinItalic", "Noto Sans Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSansSoraSompengSemi-Bold", "Noto Sans Sora Sompeng", 600, std::nullopt, std::nullopt},
    {"NotoSerif-DisplayCondensedBold", "Noto Serif Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSerif-DisplayExtraCondensedBold", "Noto Serif Display", std::nullopt, std::nullopt, std::nullopt},
    {"NotoSerif-DisplaySemiCondensedBold", "Noto Serif Display", std::nullopt, std::nullopt, std::nullopt},
    {"STKaitiSC-Black", std::nullopt, 900, std::nullopt, std::nullopt},
    {"STKaitiSC-Bold", std::nullopt, 700, std::nullopt, std::nullopt},
    {"STKaitiSC-Regular", std::nullopt, 400, std::nullopt, std::nullopt},
    {"STKaitiTC-Black", std::nullopt, 900, std::nullopt, std::nullopt},
    {"STKaitiTC-Bold", std::nullopt, 700, std::nullopt, std::nullopt},
    {"STKaitiTC-Regular", std::nullopt, 400, std::nullopt, std::nullopt},
};

// Compares each name with its successor. Strict "less than" proves order and uniqueness at once,
// because two equal neighbours fail it just as a swapped pair does, and since the order is
// transitive, checking neighbours covers the whole table. The order is by bytes, not by number:
// "LMRoman17-Regular" comes before "LMRoman5-Bold" because '1' is less than '5', and
// "LMRoman9-Regular" comes before "LMRomanSlant12-Regular" because digits sort below letters.
constexpr bool sorted_and_unique() {
    // Starts at 1 so that `i - 1` is a valid index; a table with a single entry would pass without
    // any comparison.
    for (std::size_t i = 1; i < std::size(kOverrides); ++i)
        if (!(kOverrides[i - 1].postscript_name < kOverrides[i].postscript_name)) return false;
    // Reached when no neighbouring pair was out of order, which is what the binary search in
    // `known_face_override` relies on.
    return true;
}
// A misplaced or repeated name stops the build here. Without this check the binary search could
// discard the half that holds a misplaced entry, and that face would silently lose its override at
// run time. When adding a face, find its place byte by byte: '-' sorts below digits and letters,
// so "NotoSans-DisplayThinItalic" stands before "NotoSansSoraSompengSemi-Bold", and a name stands
// before any longer name that it begins, as "NewCM10-Bold" does before "NewCM10-BoldItalic".
static_assert(sorted_and_unique());
// Adding or removing a face means changing this number as well, so an entry lost by accident,
// which would leave the rest still sorted, does not go unnoticed.
static_assert(std::size(kOverrides) == 130);

}  // namespace

// Finds the entry whose PostScript name equals the given one byte for byte, or returns null when
// the face has none. The result points into the constant table, so it stays valid for the whole
// run and must not be freed. An entry can fill in just some of its properties, so each optional
// has to be tested before use: the one for "Arial-Black" carries 900 and nothing else, while the
// one for "LMMonoLtCond10-Oblique" carries 300, 666 and the oblique style but no family name.
const KnownFaceOverride* known_face_override(std::string_view postscript_name) {
    // Binary search for the first entry whose name is not less than the one asked for. Each step
    // halves the range, so 130 entries take at most eight comparisons. The comparison takes an
    // entry on the left and a bare string on the right, which saves building a dummy entry just to
    // hold the search key.
    auto it = std::lower_bound(std::begin(kOverrides), std::end(kOverrides), postscript_name,
                               [](const KnownFaceOverride& entry, std::string_view name) {
                                   // This must be the same ordering that `sorted_and_unique`
                                   // verifies. Ignoring case here, for example, while the table
                                   // stays sorted by bytes would make the search skip entries that
                                   // exist.
                                   return entry.postscript_name < name;
                               });
    // `lower_bound` gives a position, not a match, so both tests are needed, and the end test has
    // to come first because the end position must not be dereferenced. "Zapfino" sorts after the
    // last entry and stops at the end test. "Arial" lands on "Arial-Black", which differs, and
    // gives null. An empty name lands on the first entry and fails the same way. Case counts too:
    // "arial-black" sorts past all the capitalised names and finds nothing.
    if (it == std::end(kOverrides) || it->postscript_name != postscript_name) return nullptr;
    // The iterators of a built-in array are plain pointers, so the search position can be returned
    // directly as the address of the entry.
    return it;
}

// Gives the whole table for callers that need to walk it, in the same byte-wise order as the
// search uses. The span owns nothing, but the table behind it is constant and lives as long as the
// program, so it can be kept.
std::span<const KnownFaceOverride> known_face_overrides() {
    // The span takes its length from the array type, so it follows the table when entries are
    // added, and no entry is copied.
    return kOverrides;
}

}  // namespace quorel
