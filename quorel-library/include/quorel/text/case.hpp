#pragma once
// Small capitals and case conversion. `smallcaps` restyles its body with the
// small-capitals property of `text`; `upper` and `lower` convert a string at
// once and restyle content with the letter case of `text`, which paragraph
// collection applies to the text inside.
#include <string>
#include <string_view>
#include <tuple>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/text/text_hidden_values.hpp"

namespace quorel {

struct SmallcapsElem {
    static constexpr ElementInfo info{"smallcaps", "Small Capitals",
                                      "Displays text in small capitals.", "SmallcapsElem"};
    Settable<bool> all;
    Content body;
    static constexpr auto fields() {
        return std::tuple{
            field<&SmallcapsElem::all>(
                "all", "Whether to turn uppercase letters into small capitals as well.",
                field_flag::settable, [] { return false; }),
            field<&SmallcapsElem::body>("body", "The content to display in small capitals.",
                                        field_flag::positional | field_flag::required)};
    }
    static const ElementRecord& record();
};

// The small-capitals value a `smallcaps` element sets: its `all` read
// through the chain (false by default).
bool smallcaps_value(const SmallcapsElem& element, const StyleChain& styles);
// What showing a `smallcaps` element produces: its body styled with that value.
Content smallcaps_body(const Content& element, const StyleChain& styles);

// The full Unicode case mapping of the root locale (final sigma included).
// Fails for a text too long to map in one piece.
MessageResult<std::string> string_in_case(std::string_view text, LetterCase letter_case);
// The content styled with the letter case.
Content content_in_case(Content content, LetterCase letter_case);

// The global functions `upper` and `lower`.
const NativeFuncRecord& upper_record();
const NativeFuncRecord& lower_record();

}  // namespace quorel
