// The clean-up of the final runs of a citation or an entry: doubled
// punctuation and punctuation moved into quotes, and superscript characters
// as raised runs.

#include "tidy_output.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <utility>

#include "terms.hpp"

namespace csl::detail {

namespace {

using Elements = std::vector<Element>;

// The verdict on two marks that meet: KeepFirst drops the second, KeepSecond drops the first and
// Both leaves them alone. merge_punctuation only judges; tidy_punctuation does the editing.
enum class Merge { Both, KeepFirst, KeepSecond };

// Two punctuation marks that meet (`a` ends one run, `b` starts the next):
// the same mark prints once, a period or colon yields to a mark that ends
// a sentence, "!" and "?" take the place of ":" and ";", and the rest stay
// side by side ("period.: colon", "comma,. period").
Merge merge_punctuation(char a, char b) {
    // strchr also finds the terminating zero of the set, so a zero must be ruled out first.
    // tidy_punctuation passes zero when there is no character before the closing quote.
    auto in = [](char c, const char* set) { return c != 0 && std::strchr(set, c) != nullptr; };
    if (!in(a, ".,;:!?") || !in(b, ".,;:!?")) return Merge::Both;
    // Has to precede the switch, whose cases assume two different marks.
    if (a == b) return Merge::KeepFirst;
    switch (b) {
        case ':':
            // After a period or a comma the colon stays, so "ed." and ":" give "ed.:".
            return in(a, ";!?") ? Merge::KeepFirst : Merge::Both;
        case '.':
            return in(a, ":;!?") ? Merge::KeepFirst : Merge::Both;
        case '!':
        case '?':
            return in(a, ":;") ? Merge::KeepSecond : Merge::Both;
        // A comma or semicolon is kept after any different mark, as in "?,".
        default:
            return Merge::Both;
    }
}

// ---------------------------------------------------------------------------
// Superscript characters.

// The characters whose compatibility form is a superscript ("ª", "²", "ʳ"),
// and four modifier letters written raised ("ˀ", "ˁ", "ۥ", "ۦ"), by code
// point, with what they are the superscript of.
constexpr std::pair<char32_t, std::string_view> superscript_characters[] = {
    {0xAA, "a"},
    {0xB2, "2"},
    {0xB3, "3"},
    {0xB9, "1"},
    {0xBA, "o"},
    {0x2B0, "h"},
    {0x2B1, "\u0266"},
    {0x2B2, "j"},
    {0x2B3, "r"},
    {0x2B4, "\u0279"},
    {0x2B5, "\u027B"},
    {0x2B6, "\u0281"},
    {0x2B7, "w"},
    {0x2B8, "y"},
    {0x2C0, "\u0294"},
    {0x2C1, "\u0295"},
    {0x2E0, "\u0263"},
    {0x2E1, "l"},
    {0x2E2, "s"},
    {0x2E3, "x"},
    {0x2E4, "\u0295"},
    {0x6E5, "\u0648"},
    {0x6E6, "\u064A"},
    {0x10FC, "\u10DC"},
    {0x1D2C, "A"},
    {0x1D2D, "\u00C6"},
    {0x1D2E, "B"},
    {0x1D30, "D"},
    {0x1D31, "E"},
    {0x1D32, "\u018E"},
    {0x1D33, "G"},
    {0x1D34, "H"},
    {0x1D35, "I"},
    {0x1D36, "J"},
    {0x1D37, "K"},
    {0x1D38, "L"},
    {0x1D39, "M"},
    {0x1D3A, "N"},
    {0x1D3C, "O"},
    {0x1D3D, "\u0222"},
    {0x1D3E, "P"},
    {0x1D3F, "R"},
    {0x1D40, "T"},
    {0x1D41, "U"},
    {0x1D42, "W"},
    {0x1D43, "a"},
    {0x1D44, "\u0250"},
    {0x1D45, "\u0251"},
    {0x1D46, "\u1D02"},
    {0x1D47, "b"},
    {0x1D48, "d"},
    {0x1D49, "e"},
    {0x1D4A, "\u0259"},
    {0x1D4B, "\u025B"},
    {0x1D4C, "\u025C"},
    {0x1D4D, "g"},
    {0x1D4F, "k"},
    {0x1D50, "m"},
    {0x1D51, "\u014B"},
    {0x1D52, "o"},
    {0x1D53, "\u0254"},
    {0x1D54, "\u1D16"},
    {0x1D55, "\u1D17"},
    {0x1D56, "p"},
    {0x1D57, "t"},
    {0x1D58, "u"},
    {0x1D59, "\u1D1D"},
    {0x1D5A, "\u026F"},
    {0x1D5B, "v"},
    {0x1D5C, "\u1D25"},
    {0x1D5D, "\u03B2"},
    {0x1D5E, "\u03B3"},
    {0x1D5F, "\u03B4"},
    {0x1D60, "\u03C6"},
    {0x1D61, "\u03C7"},
    {0x1D78, "\u043D"},
    {0x1D9B, "\u0252"},
    {0x1D9C, "c"},
    {0x1D9D, "\u0255"},
    {0x1D9E, "\u00F0"},
    {0x1D9F, "\u025C"},
    {0x1DA0, "f"},
    {0x1DA1, "\u025F"},
    {0x1DA2, "\u0261"},
    {0x1DA3, "\u0265"},
    {0x1DA4, "\u0268"},
    {0x1DA5, "\u0269"},
    {0x1DA6, "\u026A"},
    {0x1DA7, "\u1D7B"},
    {0x1DA8, "\u029D"},
    {0x1DA9, "\u026D"},
    {0x1DAA, "\u1D85"},
    {0x1DAB, "\u029F"},
    {0x1DAC, "\u0271"},
    {0x1DAD, "\u0270"},
    {0x1DAE, "\u0272"},
    {0x1DAF, "\u0273"},
    {0x1DB0, "\u0274"},
    {0x1DB1, "\u0275"},
    {0x1DB2, "\u0278"},
    {0x1DB3, "\u0282"},
    {0x1DB4, "\u0283"},
    {0x1DB5, "\u01AB"},
    {0x1DB6, "\u0289"},
    {0x1DB7, "\u028A"},
    {0x1DB8, "\u1D1C"},
    {0x1DB9, "\u028B"},
    {0x1DBA, "\u028C"},
    {0x1DBB, "z"},
    {0x1DBC, "\u0290"},
    {0x1DBD, "\u0291"},
    {0x1DBE, "\u0292"},
    {0x1DBF, "\u03B8"},
    {0x2070, "0"},
    {0x2071, "i"},
    {0x2074, "4"},
    {0x2075, "5"},
    {0x2076, "6"},
    {0x2077, "7"},
    {0x2078, "8"},
    {0x2079, "9"},
    {0x207A, "+"},
    {0x207B, "\u2212"},
    {0x207C, "="},
    {0x207D, "("},
    {0x207E, ")"},
    {0x207F, "n"},
    {0x2120, "SM"},
    {0x2122, "TM"},
    {0x2C7D, "V"},
    {0x2D6F, "\u2D61"},
    {0x3192, "\u4E00"},
    {0x3193, "\u4E8C"},
    {0x3194, "\u4E09"},
    {0x3195, "\u56DB"},
    {0x3196, "\u4E0A"},
    {0x3197, "\u4E2D"},
    {0x3198, "\u4E0B"},
    {0x3199, "\u7532"},
    {0x319A, "\u4E59"},
    {0x319B, "\u4E19"},
    {0x319C, "\u4E01"},
    {0x319D, "\u5929"},
    {0x319E, "\u5730"},
    {0x319F, "\u4EBA"},
    {0xA69C, "\u044A"},
    {0xA69D, "\u044C"},
    {0xA770, "\uA76F"},
    {0xA7F2, "C"},
    {0xA7F3, "F"},
    {0xA7F4, "Q"},
    {0xA7F8, "\u0126"},
    {0xA7F9, "\u0153"},
    {0xAB5C, "\uA727"},
    {0xAB5D, "\uAB37"},
    {0xAB5E, "\u026B"},
    {0xAB5F, "\uAB52"},
    {0xAB69, "\u028D"},
    {0x10781, "\u02D0"},
    {0x10782, "\u02D1"},
    {0x10783, "\u00E6"},
    {0x10784, "\u0299"},
    {0x10785, "\u0253"},
    {0x10787, "\u02A3"},
    {0x10788, "\uAB66"},
    {0x10789, "\u02A5"},
    {0x1078A, "\u02A4"},
    {0x1078B, "\u0256"},
    {0x1078C, "\u0257"},
    {0x1078D, "\u1D91"},
    {0x1078E, "\u0258"},
    {0x1078F, "\u025E"},
    {0x10790, "\u02A9"},
    {0x10791, "\u0264"},
    {0x10792, "\u0262"},
    {0x10793, "\u0260"},
    {0x10794, "\u029B"},
    {0x10795, "\u0127"},
    {0x10796, "\u029C"},
    {0x10797, "\u0267"},
    {0x10798, "\u0284"},
    {0x10799, "\u02AA"},
    {0x1079A, "\u02AB"},
    {0x1079B, "\u026C"},
    {0x1079C, "\U0001DF04"},
    {0x1079D, "\uA78E"},
    {0x1079E, "\u026E"},
    {0x1079F, "\U0001DF05"},
    {0x107A0, "\u028E"},
    {0x107A1, "\U0001DF06"},
    {0x107A2, "\u00F8"},
    {0x107A3, "\u0276"},
    {0x107A4, "\u0277"},
    {0x107A5, "q"},
    {0x107A6, "\u027A"},
    {0x107A7, "\U0001DF08"},
    {0x107A8, "\u027D"},
    {0x107A9, "\u027E"},
    {0x107AA, "\u0280"},
    {0x107AB, "\u02A8"},
    {0x107AC, "\u02A6"},
    {0x107AD, "\uAB67"},
    {0x107AE, "\u02A7"},
    {0x107AF, "\u0288"},
    {0x107B0, "\u2C71"},
    {0x107B2, "\u028F"},
    {0x107B3, "\u02A1"},
    {0x107B4, "\u02A2"},
    {0x107B5, "\u0298"},
    {0x107B6, "\u01C0"},
    {0x107B7, "\u01C1"},
    {0x107B8, "\u01C2"},
    {0x107B9, "\U0001DF0A"},
    {0x107BA, "\U0001DF1E"},
    {0x1F16A, "MC"},
    {0x1F16B, "MD"},
    {0x1F16C, "MR"},
};

// The base of a superscript character at `s[i]` and its length in bytes.
std::optional<std::pair<std::string_view, std::size_t>> superscript_at(std::string_view s,
                                                                       std::size_t i) {
    // Expects `i` to be inside the text and at the start of a character, which the caller ensures
    // by advancing whole characters.
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // ASCII is ruled out early, as the table starts at 0xAA. A sequence cut off by the end of the
    // text counts as no superscript, which keeps the loop below within bounds.
    if (length == 1 || i + length > s.size()) return std::nullopt;
    // The mask strips the length bits of the lead byte and each further byte adds six bits. For
    // "²", the bytes C2 B2, C2 leaves 0x02, which shifts to 0x80, and B2 adds 0x32, which makes
    // 0xB2 with a length of 2.
    char32_t code = c & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < length; ++k)
        code = (code << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    // The binary search relies on the table being in ascending order of code point, so a new row
    // must go in at its sorted place.
    auto found =
        std::lower_bound(std::begin(superscript_characters), std::end(superscript_characters), code,
                         [](const auto& row, char32_t v) { return row.first < v; });
    if (found == std::end(superscript_characters) || found->first != code) return std::nullopt;
    return std::pair{found->second, length};
}

}  // namespace

// Splits each text run at its superscript characters, in place and through nested containers:
// "x²y" becomes "x", a raised "2" and "y".
void raise_superscript_characters(Elements& elements) {
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (auto* c = std::get_if<Container>(&elements[i].value)) {
            raise_superscript_characters(c->children);
            continue;
        }
        auto* t = std::get_if<Text>(&elements[i].value);
        if (!t) continue;
        Elements pieces;
        std::string plain;
        // Refers into the element being split, so `elements` must stay unchanged until the scan is
        // over; the new runs are gathered in `pieces` meanwhile.
        const std::string& s = t->text;
        for (std::size_t k = 0; k < s.size();) {
            if (auto sup = superscript_at(s, k)) {
                if (!plain.empty()) {
                    // Copying the whole run carries its formatting over to the piece; only the
                    // text is replaced.
                    Text run = *t;
                    run.text = std::move(plain);
                    pieces.push_back(Element{std::move(run)});
                    // A moved-from string has no specified content, so it is cleared before it
                    // collects the next stretch.
                    plain.clear();
                }
                Text run = *t;
                run.text = std::string(sup->first);
                // Replaces whatever vertical alignment the run had; the rest of its formatting
                // stays.
                run.formatting.vertical_align = VerticalAlign::Sup;
                pieces.push_back(Element{std::move(run)});
                k += sup->second;
            } else {
                // The whole character, so that the next look starts at one.
                do plain += s[k++];
                while (k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80);
            }
        }
        // No superscript was found, so the element stays as it is.
        if (pieces.empty()) continue;
        if (!plain.empty()) {
            Text run = *t;
            run.text = std::move(plain);
            pieces.push_back(Element{std::move(run)});
        }
        // From here on `t` and `s` no longer refer to the run, which is why the last piece is
        // copied from it above.
        elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(i));
        elements.insert(elements.begin() + static_cast<std::ptrdiff_t>(i), pieces.begin(),
                        pieces.end());
        // Moves to the last piece, so that the loop goes on with the element after it: three
        // pieces at index 2 make this 4, and the next look is at 5. `pieces` is not empty here, so
        // the subtraction cannot wrap.
        i += pieces.size() - 1;
    }
}

