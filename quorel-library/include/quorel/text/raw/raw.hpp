#pragma once
// Raw text: the `raw` element and its synthesized `raw.line`s, the
// preparation of its text into lines, highlighting and the built-in theme.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include <hl/theme.hpp>

#include "quorel/foundations/element.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/layout/align.hpp"
#include "quorel/text/raw/load.hpp"

namespace quorel {

// The stored text of `raw`: a plain string (constructor and value display)
// or the lines of raw markup, each with the span of its node. `text` always
// holds the lines joined by "\n", so that reading and comparing never join.
struct RawContent {
    SharedString text;
    SharedVector<std::pair<SharedString, NodeSpan>> lines;
    bool is_lines() const noexcept { return !lines.empty(); }
};

// A `raw` element of the lines of raw markup.
RawContent raw_text_from_lines(SharedVector<std::pair<SharedString, NodeSpan>> lines);
// The text as one string: the lines joined by "\n".
inline const SharedString& raw_text_of(const RawContent& content) {
    return content.text;
}

struct RawElem {
    static constexpr ElementInfo info{"raw", "Raw Text / Code",
                                      "Raw text with optional syntax highlighting.", "RawElem"};
    RawContent text;
    Settable<bool> block;
    Settable<std::optional<SharedString>> lang;  // as written
    Settable<HAlignment> align;
    // Loaded when the argument is read, by the constructor and the set rule.
    Settable<RawSyntaxList> syntaxes;
    Settable<RawThemeValue> theme;
    Settable<uint64_t> tab_size;
    Settable<SharedVector<Content>> lines;  // synthesized `raw.line`s
    static constexpr auto fields() {
        return std::tuple{
            field<&RawElem::text>("text", "The raw text.",
                                  field_flag::positional | field_flag::required),
            field<&RawElem::block>("block",
                                   "Whether the raw text is displayed as a separate block.",
                                   field_flag::settable, [] { return false; }),
            field<&RawElem::lang>("lang", "The language to syntax-highlight in.",
                                  field_flag::settable,
                                  [] { return std::optional<SharedString>(); }),
            field<&RawElem::align>("align", "The horizontal alignment of each line.",
                                   field_flag::settable, [] { return HAlignment::Start; }),
            field<&RawElem::syntaxes>("syntaxes", "Additional syntax definitions.",
                                      field_flag::settable, [] { return RawSyntaxList{}; }),
            field<&RawElem::theme>("theme", "The theme to use for syntax highlighting.",
                                   field_flag::settable, [] { return RawThemeValue{AutoValue{}}; }),
            field<&RawElem::tab_size>("tab-size", "The size for a tab stop in spaces.",
                                      field_flag::settable, [] { return uint64_t{2}; }),
            field<&RawElem::lines>("lines", "The stylized lines of raw text.",
                                   field_flag::synthesized)};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const void* capability(CapabilityId id);
    static Scope scope();
    static SharedString local_name(std::string_view lang, std::optional<std::string_view> region);
    static const ElementRecord& record();
};

struct RawLineElem {
    static constexpr ElementInfo info{"line", "Raw Text / Code Line",
                                      "A highlighted line of raw text.", "RawLine"};
    int64_t number = 0;
    int64_t count = 0;
    SharedString text;
    Content body;
    static constexpr auto fields() {
        return std::tuple{
            field<&RawLineElem::number>("number",
                                        "The line number of the raw line inside of the "
                                        "raw block, starts at 1.",
                                        field_flag::positional | field_flag::required),
            field<&RawLineElem::count>("count", "The total number of lines in the raw block.",
                                       field_flag::positional | field_flag::required),
            field<&RawLineElem::text>("text", "The line of raw text.",
                                      field_flag::positional | field_flag::required),
            field<&RawLineElem::body>("body", "The highlighted raw text.",
                                      field_flag::positional | field_flag::required)};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

using RawLines = SharedVector<std::pair<SharedString, NodeSpan>>;

// The lines to highlight: markup lines without a tab as they are; otherwise
// the text with its tabs expanded (by grapheme clusters, to the `tab-size`
// of the chain) split at every line terminator, each line with `span`.
RawLines prepare_raw_lines(const RawContent& text, const StyleChain& styles, NodeSpan span);

// Highlighted pieces one code block may make: each costs its content, its
// text run and its marked content, so past it the lines that follow are
// shown without highlighting (the line that crosses it is highlighted whole).
inline constexpr std::size_t raw_highlight_piece_budget = 100'000;

// The `raw.line`s of the element under the chain, with how many lines its
// syntax definition refused (too costly, too deep) and how many came past
// the piece budget, both shown without highlighting; memoised on the element
// and the chain.
struct HighlightedRaw {
    SharedVector<Content> lines;
    std::size_t plain = 0;
    std::size_t unhighlighted = 0;
};
// `colored` wraps coloured pieces for HTML output; without it they get a
// fill.
using ColoredSpanFn = Content (*)(Content content, const Color& color);
HighlightedRaw highlight_raw_lines(const Content& raw, const StyleChain& styles,
                                   ColoredSpanFn colored = nullptr);
// The lines alone.
SharedVector<Content> highlight_raw(const Content& raw, const StyleChain& styles);
// How many times the highlighting body has run in this process (memo misses).
uint64_t raw_highlight_runs();

// The next unhighlighted `raw.line` of `lines` (a `text` body with the line's
// span), or none past the end; `yielded` counts the lines made so far.
std::optional<Content> next_plain_raw_line(const RawLines& lines, std::size_t& position,
                                           std::size_t& yielded, std::size_t count);

// The theme of raw text when the document sets none.
const hl::Theme& built_in_raw_theme();

// One highlighted piece: a `text` element with the span (and the span
// offset when past 0), a fill when the style's colour differs from the
// theme's foreground (in HTML output the coloured span instead), wrapped
// strong → emph → underline by its font style.
Content style_raw_piece(std::string_view piece, const hl::Color& foreground, const hl::Style& style,
                        NodeSpan span, uint64_t span_offset, ColoredSpanFn colored = nullptr);

// The paged show rules of `raw` and `raw.line`.
DiagResult<Content> raw_show_rule(const Content& content, PassContext& engine,
                                  const StyleChain& styles);
DiagResult<Content> raw_line_show_rule(const Content& content, PassContext& engine,
                                       const StyleChain& styles);

}  // namespace quorel
