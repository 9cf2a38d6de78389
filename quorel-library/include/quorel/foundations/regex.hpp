#pragma once
// The `regex` type and the vocabulary of the string pattern methods: what a
// pattern is, what a replacement is, which side a trim works on, and the
// record of one match.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/dynamic_box.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/layout/align.hpp"

namespace re2 {
class RE2;
}

namespace quorel {

struct WordBoundaryEngine;

// A compiled expression with the pattern text as the user wrote it. Compiled
// once; matching is safe from several threads. A regex value holds it in a
// `DynamicBox<Regex>`.
class Regex {
  public:
    // `words` matches instead of `engine` when the pattern has word boundaries.
    Regex(std::string pattern, std::unique_ptr<re2::RE2> engine,
          std::unique_ptr<WordBoundaryEngine> words);
    ~Regex();

    std::string_view pattern() const { return pattern_; }
    const re2::RE2& engine() const { return *engine_; }
    const WordBoundaryEngine* word_engine() const { return words_.get(); }
    // Capturing groups, not counting the whole match.
    std::size_t group_count() const;

  private:
    std::string pattern_;
    std::unique_ptr<re2::RE2> engine_;
    std::unique_ptr<WordBoundaryEngine> words_;
};
// Named here because other units look regex values up by it.
template <>
const NativeTypeRecord& DynamicBox<Regex>::static_type();

// The engine's own description of a rejected pattern as the message.
// `\d`, `\w` and `\s` take their Unicode meanings (decimal digits; letters,
// marks, digits and connectors; the White_Space characters), and `\b`, `\B`
// are boundaries between that `\w` and the rest.
MessageResult<DynamicValue> build_regex(std::string_view pattern);
DiagResult<DynamicValue> compile_regex_at(std::string_view pattern, NodeSpan span);
// The constructor: one positional string `regex`.
DiagResult<Value> native_regex_construct(Arguments args);

bool value_is_regex(const Value& value);
// The regex object of a value that `value_is_regex`; nullptr otherwise.
const Regex* value_regex(const Value& value);
HintedMessageResult<DynamicValue> cast_regex(const Value& value);

// Byte offsets of one regex match and of its groups (1..n); a group that
// took no part has no range.
struct RegexMatch {
    std::size_t start = 0;
    std::size_t end = 0;
    std::vector<std::optional<std::pair<std::size_t, std::size_t>>> groups;
};
// The leftmost-first match at or after `from`, with the whole text as context.
// A search beyond the backtracking engine's step bound fails with "regex
// matching took too long".
MessageResult<std::optional<RegexMatch>> regex_search(const Regex& regex, std::string_view text,
                                                      std::size_t from);
// Non-overlapping matches in order; an empty match that ends where the
// previous match ended is skipped. Fails as `regex_search` does.
MessageResult<std::vector<RegexMatch>> regex_matches(const Regex& regex, std::string_view text);

// A literal text (searched as plain text) or a regex.
class StringPattern {
  public:
    explicit StringPattern(SharedString literal) : repr_(std::move(literal)) {}
    explicit StringPattern(DynamicValue regex) : repr_(std::move(regex)) {}
    const SharedString* literal() const { return std::get_if<SharedString>(&repr_); }
    // Null for a literal.
    const Regex* regex() const;

  private:
    std::variant<SharedString, DynamicValue> repr_;
};
// A string or symbol (literal), or a regex; "expected string or regex, found …".
HintedMessageResult<StringPattern> cast_string_pattern(const Value& value);
// None gives no pattern; the error then also names none.
HintedMessageResult<std::optional<StringPattern>> cast_optional_string_pattern(const Value& value);

// A literal inserted unchanged (no group references), or a function called
// with each match (a type stands for its constructor).
using StringReplacement = std::variant<SharedString, Function>;
HintedMessageResult<StringReplacement> cast_string_replacement(const Value& value);

enum class TrimSide : uint8_t { start, end };
// "expected either `start` or `end`" for every other alignment.
MessageResult<TrimSide> trim_side_from_alignment(Alignment alignment);
// An alignment (else the cast error naming alignment) that is start or end.
HintedMessageResult<TrimSide> cast_trim_side(Value value);

// One match as the match dictionary describes it: start, end, text,
// captures (none for a group that took no part; empty for a literal).
struct MatchRecord {
    int64_t start = 0;
    int64_t end = 0;
    SharedString text;
    std::vector<std::optional<SharedString>> captures;
};
MatchRecord string_match_record(std::size_t start, std::string_view matched);
MatchRecord regex_match_record(std::string_view haystack, const RegexMatch& match);
// The dictionary of a match: start, end, text, captures, in that order.
Value match_dictionary(const MatchRecord& match);

}  // namespace quorel
