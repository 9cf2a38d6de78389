/*
 * Compiles, runs and compares the language's regular expressions, and converts script values into
 * the patterns, replacements and trim sides that string operations take. build_regex checks the
 * pattern as written, rewrites its escapes to their Unicode meaning and compiles it for RE2; a
 * pattern with word boundaries is compiled for ICU as well. regex_search uses ICU when that second
 * engine exists and RE2 otherwise, and both report byte offsets into the text. regex_matches
 * repeats the search over a whole text, and regex_match_record with match_dictionary turns a match
 * into a value for scripts.
 */
#include "quorel/foundations//regex.hpp"
#include "quorel/foundations/cast.hpp"

#include <fmt/format.h>
#include <re2/re2.h>
#include <unicode/regex.h>
#include <unicode/utext.h>

#include <cctype>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/str_casts.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {

namespace {

// A fixed identity word of the regex kind, fed first into its hash.
constexpr uint64_t kRegexIdentity = 0x71726c2d72656778;

// Written without brackets so that it can be spliced into a class the user wrote: `[\w-]` becomes
// `[\p{L}\p{M}\p{Nd}\p{Pc}-]`. Outside a class rewrite_pattern adds the brackets.
constexpr std::string_view kWordClass = "\\p{L}\\p{M}\\p{Nd}\\p{Pc}";
// `\t-\r` is the run U+0009 to U+000D, tab through carriage return. U+0085 is listed by itself
// because it is a control character and not in `\p{Z}`.
constexpr std::string_view kSpaceClass = "\\t-\\r\\x{85}\\p{Z}";

// The engine's `\d \w \s` are ASCII-only; the language means Unicode digits,
// word characters and white space. `rewrite_pattern` rewrites those escapes
// (inside and outside classes; negated forms inside a class have no class
// expression and stay as they are) and copies everything else, `\Q…\E`
// included, unchanged.
//
// Word boundaries `\b` and `\B` cannot be given that meaning in this engine,
// so a pattern with them is also written for the Unicode library's engine:
// there a boundary is a change between our word class and its complement,
// spelled with look-around. That form also spells `$` outside multi-line
// mode as the end of the text, and names groups the way that engine reads
// them, so that both forms match alike.
struct RewrittenPattern {
    std::string classes;          // for the default engine
    std::string word_boundaries;  // for the Unicode engine; empty when unused
    bool has_word_boundary = false;
};

// Must list the same categories as kWordClass, otherwise `\b` and `\w` would disagree about what a
// word is.
constexpr std::string_view kWordChar = "[\\p{L}\\p{M}\\p{Nd}\\p{Pc}]";

// One left-to-right pass that builds both spellings together. It expects a pattern RE2 has
// accepted, which build_regex ensures, so it does not report unbalanced brackets or a trailing
// backslash. The characters it looks for are ASCII, so copying other UTF-8 text byte by byte
// cannot misread it.
RewrittenPattern rewrite_pattern(std::string_view p) {
    RewrittenPattern result;
    std::string& out = result.classes;
    std::string alt;
    out.reserve(p.size() + 16);
    bool in_class = false;
    // Multi-line mode of each open group; flags set without a colon change
    // the innermost entry.
    std::vector<bool> multi_line{false};
    std::size_t i = 0;
    auto both = [&](std::string_view text) {
        out += text;
        alt += text;
    };
    // Copying a leading `]` here keeps it from ending the class: for `[^]a]` this consumes `[^]`,
    // and the main loop goes on at `a` and closes at the last bracket.
    auto class_opening = [&](std::size_t at) {
        // Copies `[`, a `^` and a leading `]`, which is literal there.
        both("[");
        ++at;
        if (at < p.size() && p[at] == '^') both(p.substr(at++, 1));
        if (at < p.size() && p[at] == ']') both(p.substr(at++, 1));
        return at;
    };
    auto group_opening = [&](std::size_t at) {
        // `at` is at `(`. Flag groups `(?flags)` and `(?flags:` set the mode.
        bool inherited = multi_line.back();
        if (at + 1 < p.size() && p[at + 1] == '?') {
            // Flags after `-` are switched off: `(?m-s)` turns multi-line on, `(?-m)` turns it
            // off. A named group `(?P<` also enters this scan through its `P`, but the scan stops
            // at `<` and the case further down handles it.
            std::size_t k = at + 2;
            bool on = true, m = inherited, flags = false;
            while (k < p.size() &&
                   (std::isalpha(static_cast<unsigned char>(p[k])) || p[k] == '-')) {
                if (p[k] == '-')
                    on = false;
                else if (p[k] == 'm')
                    m = on;
                flags = true;
                ++k;
            }
            // `(?m)` opens no group, so it changes the current entry instead of adding one.
            // Returning past its `)` matters, as the main loop would otherwise pop an entry that
            // was not pushed.
            if (flags && k < p.size() && p[k] == ')') {
                multi_line.back() = m;
                both(p.substr(at, k + 1 - at));
                return k + 1;
            }
            if (flags && k < p.size() && p[k] == ':') {
                multi_line.push_back(m);
                both(p.substr(at, k + 1 - at));
                return k + 1;
            }
            if (p.substr(at, 4) == "(?P<") {
                multi_line.push_back(inherited);
                out += "(?P<";
                alt += "(?<";
                return at + 4;
            }
        }
        multi_line.push_back(inherited);
        both("(");
        return at + 1;
    };
    while (i < p.size()) {
        char c = p[i];
        if (c == '\\' && i + 1 < p.size()) {
            char d = p[i + 1];
            if (d == 'Q') {
                // Quoted text is copied whole so that a `[`, `(` or `$` in it is not taken for
                // syntax. Without `\E` the quote runs to the end of the pattern.
                std::size_t stop = p.find("\\E", i + 2);
                std::size_t until = stop == std::string_view::npos ? p.size() : stop + 2;
                both(p.substr(i, until - i));
                i = until;
                continue;
            }
            i += 2;
            switch (d) {
                case 'd':
                    both("\\p{Nd}");
                    continue;
                case 'D':
                    both("\\P{Nd}");
                    continue;
                case 'w':
                    if (in_class)
                        both(kWordClass);
                    else
                        both(std::string("[").append(kWordClass).append("]"));
                    continue;
                case 's':
                    if (in_class)
                        both(kSpaceClass);
                    else
                        both(std::string("[").append(kSpaceClass).append("]"));
                    continue;
                case 'W':
                    if (in_class)
                        both("\\W");
                    else
                        both(std::string("[^").append(kWordClass).append("]"));
                    continue;
                case 'S':
                    if (in_class)
                        both("\\S");
                    else
                        both(std::string("[^").append(kSpaceClass).append("]"));
                    continue;
                case 'b':
                case 'B':
                    if (in_class) {
                        both(p.substr(i - 2, 2));
                        continue;
                    }
                    // For `\b` the alternation reads: a word character before and none after, or
                    // none before and one after. For `\B` it reads: both or neither. The
                    // look-around consumes nothing, and its negative forms also hold at the ends
                    // of the text, where there is no character.
                    result.has_word_boundary = true;
                    out += '\\';
                    out += d;
                    alt += "(?:(?<=";
                    alt += kWordChar;
                    alt += d == 'b' ? ")(?!" : ")(?=";
                    alt += kWordChar;
                    alt += ")|(?<!";
                    alt += kWordChar;
                    alt += d == 'b' ? ")(?=" : ")(?!";
                    alt += kWordChar;
                    alt += "))";
                    continue;
                default:
                    // Copying both characters keeps an escaped `\[`, `\(` or `\$` from being read
                    // as syntax in the next round. For `\p{L}` the braces follow as ordinary
                    // characters.
                    both(p.substr(i - 2, 2));
                    continue;
            }
        }
        if (!in_class && c == '[') {
            in_class = true;
            i = class_opening(i);
            continue;
        }
        // A named class such as `[:alpha:]` is copied as one piece, since its `]` would otherwise
        // end the surrounding class too early.
        if (in_class && c == '[' && i + 1 < p.size() && p[i + 1] == ':') {
            std::size_t stop = p.find(":]", i + 2);
            std::size_t until = stop == std::string_view::npos ? p.size() : stop + 2;
            both(p.substr(i, until - i));
            i = until;
            continue;
        }
        if (in_class && c == ']') in_class = false;
        if (!in_class) {
            if (c == '(') {
                i = group_opening(i);
                continue;
            }
            // The first entry belongs to the pattern outside the groups and must stay, because
            // back() is read after this.
            if (c == ')' && multi_line.size() > 1) multi_line.pop_back();
            // Outside multi-line mode RE2's `$` matches only at the very end, while ICU's also
            // matches before a final line break, hence `\z`. In `(?m:a$)b$` the first `$` is kept
            // and the second becomes `\z`.
            if (c == '$' && !multi_line.back()) {
                out += c;
                alt += "\\z";
                ++i;
                continue;
            }
        }
        both(std::string_view(&p[i], 1));
        ++i;
    }
    if (result.has_word_boundary) result.word_boundaries = std::move(alt);
    return result;
}

RE2::Options engine_options() {
    RE2::Options options;
    options.set_log_errors(false);
    return options;
}

// Steps past the character at `at`: continuation bytes have the form 10xxxxxx and are skipped. In
// `é!`, where `é` takes two bytes, 0 leads to 2. `at` must be below the size, or the result lies
// beyond the end.
std::size_t next_char_boundary(std::string_view text, std::size_t at) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    return at;
}

}  // namespace

