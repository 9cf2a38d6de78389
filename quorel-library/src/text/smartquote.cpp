// Smart quote settings, the marks by locale and the quote decision.
#include "quorel/text/smartquote.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <initializer_list>
#include <span>

#include <fmt/format.h>

#include "quorel/foundations/array_ops.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/str.hpp"
#include "quorel/layout/dir.hpp"
#include "quorel/text/default_ignorable.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_props.hpp"

namespace quorel {

namespace {

// --- Casts -------------------------------------------------------------------

SharedString first_message(HintedMessage message) {
    // The quote casts report a single string, so only the first entry is kept and the hints after
    // it are dropped.
    return message.empty() ? SharedString() : message[0];
}

SharedString count_message(std::string_view what, std::size_t count) {
    // The noun fills both places: three characters give "expected 2 characters, found 3
    // characters", and one gives "found 1 character".
    return SharedString(
        fmt::format("expected 2 {0}s, found {1} {0}{2}", what, count, count >= 2 ? "s" : ""));
}

// A string, or a symbol's text.
MessageResult<SharedString> string_of(const Value& value) {
    auto text = Castable<SharedString>::cast_from_value(value);
    if (!text) return std::unexpected(first_message(std::move(text).error()));
    return std::move(*text);
}

MessageResult<SmartQuoteSet> pair_from_text(std::string_view text) {
    // Counting clusters instead of bytes or code points lets a mark with a combining character
    // count as one. A mark of several clusters, such as a guillemet with its space, does not fit
    // this form and needs the array form of cast_smart_quote_set.
    Array clusters = string_clusters(text);
    if (clusters.items().size() != 2)
        return std::unexpected(count_message("character", clusters.items().size()));
    return SmartQuoteSet{clusters.items()[0].get<SharedString>(),
                         clusters.items()[1].get<SharedString>()};
}

// A custom pair comes out as an array of two strings even if it was given as one string.
// cast_smart_quote_set accepts that array whatever the length of the marks.
Value pair_into_value(const Smart<SmartQuoteSet>& pair) {
    if (pair.is_auto()) return Value(AutoValue{});
    auto items = SharedVector<Value>::with_capacity(2);
    items.push_back(Value(pair.custom->open));
    items.push_back(Value(pair.custom->close));
    return Value(Array::from_items(std::move(items)));
}

bool pairs_equal(const Smart<SmartQuoteSet>& a, const Smart<SmartQuoteSet>& b) {
    // As soon as one side is auto, the pairs are equal only if both are; custom can be
    // dereferenced safely after this line.
    if (a.is_auto() || b.is_auto()) return a.is_auto() == b.is_auto();
    return a.custom->open.view() == b.custom->open.view() &&
           a.custom->close.view() == b.custom->close.view();
}

void hash_pair(Hasher128& h, const Smart<SmartQuoteSet>& pair) {
    // The leading flag keeps an auto pair apart from a custom one. The hash covers the same two
    // strings that pairs_equal compares, so equal pairs hash alike.
    h.write_bool(!pair.is_auto());
    if (pair.is_auto()) return;
    h.write_str(pair.custom->open.view());
    h.write_str(pair.custom->close.view());
}

void debug_pair(std::string& out, const Smart<SmartQuoteSet>& pair) {
    if (pair.is_auto()) {
        out += "Auto";
        return;
    }
    out += "Custom(SmartQuoteSet { open: ";
    out += repr_string(pair.custom->open.view()).view();
    out += ", close: ";
    out += repr_string(pair.custom->close.view()).view();
    out += " })";
}

// --- The table of marks --------------------------------------------------------

// Opening and closing single, then opening and closing double.
struct Row {
    std::string_view single_open, single_close, double_open, double_close;
};

#define NNBSP "\u202F"
constexpr Row default_ltr{"‘", "’", "“", "”"};
constexpr Row default_rtl{"’", "‘", "”", "“"};
constexpr Row low_german{"‚", "‘", "„", "“"};
constexpr Row guillemets_reversed{"›", "‹", "»", "«"};
constexpr Row swiss_german{"‹", "›", "«", "»"};
// The narrow no-break space is part of the mark itself, after an opening and before a closing one,
// so it is set together with the quote and no later step has to add it.
constexpr Row french_swiss{"‹" NNBSP, NNBSP "›", "«" NNBSP, NNBSP "»"};
constexpr Row french{"“", "”", "«" NNBSP, NNBSP "»"};
#undef NNBSP

struct Choice {
    Row standard;
    Row alternative;
};

// Alternative single and double marks of their own; `unchanged` repeats the
// standard row.
constexpr Choice unchanged(Row row) {
    return {row, row};
}
constexpr Choice with_alternative(Row row, Row alternative) {
    return {row, alternative};
}

// Maps a language to its standard and alternative rows. The region matters only for German, French
// and Spanish: "de" with "CH" gives the swiss_german row, while "de" with "AT" or with no region
// gives low_german.
Choice choice_for(const Lang& lang, const std::optional<Region>& region) {
    auto region_is = [&](std::string_view code) {
        return region && region_as_str(*region) == code;
    };
    // Languages without a row of their own get the default marks for their writing direction, with
    // no separate alternative.
    const Choice fallback =
        unchanged(lang_direction(lang) == Direction::RTL ? default_rtl : default_ltr);
    // Three-letter codes never match a row.
    if (lang.length != 2) return fallback;
    const std::string_view code = lang_as_str(lang);
    auto is = [&](std::initializer_list<std::string_view> codes) {
        for (std::string_view c : codes)
            if (code == c) return true;
        return false;
    };
    if (is({"de"})) {
        if (region_is("CH") || region_is("LI")) return with_alternative(swiss_german, low_german);
        return with_alternative(low_german, guillemets_reversed);
    }
    if (is({"cs", "sk", "sl"})) return with_alternative(low_german, guillemets_reversed);
    if (is({"da"})) return with_alternative(default_ltr, guillemets_reversed);
    if (is({"et", "is", "lt", "lv"})) return unchanged(low_german);
    if (is({"fi", "sv"})) return with_alternative({"’", "’", "”", "”"}, {"’", "’", "»", "»"});
    if (is({"bs"})) return unchanged({"’", "’", "”", "”"});
    if (is({"fr"})) return with_alternative(region_is("CH") ? french_swiss : french, default_ltr);
    if (is({"it"})) return with_alternative({"“", "”", "«", "»"}, default_ltr);
    if (is({"la"})) return with_alternative({"“", "”", "«", "»"}, french);
    if (is({"es"})) {
        // Spanish without a region is treated like Spain and gets guillemets. With another region,
        // such as "MX", it takes the fallback.
        if (!region || region_is("ES")) return unchanged({"“", "”", "«", "»"});
        return fallback;
    }
    if (is({"hu", "pl", "ro"})) return unchanged({"’", "’", "„", "”"});
    if (is({"no", "nb", "nn"})) return with_alternative({"’", "’", "«", "»"}, low_german);
    if (is({"ru"})) return unchanged({"„", "“", "«", "»"});
    if (is({"uk"})) return unchanged({"“", "”", "«", "»"});
    if (is({"el"})) return unchanged({"‘", "’", "«", "»"});
    if (is({"he"})) return unchanged({"’", "’", "”", "”"});
    if (is({"hr"})) return unchanged({"‘", "’", "„", "”"});
    if (is({"bg"})) return unchanged({"’", "’", "„", "“"});
    if (is({"ar"})) return with_alternative({"’", "‘", "«", "»"}, default_rtl);
    return fallback;
}

// --- The decision ----------------------------------------------------------

bool is_numeric(char32_t c) {
    if (c >= '0' && c <= '9') return true;
    // Digits of other scripts count, and so do letter numbers such as a Roman numeral character
    // and other numbers such as a fraction character, so a quote after them can become a prime.
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_DECIMAL_DIGIT_NUMBER:
        case U_LETTER_NUMBER:
        case U_OTHER_NUMBER:
            return true;
        default:
            return false;
    }
}

// U+FFFC stands for an embedded object (an inline equation or box), which
// reads like a word.
bool is_alphabetic(char32_t c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == U'\uFFFC') return true;
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

// After one of these characters a quote opens a new level even when a quote of the same kind is
// already open.
bool opens_anyway(char32_t c) {
    return u_isUWhiteSpace(static_cast<UChar32>(c)) || c == '(' || c == '[' || c == '{' ||
           c == U'\u0085' || c == U'\u2028' || c == U'\u2029';
}

}  // namespace

