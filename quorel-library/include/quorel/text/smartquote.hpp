#pragma once
// Smart quotes: the user's quote setting of `smartquote` (its field
// `quotes`), the marks of a language and region, and the per-paragraph
// decision between opening, closing, apostrophe and prime.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/text/lang.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {

// A pair of user-chosen marks; each may be several characters.
struct SmartQuoteSet {
    SharedString open;
    SharedString close;
};

// The user's setting: each kind keeps the language's marks while auto.
struct SmartQuoteDict {
    Smart<SmartQuoteSet> double_;
    Smart<SmartQuoteSet> single;
};

using SmartQuotes = Smart<SmartQuoteDict>;

// One kind's marks: auto, a string or symbol of exactly two grapheme
// clusters, or an array of two strings.
MessageResult<Smart<SmartQuoteSet>> cast_smart_quote_set(const Value& value);
// auto; a dictionary of "double" and "single" (each what
// cast_smart_quote_set reads); or a string, symbol or array: the double marks.
MessageResult<SmartQuotes> cast_smart_quote_dict(const Value& value);
// auto, or (double: auto or (open, close), single: …).
Value smart_quotes_into_value(const SmartQuotes& quotes);
// The set/auto state of each kind and the text of the marks.
bool smart_quotes_equal(const SmartQuotes& a, const SmartQuotes& b);
void hash_smart_quotes(Hasher128& h, const SmartQuotes& quotes);
void debug_smart_quotes(std::string& out, const SmartQuotes& quotes);

// The four marks in force.
struct QuoteMarks {
    SharedString single_open;
    SharedString single_close;
    SharedString double_open;
    SharedString double_close;
};

// The table row of the language (two-letter codes only) and region, in its
// standard or alternative form, with the user's set kinds in place of the
// row's.
QuoteMarks smart_quotes_for_locale(const SmartQuotes& quotes, const Lang& lang,
                                   const std::optional<Region>& region, bool alternative);
// The same with the `quotes` and `alternative` of `smartquote` and the
// `lang` and `region` of `text` in force in the chain.
QuoteMarks smart_quotes_from_styles(const StyleChain& chain);

// The open quotes of one paragraph, innermost last: a kind bit per quote
// (1 double, 0 single) for at most 32 of them.
class QuoteNesting {
  public:
    static constexpr uint8_t max_depth = 32;

    // What a straight quote becomes after `before` (none at the start of a
    // paragraph, which counts as a space): a prime, an apostrophe, or a
    // closing or opening mark of `marks` (opening pushes, closing pops). The
    // text lives as long as `marks` or the program.
    std::string_view quote(std::optional<char32_t> before, const QuoteMarks& marks,
                           bool double_quote);

    uint8_t depth() const { return depth_; }

  private:
    uint32_t kinds_ = 0;
    uint8_t depth_ = 0;
};

// The last character of text collected so far that is not default-ignorable,
// or none: what a quote's decision looks at.
std::optional<char32_t> quote_before(std::string_view collected);

}  // namespace quorel