// The Unicode library's engine, kept only for patterns with word boundaries.
// It backtracks, so each search is bounded in steps (a fixed count, not a
// clock, so that a document always behaves the same).
struct WordBoundaryEngine {
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

constexpr int32_t kWordEngineStepLimit = 2000;  // in units of the engine's ticks
constexpr std::string_view kRegexTooLong = "regex matching took too long";

// Can fail for a pattern RE2 accepted, because the two engines differ in syntax. The message names
// word boundaries, since they are what brought the second engine in.
MessageResult<std::unique_ptr<WordBoundaryEngine>> build_word_engine(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    // UREGEX_UNIX_LINES makes `\n` the one line end for `.`, `^` and `$`, as in RE2.
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                       text.data(), static_cast<int32_t>(text.size()))),
                                   UREGEX_UNIX_LINES, where, status));
    if (U_FAILURE(status) || !compiled)
        return std::unexpected(SharedString(
            fmt::format("this pattern cannot be used together with word boundaries ({})",
                        u_errorName(status))));
    auto engine = std::make_unique<WordBoundaryEngine>();
    engine->pattern = std::move(compiled);
    return engine;
}

struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

// Returns the first match at or after the byte offset `from`, nothing, or the step-limit error.
// Opening the text as UTF-8 makes ICU count in bytes, so its offsets need no conversion to agree
// with RE2's.
MessageResult<std::optional<RegexMatch>> word_engine_search(const WordBoundaryEngine& engine,
                                                            std::size_t groups,
                                                            std::string_view text,
                                                            std::size_t from) {
    static const char empty[] = "";
    UErrorCode status = U_ZERO_ERROR;
    // Declared before the matcher, which reads from it, so that it is closed after the matcher is
    // gone. ICU calls do nothing once `status` holds a failure, so one check covers both.
    std::unique_ptr<UText, UTextCloser> input(utext_openUTF8(
        nullptr, text.empty() ? empty : text.data(), static_cast<int64_t>(text.size()), &status));
    std::unique_ptr<icu::RegexMatcher> matcher(engine.pattern->matcher(status));
    if (U_FAILURE(status) || !matcher || !input)
        throw InternalError("the word-boundary matcher is unavailable");
    matcher->reset(input.get());
    matcher->setTimeLimit(kWordEngineStepLimit, status);
    // The whole text is the input, with `from` as the place to start, so a look-behind at `from`
    // still sees the character before it: `\bcat` does not match in `xcat` from 1.
    bool found = matcher->find(static_cast<int64_t>(from), status);
    // The document asked for more backtracking than the bound allows: its
    // own error, not a fault of the compiler.
    if (status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW)
        return std::unexpected(SharedString(kRegexTooLong));
    if (U_FAILURE(status)) throw InternalError("the word-boundary matcher failed");
    if (!found) return std::optional<RegexMatch>();
    RegexMatch match;
    match.start = static_cast<std::size_t>(matcher->start64(status));
    match.end = static_cast<std::size_t>(matcher->end64(status));
    match.groups.reserve(groups);
    for (std::size_t k = 1; k <= groups; ++k) {
        int64_t start = matcher->start64(static_cast<int32_t>(k), status);
        int64_t end = matcher->end64(static_cast<int32_t>(k), status);
        if (start < 0)
            match.groups.emplace_back();
        else
            match.groups.emplace_back(
                std::pair{static_cast<std::size_t>(start), static_cast<std::size_t>(end)});
    }
    if (U_FAILURE(status)) throw InternalError("the word-boundary matcher failed");
    return std::optional<RegexMatch>(std::move(match));
}

}  // namespace