MessageResult<Smart<SmartQuoteSet>> cast_smart_quote_set(const Value& value) {
    if (value.is<AutoValue>()) return Smart<SmartQuoteSet>::automatic();
    if (Castable<SharedString>::can_cast(value)) {
        SharedString text = QTRY(string_of(value));
        return Smart<SmartQuoteSet>::of(QTRY(pair_from_text(text.view())));
    }
    // Each item may be a string of any length, which is how a mark with a space of its own can be
    // given. The number of items is checked before their types, so three numbers are reported as a
    // wrong count.
    if (const Array* array = value.get_if<Array>()) {
        const auto& items = array->items();
        if (items.size() != 2) return std::unexpected(count_message("quote", items.size()));
        SharedString open = QTRY(string_of(items[0]));
        SharedString close = QTRY(string_of(items[1]));
        return Smart<SmartQuoteSet>::of(SmartQuoteSet{std::move(open), std::move(close)});
    }
    static constexpr NativeTypeId accepted[] = {NativeTypeId::array, NativeTypeId::str,
                                                NativeTypeId::auto_};
    return std::unexpected(first_message(describe_types_cast_error(accepted, value)));
}

MessageResult<SmartQuotes> cast_smart_quote_dict(const Value& value) {
    if (value.is<AutoValue>()) return SmartQuotes::automatic();
    if (const Dictionary* given = value.get_if<Dictionary>()) {
        // The keys are taken out of a private copy, which leaves the caller's dictionary as it
        // was.
        Dictionary dict = *given;
        make_dictionary_unique(dict);
        SmartQuoteDict quotes;
        if (dictionary_find(dict, "double"))
            quotes.double_ = QTRY(cast_smart_quote_set(*dictionary_take(dict, "double")));
        if (dictionary_find(dict, "single"))
            quotes.single = QTRY(cast_smart_quote_set(*dictionary_take(dict, "single")));
        // This must follow both takes: whatever is still in the copy is an unknown key. A bad
        // value under "double" or "single" is therefore reported before a stray key.
        if (dictionary_len(dict) != 0) {
            static const SharedString valid[] = {SharedString("double"), SharedString("single")};
            return std::unexpected(
                reject_unexpected_keys(dictionary_key_span(dict), std::span(valid)));
        }
        return SmartQuotes::of(std::move(quotes));
    }
    if (Castable<SharedString>::can_cast(value) || value.is<Array>()) {
        SmartQuoteDict quotes;
        // A bare string or array sets only the double quotes; the single ones keep the default of
        // SmartQuoteDict.
        quotes.double_ = QTRY(cast_smart_quote_set(value));
        return SmartQuotes::of(std::move(quotes));
    }
    static constexpr NativeTypeId accepted[] = {NativeTypeId::dictionary, NativeTypeId::array,
                                                NativeTypeId::str, NativeTypeId::auto_};
    return std::unexpected(first_message(describe_types_cast_error(accepted, value)));
}

