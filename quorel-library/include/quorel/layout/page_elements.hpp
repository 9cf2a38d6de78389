#pragma once
// Page-level elements that flows meet: `pagebreak`. Only the page run can
// honour it; containers refuse it.
#include <tuple>

#include "quorel/foundations/element.hpp"

namespace quorel {

struct PagebreakElem {
    static constexpr ElementInfo info{
        "pagebreak", "Page Break",
        "A manual page break.\n\nMust not be used inside any containers.", "PagebreakElem"};
    Settable<bool> weak;
    static constexpr auto fields() {
        return std::tuple{field<&PagebreakElem::weak>(
            "weak", "If `{true}`, the page break is skipped if the current page is already empty.",
            field_flag::settable, [] { return false; })};
    }
    static const ElementRecord& record();
};

}  // namespace quorel