Regex::Regex(std::string pattern, std::unique_ptr<re2::RE2> engine,
             std::unique_ptr<WordBoundaryEngine> words)
    : pattern_(std::move(pattern)), engine_(std::move(engine)), words_(std::move(words)) {}
Regex::~Regex() = default;

template <>
const NativeTypeRecord& DynamicBox<Regex>::static_type() {
    return native_type(NativeTypeId::regex);
}

// RE2's count holds for ICU too: rewriting adds only `(?:` and look-around groups, which do not
// capture, so the numbering is the same in both forms.
std::size_t Regex::group_count() const {
    return static_cast<std::size_t>(engine_->NumberOfCapturingGroups());
}

template <>
void DynamicBox<Regex>::debug(std::string& out, bool) const {
    out += "Regex(";
    out += repr_string(value_.pattern()).view();
    out += ')';
}

template <>
SharedString DynamicBox<Regex>::repr() const {
    std::string out = "regex(";
    out += repr_string(value_.pattern()).view();
    out += ')';
    return SharedString(out);
}

template <>
bool DynamicBox<Regex>::equal(const Regex& a, const Regex& b) {
    // The pattern text decides everything compiled from it, so comparing it is enough. hash writes
    // the same text, which keeps equal regexes at equal hashes.
    return a.pattern() == b.pattern();
}

