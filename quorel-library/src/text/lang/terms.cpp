// Parsing of the built-in translation files and the term lookup.
#include "quorel/text/lang/terms.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <string>

#include "quorel/text/lang/translation_files.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel {

namespace {

// Unicode White_Space trimmed off both ends, as a slice of `text`.
std::string_view trim_white_space(std::string_view text) {
    // The ICU macros decode unsigned bytes; with a signed `char`, bytes from 0x80 up would be
    // negative.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t start = 0;
    const auto length = static_cast<int32_t>(text.size());
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        // `U8_NEXT` yields a negative value for malformed UTF-8. Trimming stops there, so broken
        // bytes stay in the text.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    int32_t end = length;
    // Stopping at `start` keeps the two ends from crossing: text of nothing but white space gives
    // an empty slice.
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::string_view file_text(std::string_view name) {
    for (const TranslationFile& file : embedded_translation_files())
        if (file.name == name) return file.text;
    return {};
}

MessageResult<Rc<TermTable>> parse_translation_file_uncached(const Lang& lang,
                                                             const std::optional<Region>& region) {
    std::string_view text = file_text(lang_region_tag(lang, region).view());
    // A missing file is not an error but an empty table, which lets the lookup fall back to
    // another language. The parser must not see the empty text, because it would reject it as a
    // line without "=".
    if (text.empty()) return make_rc<TermTable>();
    return make_rc<TermTable>(QTRY(parse_translation_text(text)));
}

std::string_view find_term(const Lang& lang, const std::optional<Region>& region,
                           std::string_view key) {
    auto table = parse_translation_file(lang, region);
    if (!table)
        throw InternalError("built-in translation file " + lang_region_tag(lang, region).str() +
                            ": " + table.error().str());
    // An empty result means that the key is absent. It cannot be confused with an empty term,
    // since the parser rejects empty values.
    auto found = (*table)->find(key);
    return found == (*table)->end() ? std::string_view() : found->second;
}

}  // namespace

// Reads one "key = value" pair per line and skips lines that start with '#', even when indented.
// The outer trim removes trailing newlines, which would otherwise leave a last blank line; a blank
// line between entries has no "=" and is an error.
MessageResult<TermTable> parse_translation_text(std::string_view text) {
    TermTable table;
    std::string_view rest = trim_white_space(text);
    while (true) {
        std::size_t end = rest.find('\n');
        // On the last line `end` is `npos`, and `substr` then takes all that remains.
        std::string_view line = rest.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        std::string_view trimmed = trim_white_space(line);
        if (!trimmed.starts_with('#')) {
            // Splits at the first "=", so further ones belong to the value: "a = b = c" gives the
            // key "a" and the value "b = c".
            std::size_t equals = line.find('=');
            if (equals == std::string_view::npos)
                return std::unexpected(
                    SharedString("malformed translation file: line without \"=\""));
            std::string_view key = trim_white_space(line.substr(0, equals));
            std::string_view value = trim_white_space(line.substr(equals + 1));
            if (value.empty())
                return std::unexpected(
                    SharedString("malformed translation file: empty translation value"));
            // `emplace` leaves an existing key alone and reports false, which turns a duplicate
            // into an error instead of letting one of the two win.
            if (!table.emplace(key, value).second)
                return std::unexpected(SharedString("malformed translation file: duplicate key"));
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return table;
}

MessageResult<Rc<TermTable>> parse_translation_file(const Lang& lang,
                                                    const std::optional<Region>& region) {
    using Result = MessageResult<Rc<TermTable>>;
    // The cached type is the whole result, so a parse error can be kept just like a table. The
    // cache is shared by all calls.
    static NoDestructor<MemoCache<Result>> cache;
    Hasher128 h;
    hash_lang_region(lang, region, h);
    return cache->call(h.finish128(),
                       [&] { return parse_translation_file_uncached(lang, region); });
}

// Tries the most specific source first: for "de" with region "AT" it asks "de-AT", then "de", then
// the default language, whose terms must be complete because a key missing there is an internal
// error.
std::string_view lookup_localized_term(const Lang& lang, const std::optional<Region>& region,
                                       std::string_view key) {
    if (std::string_view term = find_term(lang, region, key); !term.empty()) return term;
    if (region)
        if (std::string_view term = find_term(lang, std::nullopt, key); !term.empty()) return term;
    // A default `Lang` stands for English here, as the error below shows.
    std::string_view term = find_term(Lang{}, std::nullopt, key);
    if (term.empty())
        throw InternalError("no English term for the key \"" + std::string(key) + "\"");
    return term;
}

std::string_view localized_term(const Lang& lang, const std::optional<Region>& region,
                                std::string_view key) {
    static NoDestructor<MemoCache<std::string_view>> cache;
    Hasher128 h;
    hash_lang_region(lang, region, h);
    // The key has to be part of the hash, or all terms of one language and region would share a
    // single cache entry.
    h.write_str(key);
    return cache->call(h.finish128(), [&] { return lookup_localized_term(lang, region, key); });
}

}  // namespace quorel
