#pragma once
// `layout`: content whose function layout calls with the size of the region
// the content lands in. The call only wraps the function; the paged show
// rule of the element calls it.
#include <tuple>

#include "quorel/foundations/element.hpp"
#include "quorel/foundations/func.hpp"

namespace quorel {

struct LayoutElem {
    static constexpr ElementInfo info{"layout", "Layout", "Executes a `layout` call.",
                                      "LayoutElem"};
    Function func;
    static constexpr auto fields() {
        return std::tuple{field<&LayoutElem::func>(
            "func", "The function to call with the outer container's (or page's) size.",
            field_flag::positional | field_flag::required)};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// The function `layout`: a layout element around its `func`, with the span of
// the call.
const NativeFuncRecord& layout_function_record();

}  // namespace quorel