// Flattens the tree into a list of its texts and edits them where they meet, so marks are merged
// across container borders. Texts can become empty, but no element is added or removed.
void tidy_punctuation(Elements& elements, const Terms& terms) {
    // The pointers stay valid because only the strings change, never the vectors that hold the
    // elements.
    std::vector<std::string*> runs;
    std::vector<Elements*> stack{&elements};
    // Depth-first in document order.
    std::function<void(Elements&)> walk = [&](Elements& list) {
        for (Element& e : list) {
            if (auto* t = std::get_if<Text>(&e.value))
                runs.push_back(&t->text);
            else if (auto* c = std::get_if<Container>(&e.value))
                walk(c->children);
            else
                runs.push_back(nullptr);  // links, math and placeholders break runs
        }
    };
    walk(elements);
    // An unknown term gives an empty string, which every text ends with; the test for a closing
    // quote below therefore checks for empty first.
    std::string close_quote = terms.get("close-quote");
    bool in_quote = terms.punctuation_in_quote();
    std::string close_inner = terms.get("close-inner-quote");
    std::string* previous = nullptr;
    std::vector<std::string*> history;  // the runs so far, `previous` last
    for (std::string* run : runs) {
        // Marks on the two sides of such an element do not meet, so the search starts afresh after
        // it.
        if (!run) {
            previous = nullptr;
            history.clear();
            continue;
        }
        // Empty runs are passed over, so that the runs around them count as neighbours.
        if (run->empty()) continue;
        if (previous && !previous->empty()) {
            // Both characters are taken before the merge changes either run; the test for doubled
            // spaces relies on that.
            char first = (*run)[0];
            char last = previous->back();
            switch (merge_punctuation(last, first)) {
                case Merge::KeepFirst:
                    run->erase(0, 1);
                    break;
                case Merge::KeepSecond:
                    // "Title:" followed by "?" becomes "Title" and "?".
                    previous->pop_back();
                    break;
                case Merge::Both:
                    break;
            }
            // Spaces are no marks to merge_punctuation, so a pair of them arrives here untouched
            // and the second one goes.
            if (first == ' ' && last == ' ' && !run->empty() && (*run)[0] == ' ') run->erase(0, 1);
            // The run was just the dropped character. `previous` stays, so the next run is
            // compared with the same text.
            if (run->empty()) continue;
            // A run emptied by the merge leaves the one before it.
            while (previous->empty() && history.size() > 1) {
                history.pop_back();
                previous = history.back();
            }
            // Nothing is left before this run, so it becomes the start of the history.
            if (previous->empty()) {
                previous = run;
                history.push_back(run);
                continue;
            }
            bool after_quote = (!close_quote.empty() && previous->ends_with(close_quote)) ||
                               (!close_inner.empty() && previous->ends_with(close_inner));
            if (after_quote && !run->empty() && std::strchr(".,;:!?", (*run)[0])) {
                char p = (*run)[0];
                // What the quotes close on: past closing marks that are runs
                // of their own, or before the mark that ends a longer run.
                std::size_t k = history.size();
                // Afterwards `k` counts the runs before the trailing closing marks. With "“Title"
                // and "”" in the history it ends at 1, so the mark is judged against the end of
                // "“Title".
                while (k > 0 && (*history[k - 1] == close_quote || *history[k - 1] == close_inner))
                    --k;
                // Stays null if the history holds nothing but closing marks; the mark then stays
                // outside, as there is no text to move it into.
                std::string* target = nullptr;
                std::size_t at = 0;
                if (k == history.size()) {
                    target = previous;
                    // Sizes are in bytes: in "Title”" the quote takes the last three of eight, so
                    // `at` is 5 and the character inside is "e".
                    at = previous->size() - (previous->ends_with(close_quote) ? close_quote.size()
                                                                              : close_inner.size());
                } else if (k > 0) {
                    target = history[k - 1];
                    at = target->size();
                }
                char inside = target && at > 0 ? (*target)[at - 1] : 0;
                switch (merge_punctuation(inside, p)) {
                    case Merge::KeepFirst:
                        // "Title?”" followed by "." keeps the question mark, and the period goes.
                        run->erase(0, 1);
                        break;
                    case Merge::KeepSecond:
                        (*target)[at - 1] = p;
                        // "Title:”" followed by "?" becomes "Title?”". This swap does not depend
                        // on the locale's setting.
                        run->erase(0, 1);
                        break;
                    case Merge::Both:
                        // The locale may put periods, commas and sentence ends inside.
                        if (in_quote && target && std::strchr(".,!?", p)) {
                            // "Title”" and ", 2020" become "Title,”" and " 2020". Colons and
                            // semicolons are not in the set and stay outside.
                            target->insert(at, 1, p);
                            run->erase(0, 1);
                        }
                        break;
                }
            }
        }
        // A run whose only mark moved inside is not recorded, so `previous` still ends in the
        // quote. A second period after "Title.”" is then compared with the one inside and dropped.
        if (!run->empty()) {
            previous = run;
            history.push_back(run);
        }
    }
}

}  // namespace csl::detail
