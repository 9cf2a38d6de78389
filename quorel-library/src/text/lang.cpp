// Language, region and script codes: their casts, direction and tags.
#include "quorel/text/lang.hpp"

#include <string>

namespace quorel {

namespace {

// The casts below count bytes, not characters. Without this test a single two-byte character such
// as "é" would pass as a two-letter code.
bool all_ascii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Maps A to Z and leaves other bytes alone, independent of the C locale, unlike `std::tolower`.
uint8_t ascii_lower(char c) {
    return uint8_t(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

uint8_t ascii_upper(char c) {
    return uint8_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

HintedMessage message(std::string text) {
    HintedMessage out;
    out.push_back(SharedString(text));
    return out;
}

}  // namespace

// Accepts two or three ASCII bytes in either case and stores them in lower case: "EN" becomes 'e',
// 'n' and a space, with length 2. The code is not compared with a list of known languages.
HintedMessageResult<Lang> cast_lang(Value value) {
    SharedString text = QTRY(Castable<SharedString>::cast_from_value(std::move(value)));
    std::string_view s = text.view();
    if ((s.size() == 2 || s.size() == 3) && all_ascii(s)) {
        Lang lang;
        // Padding with spaces gives the third byte of a two-letter code a fixed value; `hash_lang`
        // writes all the bytes, so equal codes have to be padded alike.
        lang.code = {' ', ' ', ' '};
        for (std::size_t i = 0; i < s.size(); ++i) lang.code[i] = ascii_lower(s[i]);
        lang.length = uint8_t(s.size());
        return lang;
    }
    HintedMessage error = message("expected two or three letter language code (ISO 639-1/2/3)");
    // For input such as "en-US" the error also tells the user how to split it into `lang` and
    // `region`. The split is at the first dash, so "zh-Hant-TW" leaves "Hant-TW", which is not two
    // bytes long, and gets no hint.
    if (auto dash = s.find('-'); dash != std::string_view::npos) {
        std::string_view first = s.substr(0, dash), second = s.substr(dash + 1);
        if ((first.size() == 2 || first.size() == 3) && all_ascii(first) && second.size() == 2 &&
            all_ascii(second))
            error.push_back(SharedString("you should leave only \"" + std::string(first) +
                                         "\" in the `lang` parameter and specify \"" +
                                         std::string(second) + "\" in the `region` parameter"));
    }
    return std::unexpected(std::move(error));
}

// Regions are stored in upper case, the opposite of languages: "us" becomes "US".
HintedMessageResult<Region> cast_region(Value value) {
    SharedString text = QTRY(Castable<SharedString>::cast_from_value(std::move(value)));
    std::string_view s = text.view();
    if (s.size() != 2 || !all_ascii(s))
        return std::unexpected(message("expected two letter region code (ISO 3166-1 alpha-2)"));
    return Region{{ascii_upper(s[0]), ascii_upper(s[1])}};
}

HintedMessageResult<WritingScript> cast_writing_script(Value value) {
    SharedString text = QTRY(Castable<SharedString>::cast_from_value(std::move(value)));
    std::string_view s = text.view();
    if ((s.size() != 3 && s.size() != 4) || !all_ascii(s))
        return std::unexpected(
            message("expected three or four letter script code (ISO 15924 or 'math')"));
    WritingScript script;
    // Lower case makes "Latn" and "latn" the same script; `length` then tells three-letter codes
    // from four-letter ones.
    for (std::size_t i = 0; i < s.size(); ++i) script.code[i] = ascii_lower(s[i]);
    script.length = uint8_t(s.size());
    return script;
}

HintedMessageResult<Smart<WritingScript>> cast_smart_writing_script(Value value) {
    if (value.is<AutoValue>()) return Smart<WritingScript>::automatic();
    // A value of the wrong type is refused here, so that the error lists both the string and
    // `auto`; the string cast inside `cast_writing_script` does not know about `auto`. A string of
    // the wrong length still gets that function's own message.
    if (!Castable<SharedString>::can_cast(value))
        return std::unexpected(describe_cast_error(
            union_of_accepted_inputs(AcceptedInput::of_type(NativeTypeId::str),
                                     AcceptedInput::of_type(NativeTypeId::auto_)),
            value));
    return Smart<WritingScript>::of(QTRY(cast_writing_script(std::move(value))));
}

HintedMessageResult<std::optional<Region>> cast_optional_region(Value value) {
    if (value.is<NoneValue>()) return std::optional<Region>();
    // As with the script, this check comes first so that the error names `none` beside the string
    // type.
    if (!Castable<SharedString>::can_cast(value))
        return std::unexpected(describe_cast_error(
            union_of_accepted_inputs(AcceptedInput::of_type(NativeTypeId::str),
                                     AcceptedInput::of_type(NativeTypeId::none)),
            value));
    return std::optional<Region>(QTRY(cast_region(std::move(value))));
}

// The view points into `lang`, so it must not outlive it. Taking the smaller of length and array
// size keeps it inside the array and leaves out the padding.
std::string_view lang_as_str(const Lang& lang) {
    return std::string_view(reinterpret_cast<const char*>(lang.code.data()),
                            std::min<std::size_t>(lang.length, lang.code.size()));
}

std::string_view region_as_str(const Region& region) {
    return std::string_view(reinterpret_cast<const char*>(region.code.data()), region.code.size());
}

Direction lang_direction(const Lang& lang) {
    static constexpr std::string_view kRtl[] = {"ar", "dv", "fa", "he", "ks", "pa",
                                                "ps", "sd", "ug", "ur", "yi"};
    // The list holds two-letter codes, so a three-letter code counts as left-to-right without a
    // search.
    if (lang.length != 2) return Direction::LTR;
    for (std::string_view code : kRtl)
        if (lang_as_str(lang) == code) return Direction::RTL;
    return Direction::LTR;
}

// Joins the codes as "de-AT", or just "de" without a region. The translation lookup uses this tag
// as the file name, so its form must agree with the names of the embedded files.
SharedString lang_region_tag(const Lang& lang, const std::optional<Region>& region) {
    std::string tag(lang_as_str(lang));
    if (region) {
        tag += '-';
        tag += region_as_str(*region);
    }
    return SharedString(tag);
}

SharedString locale_tag(const Locale& locale) {
    return lang_region_tag(locale.lang, locale.region);
}

void hash_lang(Hasher128& h, const Lang& lang) {
    h.write(lang.code.data(), lang.code.size());
    h.write_u8(lang.length);
}

void hash_optional_region(Hasher128& h, const std::optional<Region>& region) {
    // The flag is written first, so that a missing region and a present one feed different data to
    // the hash.
    h.write_bool(region.has_value());
    if (region) h.write(region->code.data(), region->code.size());
}

void hash_locale(Hasher128& h, const Locale& locale) {
    hash_lang(h, locale.lang);
    hash_optional_region(h, locale.region);
}

}  // namespace quorel
