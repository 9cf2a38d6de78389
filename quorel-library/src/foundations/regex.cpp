#include "quorel/foundations/cast.hpp"
#include "quorel/foundations//regex.hpp"

#include <re2/re2.h>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/str_casts.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {

namespace {

// A fixed identity word of the regex kind, fed first into its hash.
constexpr uint64_t kRegexIdentity = 0x71726c2d72656778;

constexpr std::string_view kWordClass = "\\p{L}\\p{M}\\p{Nd}\\p{Pc}";
constexpr std::string_view kSpaceClass = "\\t-\\r\\x{85}\\p{Z}";

// The engine's `\d \w \s` are ASCII-only; the language means Unicode digits,
// word characters and white space. Rewrites those escapes (inside and outside
// classes; negated forms inside a class have no class expression and stay as
// they are) and copies everything else, `\Q…\E` included, unchanged.
std::string unicode_classes(std::string_view p) {
    std::string out;
    out.reserve(p.size() + 16);
    bool in_class = false;
    std::size_t i = 0;
    auto class_opening = [&](std::size_t at) {
        // Copies `[`, a `^` and a leading `]`, which is literal there.
        out += '[';
        ++at;
        if (at < p.size() && p[at] == '^') out += p[at++];
        if (at < p.size() && p[at] == ']') out += p[at++];
        return at;
    };
    while (i < p.size()) {
        char c = p[i];
        if (c == '\\' && i + 1 < p.size()) {
            char d = p[i + 1];
            if (d == 'Q') {
                std::size_t stop = p.find("\\E", i + 2);
                std::size_t until = stop == std::string_view::npos ? p.size() : stop + 2;
                out.append(p.substr(i, until - i));
                i = until;
                continue;
            }
            i += 2;
            switch (d) {
                case 'd': out += "\\p{Nd}"; continue;
                case 'D': out += "\\P{Nd}"; continue;
                case 'w':
                    if (in_class) out += kWordClass;
                    else out.append("[").append(kWordClass).append("]");
                    continue;
                case 's':
                    if (in_class) out += kSpaceClass;
                    else out.append("[").append(kSpaceClass).append("]");
                    continue;
                case 'W':
                    if (in_class) out += "\\W";
                    else out.append("[^").append(kWordClass).append("]");
                    continue;
                case 'S':
                    if (in_class) out += "\\S";
                    else out.append("[^").append(kSpaceClass).append("]");
                    continue;
                default:
                    out += '\\';
                    out += d;
                    continue;
            }
        }
        if (!in_class && c == '[') {
            in_class = true;
            i = class_opening(i);
            continue;
        }
        if (in_class && c == '[' && i + 1 < p.size() && p[i + 1] == ':') {
            std::size_t stop = p.find(":]", i + 2);
            std::size_t until = stop == std::string_view::npos ? p.size() : stop + 2;
            out.append(p.substr(i, until - i));
            i = until;
            continue;
        }
        if (in_class && c == ']') in_class = false;
        out += c;
        ++i;
    }
    return out;
}

RE2::Options engine_options() {
    RE2::Options options;
    options.set_log_errors(false);
    return options;
}

std::size_t next_char_boundary(std::string_view text, std::size_t at) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    return at;
}

}  // namespace

Regex::Regex(std::string pattern, std::unique_ptr<re2::RE2> engine)
    : pattern_(std::move(pattern)), engine_(std::move(engine)) {}
Regex::~Regex() = default;

const NativeTypeRecord& Regex::static_type() {
    return native_type(NativeTypeId::regex);
}

std::size_t Regex::group_count() const {
    return static_cast<std::size_t>(engine_->NumberOfCapturingGroups());
}

void Regex::debug(std::string& out, bool) const {
    out += "Regex(";
    out += repr_string(pattern_).view();
    out += ')';
}

SharedString Regex::repr() const {
    std::string out = "regex(";
    out += repr_string(pattern_).view();
    out += ')';
    return SharedString(out);
}

bool Regex::equals_same_type(const DynamicObject& other) const {
    return static_cast<const Regex&>(other).pattern_ == pattern_;
}