template <>
void DynamicBox<Regex>::hash(Hasher128& hasher) const {
    hasher.write_u64(kRegexIdentity);
    hasher.write_str(value_.pattern());
}

MessageResult<DynamicValue> build_regex(std::string_view pattern) {
    // The user's own pattern is checked first so that errors quote what they wrote.
    RE2 plain(re2::StringPiece(pattern.data(), pattern.size()), engine_options());
    if (!plain.ok()) return std::unexpected(SharedString(plain.error()));
    RewrittenPattern rewritten = rewrite_pattern(pattern);
    auto engine = std::make_unique<RE2>(rewritten.classes, engine_options());
    if (!engine->ok()) return std::unexpected(SharedString(engine->error()));
    std::unique_ptr<WordBoundaryEngine> words;
    if (rewritten.has_word_boundary) words = QTRY(build_word_engine(rewritten.word_boundaries));
    return DynamicValue::make<DynamicBox<Regex>>(std::string(pattern), std::move(engine),
                                                 std::move(words));
}

DiagResult<DynamicValue> compile_regex_at(std::string_view pattern, NodeSpan span) {
    auto built = build_regex(pattern);
    if (!built) return error_at_span(span, std::move(built).error());
    return std::move(*built);
}

DiagResult<Value> native_regex_construct(Arguments args) {
    auto pattern = QTRY(expect_positional<Spanned<TextCast>>(args, "regex"));
    QTRY(finish_arguments(std::move(args)));
    // The span is the pattern argument's, so the error points at the pattern and not at the whole
    // call.
    return Value(QTRY(compile_regex_at(pattern.value, pattern.span)));
}

