/*
 * Implements the lr and mid elements; the work lies in the lr constructor, which joins its
 * positional arguments into a single body, and lr_size reads the resulting size together with the
 * styles.
 */
#include "quorel/math/lr.hpp"

#include <utility>
#include <vector>

#include "math/field_cast.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/layout/layout_field_types.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(LrElem)
QUOREL_DEFINE_ELEMENT(MidElem)

DiagResult<Content> LrElem::construct(PassContext&, Arguments& args) {
    std::optional<Relative> size = QTRY(take_named<Castable<Relative>>(args, "size"));
    std::vector<Content> parts = QTRY(take_all_positional<ContentCast>(args));
    Content body = empty_content();
    // Puts back the commas that separated the arguments: a, b, c becomes the sequence a "," b ","
    // c. Starting from the first part avoids a leading comma, and with no parts the body stays
    // empty.
    if (!parts.empty()) {
        body = std::move(parts.front());
        for (std::size_t i = 1; i < parts.size(); ++i) {
            body = content_concat(std::move(body), make_content(SymbolElem{SharedString(",")}));
            body = content_concat(std::move(body), std::move(parts[i]));
        }
    }
    LrElem lr;
    // Set only when given, so that an omitted size is left for the style chain to supply in
    // lr_size.
    if (size) lr.size.set(*size);
    lr.body = std::move(body);
    return make_content(std::move(lr));
}

const void* LrElem::capability(CapabilityId id) {
    return math_marker_capability(id);
}
const void* MidElem::capability(CapabilityId id) {
    return math_marker_capability(id);
}

Relative lr_size(const LrElem& lr, const StyleChain& styles) {
    return resolved_field<LrElem, element_field_id<LrElem>("size")>(lr, styles);
}

}  // namespace quorel
