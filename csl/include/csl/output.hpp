#pragma once
// The formatter's output: a tree of formatted elements per citation and per
// reference-list entry. What a caller does with it (turn it into content of
// its own) is up to the caller.

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace csl {

enum class FontStyle { Normal, Italic };
enum class FontVariant { Normal, SmallCaps };
enum class TextDecoration { None, Underline };
enum class FontWeight { Normal, Bold, Light };
enum class VerticalAlign { None, Baseline, Sup, Sub };

// Attributes a node of the style set to their plain value (font-style
// "normal", text-decoration "none", …). The formatting of the nodes around it
// leaves them so: text set upright stays upright in an italic group.
enum FixedPlain : unsigned char {
    FixedStyle = 1,
    FixedVariant = 2,
    FixedWeight = 4,
    FixedDecoration = 8,
};

// The CSL formatting attributes of a run.
struct Formatting {
    FontStyle font_style = FontStyle::Normal;
    FontVariant font_variant = FontVariant::Normal;
    TextDecoration text_decoration = TextDecoration::None;
    FontWeight font_weight = FontWeight::Normal;
    VerticalAlign vertical_align = VerticalAlign::None;
    unsigned char fixed_plain = 0;  // FixedPlain bits

    bool operator==(const Formatting&) const = default;
};

// The CSL `display` attribute, in the order of its values.
enum class Display { Block, LeftMargin, RightInline, Indent };

struct Element;

// A run of text. `no_case` marks text of a field that keeps its case under
// every text-case (proper names, acronyms). `markup` marks text whose
// italic, bold or small caps the field's own markup set: the style's
// formatting flips it rather than adding to it ("Homo sapiens" upright in an
// italic title).
struct Text {
    std::string text;
    Formatting formatting;
    bool no_case = false;
    bool markup = false;
    bool operator==(const Text&) const = default;
};

// A group of elements. `cited_item` is set when the container is the
// rendering of one item of a citation: the item's index in its request.
//
// `formatting` is what a node of the style (or, with `markup`, a tag of a
// field's markup) set around the children: attributes it set to their plain
// value are its `fixed_plain` bits. The runs inside carry its effect already;
// it tells output that nests formatting where each span begins and ends. A
// field's tag flips what is around it (italic inside italic is upright).
struct Container {
    std::vector<Element> children;
    std::optional<Display> display;
    std::optional<std::size_t> cited_item;
    Formatting formatting;
    bool markup = false;
    bool operator==(const Container&) const;
};

// A formula in math syntax (from `$…$` in a field).
struct Math {
    std::string text;
    bool operator==(const Math&) const = default;
};

// A hyperlink the style prints: visible text and target.
struct Link {
    std::string text;
    Formatting formatting;
    std::string url;
    bool operator==(const Link&) const = default;
};

// The place of the custom locator of the citation item with index `item`
// (its payload is the caller's; see `Locator`).
struct Transparent {
    std::size_t item = 0;
    Formatting formatting;
    bool operator==(const Transparent&) const = default;
};

struct Element {
    std::variant<Text, Container, Math, Link, Transparent> value;
    bool operator==(const Element&) const = default;
};

inline bool Container::operator==(const Container& other) const {
    return children == other.children && display == other.display &&
           cited_item == other.cited_item && formatting == other.formatting &&
           markup == other.markup;
}

// The text of a list of elements, without formatting (transparent elements
// give nothing). For tests and diagnostics.
std::string plain_text(const std::vector<Element>& elements);

}  // namespace csl