Value smart_quotes_into_value(const SmartQuotes& quotes) {
    if (quotes.is_auto()) return Value(AutoValue{});
    // Both keys are written each time, with auto for a pair that is not customized, so the value
    // can be passed back to cast_smart_quote_dict. A setting given as a bare string also comes out
    // as a dictionary.
    Dictionary dict = dictionary_new();
    dictionary_insert(dict, SharedString("double"), pair_into_value(quotes.custom->double_));
    dictionary_insert(dict, SharedString("single"), pair_into_value(quotes.custom->single));
    return Value(std::move(dict));
}

bool smart_quotes_equal(const SmartQuotes& a, const SmartQuotes& b) {
    // Automatic differs from a custom dictionary whose two pairs are both auto, although
    // smart_quotes_for_locale gives the same marks for them.
    if (a.is_auto() || b.is_auto()) return a.is_auto() == b.is_auto();
    return pairs_equal(a.custom->double_, b.custom->double_) &&
           pairs_equal(a.custom->single, b.custom->single);
}

void hash_smart_quotes(Hasher128& h, const SmartQuotes& quotes) {
    // The flag, the double pair and the single pair follow the fields that smart_quotes_equal
    // compares; a field added to one must be added to the other.
    h.write_bool(!quotes.is_auto());
    if (quotes.is_auto()) return;
    hash_pair(h, quotes.custom->double_);
    hash_pair(h, quotes.custom->single);
}

void debug_smart_quotes(std::string& out, const SmartQuotes& quotes) {
    if (quotes.is_auto()) {
        out += "Auto";
        return;
    }
    out += "Custom(SmartQuoteDict { double: ";
    debug_pair(out, quotes.custom->double_);
    out += ", single: ";
    debug_pair(out, quotes.custom->single);
    out += " })";
}

