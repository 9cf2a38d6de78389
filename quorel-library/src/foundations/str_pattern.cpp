/*
 * Searches, splits, replaces and trims strings by a pattern that is either a literal or a regex,
 * and exposes each operation as a native entry. The upper half works on plain string views: each
 * function branches on pattern.literal() and otherwise passes the pattern to the regex functions,
 * while split and trim fall back to white space when there is no pattern. The native entries read
 * the receiver and the arguments, close the list with finish_arguments, run the matching function
 * and wrap its result as a Value. Offsets are byte offsets throughout, and the empty literal steps
 * by whole code points so that no slice cuts a UTF-8 sequence.
 */
#include "quorel/foundations/str_pattern.hpp"

#include <unicode/utf8.h>

#include <string>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/str_casts.hpp"

namespace quorel {

namespace {

// Takes a decoded code point, not a byte, because the set reaches beyond ASCII. The range from
// 0x2000 stops at 0x200A, so 0x200B does not count as white space here.
bool is_white_space(uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The code point at `at` and the offset after it; invalid bytes (which a
// string never holds) count as one non-space character each.
std::pair<uint32_t, std::size_t> decode_at(std::string_view text, std::size_t at) {
    // The offset must be below text.size(), because U8_NEXT reads the first byte without checking
    // the length.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data() + at);
    // No UTF-8 sequence is longer than four bytes, so the cap loses nothing, and it keeps the cast
    // to int32_t in range for a huge text.
    int32_t length = static_cast<int32_t>(std::min<std::size_t>(text.size() - at, 4));
    int32_t i = 0;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    // U8_NEXT sets a negative code point for ill-formed input but still advances i, so a loop over
    // the returned offset moves forward in any case.
    return {c < 0 ? 0xFFFDu : static_cast<uint32_t>(c), at + static_cast<std::size_t>(i)};
}

// Steps over one byte and then over all continuation bytes, those of the form 10xxxxxx: from
// offset 0 of the bytes C3 A9 it goes to 2. Given text.size() it would return one more than that,
// so callers test the offset first.
std::size_t next_boundary(std::string_view text, std::size_t at) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    return at;
}

// The start of the code point that ends at `end`.
std::size_t previous_boundary(std::string_view text, std::size_t end) {
    // The end must be above zero, or the subtraction wraps around. The trim loop ensures this by
    // testing end > start before each call.
    std::size_t at = end - 1;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
}

// A half-open byte range; start equals end for an empty match.
struct Range {
    std::size_t start;
    std::size_t end;
};

// Every occurrence or match as byte ranges, in order.
MessageResult<std::vector<Range>> all_ranges(std::string_view text, const StringPattern& pattern) {
    std::vector<Range> out;
    if (const auto* literal = pattern.literal()) {
        // Each literal hit is as long as the needle, so its end follows from its start. A regex
        // match brings its own end, and only that branch can fail.
        for (std::size_t at : literal_occurrences(text, *literal))
            out.push_back({at, at + literal->size()});
    } else {
        for (const auto& match : QTRY(regex_matches(*pattern.regex(), text)))
            out.push_back({match.start, match.end});
    }
    return out;
}

Value text_value(std::string_view text) {
    return Value(SharedString(text));
}

}  // namespace

// Occurrences do not overlap, since the search resumes after the whole needle: "aa" in "aaa" gives
// only offset 0. An empty needle is found at each code point boundary including the end, so "ab"
// gives 0, 1 and 2, and an empty text gives just 0.
std::vector<std::size_t> literal_occurrences(std::string_view text, std::string_view needle) {
    std::vector<std::size_t> out;
    // The empty needle needs its own branch: the loop below would step by zero bytes and find the
    // same offset forever.
    if (needle.empty()) {
        for (std::size_t at = 0; at < text.size(); at = next_boundary(text, at)) out.push_back(at);
        out.push_back(text.size());
        return out;
    }
    for (std::size_t at = text.find(needle); at != std::string_view::npos;
         at = text.find(needle, at + needle.size()))
        out.push_back(at);
    return out;
}

// Without a pattern, runs of white space separate the parts and no part is empty, so a blank text
// gives an empty array. With a pattern, n matches give n + 1 parts, empty ones included: "a,,b"
// split at "," gives "a", "" and "b".
MessageResult<Array> string_split(std::string_view text,
                                  const std::optional<StringPattern>& pattern) {
    SharedVector<Value> parts;
    if (!pattern) {
        // Holds the start of the current word, or nothing while between words.
        std::optional<std::size_t> run;
        for (std::size_t at = 0; at < text.size();) {
            auto [c, next] = decode_at(text, at);
            if (is_white_space(c)) {
                if (run) parts.push_back(text_value(text.substr(*run, at - *run)));
                run.reset();
            } else if (!run) {
                run = at;
            }
            at = next;
        }
        // A word that reaches the end of the text has no white space after it to close it, so it
        // is added here.
        if (run) parts.push_back(text_value(text.substr(*run)));
        return Array::from_items(std::move(parts));
    }
    std::size_t last = 0;
    for (const Range& range : QTRY(all_ranges(text, *pattern))) {
        parts.push_back(text_value(text.substr(last, range.start - last)));
        last = range.end;
    }
    // The tail is added even when it is empty. Splitting "ab" at "" cuts at 0, 1 and 2, which
    // gives "", "a", "b" and, from this line, a last "".
    parts.push_back(text_value(text.substr(last)));
    return Array::from_items(std::move(parts));
}

MessageResult<bool> string_contains(std::string_view text, const StringPattern& pattern) {
    if (const auto* literal = pattern.literal())
        return text.find(*literal) != std::string_view::npos;
    return QTRY(regex_search(*pattern.regex(), text, 0)).has_value();
}

MessageResult<bool> string_starts_with(std::string_view text, const StringPattern& pattern) {
    if (const auto* literal = pattern.literal()) return text.starts_with(*literal);
    // Looking at one match is enough as long as the search gives the leftmost one: if that starts
    // later than 0, no match starts at 0.
    auto match = QTRY(regex_search(*pattern.regex(), text, 0));
    return match && match->start == 0;
}

MessageResult<bool> string_ends_with(std::string_view text, const StringPattern& pattern) {
    if (const auto* literal = pattern.literal()) return text.ends_with(*literal);
    // A match that reaches the end may hide behind an earlier overlapping one,
    // so the search restarts one code point after each match's start.
    std::size_t from = 0;
    // With the regex "aba|bac" and the text "abac", the first match covers 0 to 3 and misses the
    // end. Searching again from 1 finds "bac" from 1 to 4, which a restart at offset 3 would have
    // skipped. The start offset grows on each round, so the loop ends.
    while (auto match = QTRY(regex_search(*pattern.regex(), text, from))) {
        if (match->end == text.size()) return true;
        if (match->start >= text.size()) return false;
        from = next_boundary(text, match->start);
    }
    return false;
}

MessageResult<std::optional<SharedString>> string_find(std::string_view text,
                                                       const StringPattern& pattern) {
    using Found = std::optional<SharedString>;
    if (const auto* literal = pattern.literal()) {
        if (text.find(*literal) == std::string_view::npos) return Found();
        // The matched text is equal to the literal, so the literal is returned instead of a slice.
        return Found(*literal);
    }
    auto match = QTRY(regex_search(*pattern.regex(), text, 0));
    if (!match) return Found();
    return Found(SharedString(text.substr(match->start, match->end - match->start)));
}

// The position counts bytes, not characters: a digit that follows one two-byte letter is at
// position 2.
MessageResult<std::optional<int64_t>> string_position(std::string_view text,
                                                      const StringPattern& pattern) {
    using Found = std::optional<int64_t>;
    if (const auto* literal = pattern.literal()) {
        std::size_t at = text.find(*literal);
        if (at == std::string_view::npos) return Found();
        return Found(static_cast<int64_t>(at));
    }
    auto match = QTRY(regex_search(*pattern.regex(), text, 0));
    if (!match) return Found();
    return Found(static_cast<int64_t>(match->start));
}

// Both kinds of pattern end in a MatchRecord, built by a different helper for each, so callers
// need not know which kind was searched for.
MessageResult<std::optional<MatchRecord>> string_match(std::string_view text,
                                                       const StringPattern& pattern) {
    using Found = std::optional<MatchRecord>;
    if (const auto* literal = pattern.literal()) {
        std::size_t at = text.find(*literal);
        if (at == std::string_view::npos) return Found();
        return Found(string_match_record(at, *literal));
    }
    auto match = QTRY(regex_search(*pattern.regex(), text, 0));
    if (!match) return Found();
    return Found(regex_match_record(text, *match));
}

MessageResult<std::vector<MatchRecord>> string_matches(std::string_view text,
                                                       const StringPattern& pattern) {
    std::vector<MatchRecord> out;
    if (const auto* literal = pattern.literal()) {
        for (std::size_t at : literal_occurrences(text, *literal))
            out.push_back(string_match_record(at, *literal));
    } else {
        for (const auto& match : QTRY(regex_matches(*pattern.regex(), text)))
            out.push_back(regex_match_record(text, match));
    }
    return out;
}

// Builds the output from left to right: the text between matches is copied, each match is swapped
// for its replacement, and the tail follows. Replacing "-" by "+" in "a-b-c" with a count of 1
// places "a" and "+", then the tail "b-c". An error from the search gets the given span, while an
// error from the replacement call is passed on as it is.
DiagResult<SharedString> string_replace(std::string_view text, const StringPattern& pattern,
                                        const StringReplacement& replacement,
                                        std::optional<uint64_t> count, const ReplacementCall& call,
                                        NodeSpan span) {
    std::string out;
    out.reserve(text.size());
    std::size_t last = 0;
    // With no count the budget is the largest uint64_t, which acts as no limit.
    uint64_t budget = count.value_or(UINT64_MAX);
    auto place = [&](MatchRecord record) -> DiagResult<void> {
        // Records must arrive in order and without overlap, because the gap is computed as
        // record.start - last and would wrap around otherwise.
        out.append(text.substr(last, static_cast<std::size_t>(record.start) - last));
        last = static_cast<std::size_t>(record.end);
        if (const auto* literal = std::get_if<SharedString>(&replacement)) {
            out.append(literal->view());
            return {};
        }
        // Reached only when a match is placed and the replacement is a function, so callers that
        // pass just strings may leave the caller empty.
        if (!call) throw InternalError("a replacement function was given without a caller");
        SharedString piece = QTRY(call(std::get<Function>(replacement), record));
        out.append(piece.view());
        return {};
    };
    // A count of zero skips the search altogether and returns the text unchanged, so a regex
    // cannot fail in that case.
    if (budget > 0) {
        if (const auto* literal = pattern.literal()) {
            // Literal occurrences are found lazily, so a small count searches little.
            if (literal->empty()) {
                // An empty literal cannot use the find loop below, which would never advance. Its
                // offsets are all computed first: "ab" with "-" becomes "-a-b-", or "-a-b" with a
                // count of 2.
                for (auto at : literal_occurrences(text, *literal)) {
                    if (budget == 0) break;
                    --budget;
                    QTRY(place(string_match_record(at, *literal)));
                }
            } else {
                for (std::size_t at = text.find(*literal);
                     at != std::string_view::npos && budget > 0;
                     at = text.find(*literal, at + literal->size())) {
                    --budget;
                    QTRY(place(string_match_record(at, *literal)));
                }
            }
        } else {
            // All regex matches are collected before the count applies, so a small count does not
            // shorten the search, and a failure in it is reported even if few matches are wanted.
            auto matches = regex_matches(*pattern.regex(), text);
            if (!matches) return error_at_span(span, std::move(matches).error());
            for (const auto& match : *matches) {
                if (budget == 0) break;
                --budget;
                QTRY(place(regex_match_record(text, match)));
            }
        }
    }
    out.append(text.substr(last));
    return SharedString(out);
}

MessageResult<SharedString> string_trim(std::string_view text,
                                        const std::optional<StringPattern>& pattern,
                                        std::optional<TrimSide> side, bool repeat) {
    // No side means both sides are trimmed.
    bool trim_start = !side || *side == TrimSide::start;
    bool trim_end = !side || *side == TrimSide::end;
    std::size_t start = 0, end = text.size();
    // White space is removed as a whole run; the repeat flag has no effect in this branch.
    if (!pattern) {
        if (trim_start) {
            while (start < end) {
                auto [c, next] = decode_at(text, start);
                if (!is_white_space(c)) break;
                start = next;
            }
        }
        if (trim_end) {
            // The bound is the trimmed start, so on a text of only white space, where start has
            // already reached the end, this loop does not run and the result is empty.
            while (end > start) {
                std::size_t before = previous_boundary(text, end);
                if (!is_white_space(decode_at(text, before).first)) break;
                end = before;
            }
        }
        return SharedString(text.substr(start, end - start));
    }
    if (const auto* literal = pattern->literal()) {
        std::string_view p = *literal;
        std::string_view rest = text;
        // Every string starts and ends with the empty literal, so without this test the loops
        // below would never finish.
        if (!p.empty()) {
            if (repeat) {
                if (trim_start)
                    while (rest.starts_with(p)) rest.remove_prefix(p.size());
                if (trim_end)
                    while (rest.ends_with(p)) rest.remove_suffix(p.size());
            } else {
                // The end is tested on what the start left over, so a match is not removed twice:
                // trimming "aa" once from "aaa" leaves "a", which no longer ends with "aa".
                if (trim_start && rest.starts_with(p)) rest.remove_prefix(p.size());
                if (trim_end && rest.ends_with(p)) rest.remove_suffix(p.size());
            }
        }
        return SharedString(rest);
    }
    std::optional<std::size_t> previous_end;
    bool any = false;
    // A single pass settles both sides. For the regex "a" on "aabaa" with repeat, the first two
    // matches move start to 2. The match at 3 does not touch the one before, so it sets end to 3,
    // and the match at 4 continues that run and leaves end alone. The result is "b". Without
    // repeat, start stays at 1 and end moves on to 4, giving "aba".
    for (const auto& match : QTRY(regex_matches(*pattern->regex(), text))) {
        any = true;
        bool consecutive = previous_end && *previous_end == match.start;
        // Once a match neither starts the text nor touches the match before it, this turns false
        // and stays so, and later matches cannot move start.
        trim_start = trim_start && (match.start == 0 || consecutive);
        if (trim_start) {
            start = match.end;
            trim_start = repeat;
        }
        if (trim_end && (!consecutive || !repeat)) end = match.start;
        previous_end = match.end;
    }
    // The last match must reach the end of the text to count as trailing; otherwise the end found
    // in the loop is dropped and nothing is cut there.
    if (any && previous_end && *previous_end < text.size()) end = text.size();
    // If matches cover the whole text, end is the start of the run and lies before start: "aa"
    // gives start 2 and end 0. The max turns this into an empty slice instead of a wrapped length.
    return SharedString(text.substr(start, std::max(start, end) - start));
}

// --- Native entries --------------------------------------------------------

namespace {

struct PatternCast {
    using Output = StringPattern;
    static bool can_cast(const Value& value) {
        return TextCast::can_cast(value) || value_is_regex(value);
    }
    static HintedMessageResult<StringPattern> cast_from_value(Value value) {
        return cast_string_pattern(value);
    }
};
struct OptionalPatternCast {
    using Output = std::optional<StringPattern>;
    // Accepts every value here, so that the decision and the error message are left to the cast
    // itself. TrimSideCast does the same.
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<Output> cast_from_value(Value value) {
        return cast_optional_string_pattern(value);
    }
};
struct ReplacementCast {
    using Output = StringReplacement;
    static bool can_cast(const Value& value) {
        return TextCast::can_cast(value) || value.is<Function>();
    }
    static HintedMessageResult<StringReplacement> cast_from_value(Value value) {
        return cast_string_replacement(value);
    }
};

struct TrimSideCast {
    using Output = TrimSide;
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<TrimSide> cast_from_value(Value value) {
        return cast_trim_side(std::move(value));
    }
};

// Owns the string and the pattern, so the view that pattern_method hands to the body stays valid
// during the call.
struct SelfAndPattern {
    SharedString self;
    StringPattern pattern;
};

DiagResult<SelfAndPattern> read_self_and_pattern(Arguments& args) {
    auto self = QTRY(expect_positional<TextCast>(args, "self"));
    auto pattern = QTRY(expect_positional<PatternCast>(args, "pattern"));
    return SelfAndPattern{std::move(self), std::move(pattern)};
}

// A failed search is reported at the span of the call's arguments.
template <class F>
DiagResult<Value> pattern_method(Arguments args, F body) {
    // The span is copied first, because the list is moved into finish_arguments before the body
    // runs.
    const NodeSpan span = args.span;
    auto read = QTRY(read_self_and_pattern(args));
    QTRY(finish_arguments(std::move(args)));
    return result_at_span(body(read.self.view(), read.pattern), span);
}

}  // namespace

DiagResult<Value> native_str_split(Arguments args) {
    const NodeSpan span = args.span;
    auto self = QTRY(expect_positional<TextCast>(args, "self"));
    auto pattern = QTRY(take_positional<OptionalPatternCast>(args));
    QTRY(finish_arguments(std::move(args)));
    // The value is a nested optional: the outer level is empty if the argument was left out, the
    // inner one if the cast gave no pattern. Both lead to splitting at white space.
    return Value(QTRY(result_at_span(string_split(self, pattern ? *pattern : std::nullopt), span)));
}

DiagResult<Value> native_str_contains(Arguments args) {
    return pattern_method(
        std::move(args), [](std::string_view text, const StringPattern& p) -> MessageResult<Value> {
            return Value(QTRY(string_contains(text, p)));
        });
}

DiagResult<Value> native_str_starts_with(Arguments args) {
    return pattern_method(
        std::move(args), [](std::string_view text, const StringPattern& p) -> MessageResult<Value> {
            return Value(QTRY(string_starts_with(text, p)));
        });
}

DiagResult<Value> native_str_ends_with(Arguments args) {
    return pattern_method(
        std::move(args), [](std::string_view text, const StringPattern& p) -> MessageResult<Value> {
            return Value(QTRY(string_ends_with(text, p)));
        });
}

DiagResult<Value> native_str_find(Arguments args) {
    return pattern_method(
        std::move(args), [](std::string_view text, const StringPattern& p) -> MessageResult<Value> {
            auto found = QTRY(string_find(text, p));
            return found ? Value(std::move(*found)) : Value(NoneValue{});
        });
}

DiagResult<Value> native_str_position(Arguments args) {
    return pattern_method(
        std::move(args), [](std::string_view text, const StringPattern& p) -> MessageResult<Value> {
            auto at = QTRY(string_position(text, p));
            return at ? Value(*at) : Value(NoneValue{});
        });
}

DiagResult<Value> native_str_match(Arguments args) {
    return pattern_method(
        std::move(args), [](std::string_view text, const StringPattern& p) -> MessageResult<Value> {
            auto found = QTRY(string_match(text, p));
            return found ? match_dictionary(*found) : Value(NoneValue{});
        });
}

DiagResult<Value> native_str_matches(Arguments args) {
    return pattern_method(
        std::move(args), [](std::string_view text, const StringPattern& p) -> MessageResult<Value> {
            SharedVector<Value> items;
            for (const MatchRecord& match : QTRY(string_matches(text, p)))
                items.push_back(match_dictionary(match));
            return Value(Array::from_items(std::move(items)));
        });
}

DiagResult<Value> native_str_trim(Arguments args) {
    const NodeSpan span = args.span;
    auto self = QTRY(expect_positional<TextCast>(args, "self"));
    auto pattern = QTRY(take_positional<OptionalPatternCast>(args));
    // Positional arguments are taken before the named ones, and finish_arguments comes last
    // because it consumes the list.
    auto side = QTRY(take_named<TrimSideCast>(args, "at"));
    auto repeat = QTRY(take_named<Castable<bool>>(args, "repeat"));
    QTRY(finish_arguments(std::move(args)));
    auto trimmed =
        string_trim(self, pattern ? *pattern : std::nullopt, side, repeat.value_or(true));
    return Value(QTRY(result_at_span(std::move(trimmed), span)));
}

DiagResult<Value> native_str_replace(Arguments args, const ReplacementCall& call) {
    const NodeSpan span = args.span;
    auto read = QTRY(read_self_and_pattern(args));
    auto replacement = QTRY(expect_positional<ReplacementCast>(args, "replacement"));
    auto count = QTRY(take_named<NonNegativeInt>(args, "count"));
    QTRY(finish_arguments(std::move(args)));
    // Unlike the other entries, this one needs no result_at_span, since string_replace already
    // returns errors with a location.
    return Value(QTRY(string_replace(read.self, read.pattern, replacement, count, call, span)));
}

}  // namespace quorel