void Regex::hash(Hasher128& hasher) const {
    hasher.write_u64(kRegexIdentity);
    hasher.write_str(pattern_);
}

MessageResult<DynamicValue> build_regex(std::string_view pattern) {
    // The user's own pattern is checked first so that errors quote what they wrote.
    RE2 plain(re2::StringPiece(pattern.data(), pattern.size()), engine_options());
    if (!plain.ok()) return std::unexpected(SharedString(plain.error()));
    std::string rewritten = unicode_classes(pattern);
    auto engine = std::make_unique<RE2>(rewritten, engine_options());
    if (!engine->ok()) return std::unexpected(SharedString(engine->error()));
    return DynamicValue::make<Regex>(std::string(pattern), std::move(engine));
}

DiagResult<DynamicValue> compile_regex_at(std::string_view pattern, NodeSpan span) {
    auto built = build_regex(pattern);
    if (!built) return error_at_span(span, std::move(built).error());
    return std::move(*built);
}

DiagResult<Value> native_regex_construct(Arguments args) {
    auto pattern = QTRY(expect_positional<Spanned<TextCast>>(args, "regex"));
    QTRY(finish_arguments(std::move(args)));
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

std::optional<RegexMatch> regex_search(const Regex& regex, std::string_view text,
                                       std::size_t from) {
    if (from > text.size()) return std::nullopt;
    std::size_t groups = regex.group_count();
    std::vector<re2::StringPiece> slots(groups + 1);
    if (!regex.engine().Match(re2::StringPiece(text.data(), text.size()), from, text.size(),
                              RE2::UNANCHORED, slots.data(), static_cast<int>(slots.size())))
        return std::nullopt;
    auto offset = [&](const re2::StringPiece& piece) {
        return static_cast<std::size_t>(piece.data() - text.data());
    };
    RegexMatch match;
    match.start = offset(slots[0]);
    match.end = match.start + slots[0].size();
    match.groups.reserve(groups);
    for (std::size_t k = 1; k <= groups; ++k) {
        if (slots[k].data() == nullptr) {
            match.groups.emplace_back();
        } else {
            std::size_t start = offset(slots[k]);
            match.groups.emplace_back(std::pair{start, start + slots[k].size()});
        }
    }
    return match;
}

std::vector<RegexMatch> regex_matches(const Regex& regex, std::string_view text) {
    std::vector<RegexMatch> out;
    std::size_t from = 0;
    std::optional<std::size_t> last_end;
    while (from <= text.size()) {
        auto match = regex_search(regex, text, from);
        if (!match) break;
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
    if (TextCast::can_cast(value) || value_is_regex(value))
        return std::optional<StringPattern>(*cast_string_pattern(value));
    const NativeTypeId accepted[] = {NativeTypeId::str, NativeTypeId::regex, NativeTypeId::none};
    return std::unexpected(describe_types_cast_error(accepted, value));
}

HintedMessageResult<StringReplacement> cast_string_replacement(const Value& value) {
    if (TextCast::can_cast(value)) return StringReplacement(*TextCast::cast_from_value(value));
    if (const auto* function = value.get_if<Function>()) return StringReplacement(*function);
    const NativeTypeId accepted[] = {NativeTypeId::str, NativeTypeId::function};
    return std::unexpected(describe_types_cast_error(accepted, value));
}

MessageResult<TrimSide> trim_side_from_alignment(Alignment alignment) {
    if (alignment == Alignment::h(HAlignment::Start)) return TrimSide::start;
    if (alignment == Alignment::h(HAlignment::End)) return TrimSide::end;
    return std::unexpected(SharedString("expected either `start` or `end`"));
}

MatchRecord string_match_record(std::size_t start, std::string_view matched) {
    return MatchRecord{static_cast<int64_t>(start), static_cast<int64_t>(start + matched.size()),
                       SharedString(matched), {}};
}

MatchRecord regex_match_record(std::string_view haystack, const RegexMatch& match) {
    MatchRecord record{static_cast<int64_t>(match.start), static_cast<int64_t>(match.end),
                       SharedString(haystack.substr(match.start, match.end - match.start)), {}};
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

}  // namespace quorel
