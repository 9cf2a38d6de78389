#pragma once
// The manual page break, and the two shared weak breaks that a `page` call
// puts around its body.
#include <cstdint>
#include <optional>
#include <tuple>

#include "quorel/foundations/element.hpp"

namespace quorel {

// The parity a break asks of the next page.
enum class Parity : uint8_t { Even, Odd };

// "even" or "odd"; anything else fails listing the two.
HintedMessageResult<Parity> cast_parity(Value value);
// The argument `to`: none as well, listed last.
HintedMessageResult<std::optional<Parity>> cast_optional_parity(Value value);

struct PagebreakElem {
    static constexpr ElementInfo info{
        "pagebreak", "Page Break",
        "A manual page break.\n\nMust not be used inside any containers.", "PagebreakElem"};
    Settable<bool> weak;
    // Closes the body of a `page` call: the break supplies no page
    // configuration of its own. Not a field documents can name or set.
    Settable<bool> boundary;
    // Set to none differs from unset: a set rule does not reach it.
    Settable<std::optional<Parity>> to;
    static constexpr auto fields() {
        return std::tuple{
            field<&PagebreakElem::weak>(
                "weak",
                "If `{true}`, the page break is skipped if the current page is already "
                "empty.",
                field_flag::settable, [] { return false; }),
            field<&PagebreakElem::to>(
                "to",
                "If given, ensures that the next page will be an even/odd page, with an\nempty "
                "page in between if necessary.",
                field_flag::settable, [] { return std::optional<Parity>(); }),
            internal_field<&PagebreakElem::boundary>("boundary")};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const ElementRecord& record();

    // Built once per process; each call takes a new reference.
    static Content shared_weak();           // weak, nothing else set
    static Content shared_weak_boundary();  // weak and boundary
};

// The boundary flag as the page collection reads it: the element's own
// when set, else false (no style can set it).
bool pagebreak_is_boundary(const Content& content);

}  // namespace quorel
