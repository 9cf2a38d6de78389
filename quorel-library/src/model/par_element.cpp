// The record of the paragraph, its scope (`par.line`) and the field and
// style readers other files call.
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/model/par_field_ops.hpp"
#include "quorel/model/par_line_marker.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/text/field_types.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(ParElem)

const void* ParElem::capability(CapabilityId id) {
    // Defers to the shared answer for locatable, tagged elements instead of keeping a table here.
    return locatable_tagged_capability(id);
}
Scope ParElem::scope() {
    Scope scope;
    // Binds the line element's record as a function, which makes it reachable as `par.line`. The
    // span is detached because the value comes from no place in a source text.
    scope_define_value(scope, "line",
                       Value(Function{FunctionRepr(&ParLineElem::record()), NodeSpan::detached()}));
    return scope;
}

// The names must match the paragraph's field names. `leading` and `spacing` get a style reader but
// no field reader here, and `justify` is the one field with a setter.
QUOREL_FIELD_READER(ParElem, "first-line-indent");
QUOREL_FIELD_READER(ParElem, "hanging-indent");
QUOREL_FIELD_READER(ParElem, "justify");
QUOREL_FIELD_READER(ParElem, "linebreaks");
QUOREL_STYLE_READER(ParElem, "first-line-indent");
QUOREL_STYLE_READER(ParElem, "hanging-indent");
QUOREL_STYLE_READER(ParElem, "justify");
QUOREL_STYLE_READER(ParElem, "leading");
QUOREL_STYLE_READER(ParElem, "linebreaks");
QUOREL_STYLE_READER(ParElem, "spacing");
QUOREL_STYLE_SETTER(ParElem, "justify");

}  // namespace quorel
