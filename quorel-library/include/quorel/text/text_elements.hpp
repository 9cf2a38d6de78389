#pragma once
// The text elements that markup and the display of values build: text,
// symbol, smart quotes and raw text.
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "quorel/foundations/element.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/text/raw/load.hpp"
#include "quorel/visualize/color.hpp"

namespace quorel {

// Plain text. The instance holds only its text; the properties live in styles.
struct TextElem {
    static constexpr ElementInfo info{
        "text", "Text", "Customizes the look and layout of text in a variety of ways.", "TextElem"};
    SharedString text;
    static constexpr auto fields() {
        return std::tuple{
            style_field<Length>("size", "The size of the glyphs.", [] { return Length::pt(11.0); }),
            style_field<Color>("fill", "The glyph fill paint.", [] { return Color::luma(0.0f); }),
            param("body", "Content in which all text is styled according to the other arguments."),
            field<&TextElem::text>("text", "The text.",
                                   field_flag::positional | field_flag::required)};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const void* capability(CapabilityId id);
    static bool eq(const Content& a, const Content& b);
    static std::string repr(const Content& content, const ReprHooks& hooks);
    static const ElementRecord& record();
};

// The text of one symbol as content.
struct SymbolElem {
    static constexpr ElementInfo info{"symbol", "Symbol", "A single character.", "SymbolElem"};
    SharedString text;
    static constexpr auto fields() {
        return std::tuple{field<&SymbolElem::text>("text", "The symbol's value.",
                                                   field_flag::positional | field_flag::required)};
    }
    // symbol(text): a string, or a symbol value's current text.
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static const void* capability(CapabilityId id);
    static std::string repr(const Content& content, const ReprHooks& hooks);
    static const ElementRecord& record();
};

struct SmartQuoteElem {
    static constexpr ElementInfo info{
        "smartquote", "Smart Quote", "A language-aware quote that reacts to its context.",
        "SmartQuoteElem"};
    Settable<bool> double_;
    Settable<bool> enabled;
    Settable<bool> alternative;
    Settable<Value> quotes;
    static constexpr auto fields() {
        return std::tuple{
            field<&SmartQuoteElem::double_>("double", "Whether this should be a double quote.",
                                            field_flag::settable, [] { return true; }),
            field<&SmartQuoteElem::enabled>("enabled", "Whether smart quotes are enabled.",
                                            field_flag::settable, [] { return true; }),
            field<&SmartQuoteElem::alternative>(
                "alternative", "Whether to use alternative quotes.", field_flag::settable,
                [] { return false; }),
            field<&SmartQuoteElem::quotes>("quotes", "The quotes to use.", field_flag::settable,
                                           [] { return Value(AutoValue{}); })};
    }
    static const ElementRecord& record();
};

// Raw text as written: a plain string, or the lines of raw markup with the
// span of each line's node.
struct RawText {
    SharedString text;  // the lines joined by "\n"
    SharedVector<std::pair<SharedString, NodeSpan>> lines;
};

struct RawElem {
    static constexpr ElementInfo info{"raw", "Raw Text / Code",
                                      "Raw text with optional syntax highlighting.", "RawElem"};
    RawText text;
    Settable<bool> block;
    Settable<Value> lang;
    Settable<Value> align;
    // Loaded when the argument is read, by the constructor and the set rule.
    Settable<RawSyntaxList> syntaxes;
    Settable<RawThemeValue> theme;
    Settable<int64_t> tab_size;
    static constexpr auto fields() {
        return std::tuple{
            field<&RawElem::text>("text", "The raw text.",
                                  field_flag::positional | field_flag::required),
            field<&RawElem::block>("block", "Whether the raw text is displayed as a separate block.",
                                   field_flag::settable, [] { return false; }),
            field<&RawElem::lang>("lang", "The language to syntax-highlight in.",
                                  field_flag::settable, [] { return Value(NoneValue{}); }),
            field<&RawElem::align>("align", "The horizontal alignment of each line.",
                                   field_flag::settable),
            field<&RawElem::syntaxes>("syntaxes", "Additional syntax definitions.",
                                      field_flag::settable, [] { return RawSyntaxList{}; }),
            field<&RawElem::theme>("theme", "The theme to use for syntax highlighting.",
                                   field_flag::settable,
                                   [] { return RawThemeValue{AutoValue{}}; }),
            field<&RawElem::tab_size>("tab-size", "The size for a tab stop in spaces.",
                                      field_flag::settable, [] { return int64_t{2}; })};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

// Content of one `text` element; what strings become when joined with content.
Content text_content_from_string(SharedString text);
// A `raw` element of the lines of raw markup.
RawText raw_text_from_lines(SharedVector<std::pair<SharedString, NodeSpan>> lines);

}  // namespace quorel
