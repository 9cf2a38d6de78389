#pragma once
// The `quote` element: quoted text, inline with quotation marks or as an
// indented block, with an optional attribution (content, or the label of a
// bibliography entry).
#include <cstdint>
#include <optional>
#include <tuple>
#include <variant>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/style_chain.hpp"

namespace quorel {

// Who or what is quoted: content, or the label of a bibliography entry.
using QuoteAttribution = std::variant<Content, Label>;

struct QuoteElem {
    static constexpr ElementInfo info{
        "quote", "Quote", "Displays a quote alongside an optional attribution.", "QuoteElem"};
    Settable<bool> block;
    Settable<Smart<bool>> quotes;
    Settable<std::optional<QuoteAttribution>> attribution;
    Content body;
    static constexpr auto fields() {
        return std::tuple{field<&QuoteElem::block>("block", "Whether this is a block quote.",
                                                   field_flag::settable, [] { return false; }),
                          field<&QuoteElem::quotes>(
                              "quotes", "Whether double quotes should be added around this quote.",
                              field_flag::settable, [] { return Smart<bool>::automatic(); }),
                          field<&QuoteElem::attribution>(
                              "attribution", "The attribution of this quote.", field_flag::settable,
                              [] { return std::optional<QuoteAttribution>(); }),
                          field<&QuoteElem::body>("body", "The quote.",
                                                  field_flag::positional | field_flag::required)};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// How many pairs of quotation marks enclose the content: a style-only
// property past the field table whose values along a chain add up.
inline constexpr FieldId quote_nesting_level_field = 4;
void push_quote_nesting_level(Styles& styles, uint64_t levels);
uint64_t quote_nesting_level(const StyleChain& styles);

// none; a label; content, a string or a symbol. Anything else: "expected
// content, label, or none, found …".
HintedMessageResult<std::optional<QuoteAttribution>> cast_quote_attribution(Value value);

// Nothing for an inline quote; a block quote is padded 1em left and right in
// a block with 2.4em above and 1.8em below.
Styles quote_show_set(const Content& content, const StyleChain& styles);

// The settings the show rules read: the quote's own, else the chain's, else
// the default.
struct QuoteSettings {
    bool block = false;
    Smart<bool> quotes;
    std::optional<QuoteAttribution> attribution;
};
QuoteSettings quote_settings(const QuoteElem& quote, const StyleChain& styles);

// The body between the locale's quotation marks, single ones at an odd
// nesting level and double ones else, with no space between; one level
// deeper inside.
Content quote_with_marks(const StyleChain& styles, Content body);

// An em dash, a space and the attribution. A label would cite its
// bibliography entry, which needs citations: until they exist it fails at
// `span` with "citing a bibliography entry is not supported yet".
DiagResult<Content> quote_attribution(const QuoteAttribution& attribution, NodeSpan span);

}  // namespace quorel
