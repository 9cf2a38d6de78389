/*
 * Wraps Oniguruma: compiles patterns, searches text by byte offset, and fills a pattern's
 * backreferences with text captured by another match. compile sets the library up on first use and
 * returns the Regex that search runs. The two backreference functions share one scanner, so they
 * agree on what counts as a reference.
 */
#include "hl/regex.hpp"

#include <oniguruma.h>

namespace hl {
namespace {

void initialise() {
    // A static initialiser runs once even with concurrent callers. The limits are library defaults
    // for the whole process.
    static const bool done = [] {
        OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
        onig_initialize(encodings, 1);
        // A hostile pattern must not hang highlighting: searches give up instead.
        onig_set_retry_limit_in_search(Regex::retry_limit);
        onig_set_retry_limit_in_match(Regex::retry_limit);
        return true;
    }();
    (void)done;
}

}  // namespace

void Regex::Free::operator()(void* regex) const {
    onig_free(static_cast<OnigRegex>(regex));
}

std::expected<Regex, std::string> Regex::compile(std::string_view pattern) {
    initialise();
    OnigRegex regex = nullptr;
    OnigErrorInfo info;
    auto* begin = reinterpret_cast<const OnigUChar*>(pattern.data());
    // ONIG_OPTION_CAPTURE_GROUP keeps plain groups numbered when the pattern also has named ones;
    // Ruby syntax would otherwise not capture them, and captures are looked up by number.
    int rc = onig_new(&regex, begin, begin + pattern.size(), ONIG_OPTION_CAPTURE_GROUP,
                      ONIG_ENCODING_UTF8, ONIG_SYNTAX_RUBY, &info);
    if (rc != ONIG_NORMAL) {
        OnigUChar text[ONIG_MAX_ERROR_MESSAGE_LEN];
        onig_error_code_to_str(text, rc, &info);
        return std::unexpected(std::string(reinterpret_cast<char*>(text)) + " in regex " +
                               std::string(pattern));
    }
    Regex out;
    out.pattern_ = std::string(pattern);
    out.regex_.reset(regex);
    return out;
}

namespace {

// Calls `on_reference(i, group)` for each backreference at byte i, else
// `on_text(i)` for each byte (escapes keep their backslash and their letter).
template <class Ref, class Text>
void scan_backreferences(std::string_view pattern, Ref on_reference, Text on_text) {
    // One digit is read, so \12 is group 1 followed by the text 2. In \\1 the first backslash
    // consumes the second, leaving 1 as text, and a \1 inside a character class is text as well.
    int class_depth = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '\\' && i + 1 < pattern.size()) {
            char next = pattern[i + 1];
            if (class_depth == 0 && next >= '1' && next <= '9') {
                on_reference(i, next - '0');
            } else {
                on_text(i);
                on_text(i + 1);
            }
            ++i;
            continue;
        }
        if (c == '[') ++class_depth;
        if (c == ']' && class_depth > 0) --class_depth;
        on_text(i);
    }
}

}  // namespace

bool has_backreference(std::string_view pattern) {
    bool found = false;
    scan_backreferences(
        pattern, [&](size_t, int) { found = true; }, [](size_t) {});
    return found;
}

// Captured text has to match literally, so special characters get a backslash: ^\1$ with a.b as
// group 1 becomes ^a\.b$. A reference to a group beyond the list yields nothing.
std::string substitute_backreferences(std::string_view pattern,
                                      const std::vector<std::string>& groups) {
    std::string out;
    out.reserve(pattern.size());
    scan_backreferences(
        pattern,
        [&](size_t, int group) {
            if (size_t(group) >= groups.size()) return;
            for (char c : groups[size_t(group)]) {
                if (c == ' ' || c == '\t') {
                    // By code, so that an extended pattern does not skip it.
                    out += c == ' ' ? "\\x20" : "\\x09";
                    continue;
                }
                if (std::string_view("\\^$.|?*+()[]{}#").find(c) != std::string_view::npos)
                    out += '\\';
                out += c;
            }
        },
        [&](size_t i) { out += pattern[i]; });
    return out;
}

SearchStatus Regex::search(std::string_view text, size_t start, RegexMatch* match) const {
    OnigRegion* region = onig_region_new();
    auto* begin = reinterpret_cast<const OnigUChar*>(text.data());
    auto* end = begin + text.size();
    // The text is passed from its first byte, so lookbehind can see what precedes `start`.
    int rc = onig_search(static_cast<OnigRegex>(regex_.get()), begin, end, begin + start, end,
                         region, ONIG_OPTION_NONE);
    SearchStatus status = SearchStatus::not_found;
    if (rc >= 0) {
        status = SearchStatus::found;
        // Groups that took no part get -1 at both ends. `match` is left untouched unless something
        // was found.
        if (match) {
            match->groups.clear();
            for (int i = 0; i < region->num_regs; ++i)
                match->groups.emplace_back(region->beg[i], region->end[i]);
        }
    } else if (rc != ONIG_MISMATCH) {
        // Other error codes land here too, not just a reached retry limit.
        status = SearchStatus::too_costly;
    }
    onig_region_free(region, 1);
    return status;
}

}  // namespace hl