const Regex* value_regex(const Value& value) {
    const auto* dynamic = value.get_if<DynamicValue>();
    return dynamic ? dynamic->downcast<Regex>() : nullptr;
}

bool value_is_regex(const Value& value) {
    return value_regex(value) != nullptr;
}

HintedMessageResult<DynamicValue> cast_regex(const Value& value) {
    if (value_is_regex(value)) return value.get<DynamicValue>();
    const NativeTypeId accepted[] = {NativeTypeId::regex};
    return std::unexpected(describe_types_cast_error(accepted, value));
}

MessageResult<std::optional<RegexMatch>> regex_search(const Regex& regex, std::string_view text,
                                                      std::size_t from) {
    // `from` equal to the size is still searched, since an empty match can lie at the end.
    if (from > text.size()) return std::optional<RegexMatch>();
    std::size_t groups = regex.group_count();
    if (const WordBoundaryEngine* words = regex.word_engine())
        return word_engine_search(*words, groups, text, from);
    std::vector<re2::StringPiece> slots(groups + 1);
    // `from` goes in as a position and the text is not cut, so outside multi-line mode `^` matches
    // there only if it is 0, and the slots point into the original text.
    if (!regex.engine().Match(re2::StringPiece(text.data(), text.size()), from, text.size(),
                              RE2::UNANCHORED, slots.data(), static_cast<int>(slots.size())))
        return std::optional<RegexMatch>();
    auto offset = [&](const re2::StringPiece& piece) {
        return static_cast<std::size_t>(piece.data() - text.data());
    };
    RegexMatch match;
    match.start = offset(slots[0]);
    match.end = match.start + slots[0].size();
    match.groups.reserve(groups);
    for (std::size_t k = 1; k <= groups; ++k) {
        // A null pointer means the group took no part, which differs from a group that matched
        // nothing: `(a)|(b)` on `b` gives an empty entry and (0, 1), while `b(x*)` on `b` gives
        // (1, 1).
        if (slots[k].data() == nullptr) {
            match.groups.emplace_back();
        } else {
            std::size_t start = offset(slots[k]);
            match.groups.emplace_back(std::pair{start, start + slots[k].size()});
        }
    }
    return std::optional<RegexMatch>(std::move(match));
}

MessageResult<std::vector<RegexMatch>> regex_matches(const Regex& regex, std::string_view text) {
    std::vector<RegexMatch> out;
    std::size_t from = 0;
    std::optional<std::size_t> last_end;
    while (from <= text.size()) {
        auto match = QTRY(regex_search(regex, text, from));
        if (!match) break;
        // An empty match right where the last one ended is skipped, and the search moves on by one
        // character. `a*` on `baa` gives (0, 0); the same empty match is found again, so the
        // search resumes at 1 and gives (1, 3); the empty match at 3 touches that end and the loop
        // stops.
        if (match->start == match->end && last_end && match->end == *last_end) {
            if (match->start >= text.size()) break;
            from = next_char_boundary(text, match->start);
            continue;
        }
        last_end = match->end;
        from = match->end;
        out.push_back(std::move(*match));
    }
    return out;
}

const Regex* StringPattern::regex() const {
    const auto* dynamic = std::get_if<DynamicValue>(&repr_);
    return dynamic ? dynamic->downcast<Regex>() : nullptr;
}

HintedMessageResult<StringPattern> cast_string_pattern(const Value& value) {
    if (TextCast::can_cast(value)) return StringPattern(*TextCast::cast_from_value(value));
    if (value_is_regex(value)) return StringPattern(value.get<DynamicValue>());
    const NativeTypeId accepted[] = {NativeTypeId::str, NativeTypeId::regex};
    return std::unexpected(describe_types_cast_error(accepted, value));
}