// Starts from the locale's marks and replaces each customized pair on its own. With only the
// double quotes set, the single ones still follow the language, and the alternative flag has no
// effect on a replaced pair.
QuoteMarks smart_quotes_for_locale(const SmartQuotes& quotes, const Lang& lang,
                                   const std::optional<Region>& region, bool alternative) {
    const Choice choice = choice_for(lang, region);
    const Row& row = alternative ? choice.alternative : choice.standard;
    QuoteMarks marks{row.single_open, row.single_close, row.double_open, row.double_close};
    if (!quotes.is_auto()) {
        if (const auto& set = quotes.custom->double_.custom) {
            marks.double_open = set->open;
            marks.double_close = set->close;
        }
        if (const auto& set = quotes.custom->single.custom) {
            marks.single_open = set->open;
            marks.single_close = set->close;
        }
    }
    return marks;
}

QuoteMarks smart_quotes_from_styles(const StyleChain& chain) {
    // This default needs a name because quotes below is a reference that may point to it, so it
    // has to live until the marks are built.
    const SmartQuotes automatic = SmartQuotes::automatic();
    const SmartQuotes& quotes =
        style_get_ref(chain, SmartQuoteElem::record(), SmartQuoteElem::quotes_field, automatic);
    bool alternative = style_get_typed<bool>(chain, SmartQuoteElem::record(),
                                             SmartQuoteElem::alternative_field, false);
    return smart_quotes_for_locale(quotes, text_lang_in(chain), text_region_in(chain), alternative);
}

// Decides a quote from the character before it and a stack of open quotes. depth_ is the number of
// open levels, and kinds_ holds one bit per level, 1 for double. The tests run in order: prime,
// apostrophe, closing mark, opening mark.
std::string_view QuoteNesting::quote(std::optional<char32_t> before, const QuoteMarks& marks,
                                     bool double_quote) {
    // At the start of the text the missing character counts as a space, so a quote there opens.
    const char32_t c = before.value_or(U' ');
    const bool open = depth_ > 0;
    // The innermost level is bit depth_ - 1. With a single quote inside a double one, depth_ is 2
    // and kinds_ is 0b01, so the top is single.
    const bool top_double = open && ((kinds_ >> (depth_ - 1)) & 1u) != 0;
    const bool top_same = open && top_double == double_quote;
    // After a number the quote is a prime, as in 6′, unless the innermost open quote is of the
    // same kind: in "in 1990" the last mark has to close.
    if (is_numeric(c) && !top_same) return double_quote ? "″" : "′";
    // A single quote after a letter is an apostrophe, as in don’t, unless a single quote is the
    // innermost open one; then it goes on to the closing test.
    if (!double_quote && !(open && !top_double) && is_alphabetic(c)) return "’";
    if (top_same && !opens_anyway(c)) {
        --depth_;
        // Clears the bit of the level just closed. Opening a single quote sets no bit, so a stale
        // 1 here would make it look double later.
        kinds_ &= (uint32_t(1) << depth_) - 1;
        return double_quote ? marks.double_close.view() : marks.single_close.view();
    }
    // At the limit the opening mark is still returned but not recorded. max_depth must not exceed
    // 32, the width of the shifted bit.
    if (depth_ < max_depth) {
        if (double_quote) kinds_ |= uint32_t(1) << depth_;
        ++depth_;
    }
    return double_quote ? marks.double_open.view() : marks.single_open.view();
}

// Walks backward from the end to the last character that is not default ignorable. Empty text, or
// text of ignorable characters alone, gives no value, which QuoteNesting::quote reads as a space.
std::optional<char32_t> quote_before(std::string_view collected) {
    auto is_continuation = [](char byte) { return (static_cast<uint8_t>(byte) & 0xC0) == 0x80; };
    std::size_t end = collected.size();
    while (end > 0) {
        // The character's lead byte, then the character decoded forward.
        std::size_t start = end - 1;
        while (start > 0 && end - start < 4 && is_continuation(collected[start])) --start;
        const auto* bytes = reinterpret_cast<const uint8_t*>(collected.data() + start);
        // The loop above steps back at most to a fourth byte, the longest UTF-8 form. For "é",
        // bytes C3 A9, it moves from A9 to C3 and the length is 2.
        const auto length = static_cast<int32_t>(end - start);
        int32_t next = 0;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        // Ill-formed bytes end the search as the replacement character instead of being skipped,
        // so the quote does not see an earlier character as its neighbor.
        if (c < 0) return U'\uFFFD';
        if (!is_default_ignorable(static_cast<uint32_t>(c))) return static_cast<char32_t>(c);
        end = start;
    }
    return std::nullopt;
}

}  // namespace quorel