HintedMessageResult<std::optional<StringPattern>> cast_optional_string_pattern(const Value& value) {
    if (value.is<NoneValue>()) return std::optional<StringPattern>();
    // Tested here first, so that the inner cast cannot fail and the error for other values lists
    // none among the accepted types.
    if (TextCast::can_cast(value) || value_is_regex(value))
        return std::optional<StringPattern>(*cast_string_pattern(value));
    const NativeTypeId accepted[] = {NativeTypeId::str, NativeTypeId::regex, NativeTypeId::none};
    return std::unexpected(describe_types_cast_error(accepted, value));
}

HintedMessageResult<StringReplacement> cast_string_replacement(const Value& value) {
    if (TextCast::can_cast(value)) return StringReplacement(*TextCast::cast_from_value(value));
    // A type counts as a function here if cast_to_function accepts it. If not, that function's own
    // error is passed on in place of the general one.
    if (value.is<Function>() || value.is<Type>()) {
        auto function = cast_to_function(value);
        if (!function) return std::unexpected(std::move(function).error());
        return StringReplacement(std::move(*function));
    }
    const NativeTypeId accepted[] = {NativeTypeId::str, NativeTypeId::function};
    return std::unexpected(describe_types_cast_error(accepted, value));
}

MessageResult<TrimSide> trim_side_from_alignment(Alignment alignment) {
    if (alignment == Alignment::h(HAlignment::Start)) return TrimSide::start;
    if (alignment == Alignment::h(HAlignment::End)) return TrimSide::end;
    return std::unexpected(SharedString("expected either `start` or `end`"));
}

// Two errors are possible: a value that is no alignment fails in the cast, an alignment other than
// `start` and `end` in trim_side_from_alignment.
HintedMessageResult<TrimSide> cast_trim_side(Value value) {
    auto alignment = Castable<Alignment>::cast_from_value(std::move(value));
    if (!alignment) return std::unexpected(std::move(alignment).error());
    auto side = trim_side_from_alignment(*alignment);
    if (!side) return std::unexpected(hinted_message_from_text(std::move(side).error()));
    return *side;
}

// For a match of plain text: `ab` found at 3 gives start 3 and end 5, in bytes, with no captures.
MatchRecord string_match_record(std::size_t start, std::string_view matched) {
    return MatchRecord{static_cast<int64_t>(start),
                       static_cast<int64_t>(start + matched.size()),
                       SharedString(matched),
                       {}};
}

// `match` must come from a search of this same `haystack`, since its byte offsets are used to cut
// the texts out.
MatchRecord regex_match_record(std::string_view haystack, const RegexMatch& match) {
    MatchRecord record{static_cast<int64_t>(match.start),
                       static_cast<int64_t>(match.end),
                       SharedString(haystack.substr(match.start, match.end - match.start)),
                       {}};
    record.captures.reserve(match.groups.size());
    for (const auto& group : match.groups) {
        if (group)
            record.captures.emplace_back(
                SharedString(haystack.substr(group->first, group->second - group->first)));
        else
            record.captures.emplace_back();
    }
    return record;
}

// String and regex matches get the same four keys, with an empty `captures` array for a string
// match.
Value match_dictionary(const MatchRecord& match) {
    Dictionary dict = dictionary_new();
    dictionary_insert(dict, SharedString("start"), Value(match.start));
    dictionary_insert(dict, SharedString("end"), Value(match.end));
    dictionary_insert(dict, SharedString("text"), Value(match.text));
    // An absent capture becomes none and an empty one an empty string, so scripts can tell them
    // apart.
    SharedVector<Value> captures;
    for (const auto& capture : match.captures)
        captures.push_back(capture ? Value(*capture) : Value(NoneValue{}));
    dictionary_insert(dict, SharedString("captures"),
                      Value(Array::from_items(std::move(captures))));
    return Value(std::move(dict));
}

}  // namespace quorel
