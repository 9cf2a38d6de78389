// The table's record: constructor and set rule read as the grid's are, with
// the table's own defaults, scope and capabilities. Its cells, lines, header
// and footer are in table_parts.cpp.
#include "quorel/layout/grid/table_elems.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "layout/grid/grid_args.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/layout/grid/grid_field_types.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/text/lang/terms.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel {

// Connects the table to the element system, which builds, styles, names, prints and queries it
// through these functions. construct and set pass their arguments to tabular readers that are
// templates over the element type. The default functions each build one value on first use and
// return copies of it. scope publishes the records of the cells, lines, header and footer under
// short names, so that they are reached through the table.
QUOREL_DEFINE_ELEMENT(TableElem)

// --- Defaults ----------------------------------------------------------------------

CellwiseInset table_default_inset() {
    // Both the value and its optional are filled, so each of the four sides starts with 5pt.
    static const NoDestructor<CellwiseInset> value(CellwiseInset::of_value(
        SidesRel::splat(std::optional<Relative>(Relative::from_length(Length::pt(5))))));
    return value.get();
}
CellwiseStroke table_default_stroke() {
    // Both optional levels are filled. An empty outer optional and an outer one holding an empty
    // inner one are different values, so the nesting is spelled out.
    static const NoDestructor<CellwiseStroke> value(CellwiseStroke::of_value(
        SidesSharedStroke::splat(std::optional<std::optional<SharedStroke>>(
            std::optional<SharedStroke>(SharedStroke::make())))));
    return value.get();
}
SidesSharedStroke table_cell_default_stroke() {
    // Default-built: unlike table_default_stroke, no SharedStroke::make() is put into the sides.
    static const NoDestructor<SidesSharedStroke> value;
    return value.get();
}
std::optional<SharedStroke> table_hline_default_stroke() {
    // The return type allows for no stroke, but this default always holds one.
    static const NoDestructor<SharedStroke> value(SharedStroke::make());
    return value.get();
}
std::optional<SharedStroke> table_vline_default_stroke() {
    static const NoDestructor<SharedStroke> value(SharedStroke::make());
    return value.get();
}

using namespace grid_args;

// --- Table ---------------------------------------------------------------------------

DiagResult<Content> TableElem::construct(PassContext&, Arguments& args) {
    return construct_tabular<TableElem, GridChildInput>(args, &cast_table_child);
}

DiagResult<Styles> TableElem::set(PassContext&, Arguments& args) {
    return set_tabular<TableElem>(args);
}

SharedString TableElem::local_name(std::string_view lang, std::optional<std::string_view> region) {
    Locale locale;
    // At most three bytes are kept, so the cast to uint8_t cannot overflow. "de" gives length 2
    // and the bytes 'd', 'e', ' '.
    locale.lang.length = static_cast<uint8_t>(std::min<size_t>(lang.size(), 3));
    for (size_t i = 0; i < 3; ++i)
        locale.lang.code[i] = i < lang.size() ? static_cast<uint8_t>(lang[i]) : ' ';
    // A region that is not two bytes long is ignored, and the locale keeps the region it was built
    // with.
    if (region && region->size() == 2)
        locale.region =
            Region{{static_cast<uint8_t>((*region)[0]), static_cast<uint8_t>((*region)[1])}};
    return SharedString(localized_term(locale, "table"));
}

Scope TableElem::scope() {
    Scope scope;
    // The function value is made from the record's address, so the record must outlive the scope.
    auto bind = [&](std::string_view name, const ElementRecord& record) {
        scope_define_value(scope, name,
                           Value(Function{FunctionRepr(&record), NodeSpan::detached()}));
    };
    bind("cell", TableCell::record());
    bind("hline", TableHLine::record());
    bind("vline", TableVLine::record());
    bind("header", TableHeader::record());
    bind("footer", TableFooter::record());
    return scope;
}

void TableElem::debug(const Content& content, std::string& out) {
    debug_tabular(*content_as<TableElem>(content), out);
}

const void* TableElem::capability(CapabilityId id) {
    // These three share one marker address: a non-null answer says that the capability is there
    // and carries nothing more. For synthesize the pointer leads to the table's own synthesis
    // object, so a caller must read the result according to the id it asked for.
    if (id == capability::tag_bearing || id == capability::locatable || id == capability::figurable)
        return &marker_capability;
    if (id == capability::synthesize) return &table_synthesis();
    return nullptr;
}

}  // namespace quorel

// The field readers that other files call.
namespace quorel {
QUOREL_FIELD_READER(TableElem, "align");
QUOREL_FIELD_READER(TableElem, "column-gutter");
QUOREL_FIELD_READER(TableElem, "columns");
QUOREL_FIELD_READER(TableElem, "fill");
QUOREL_FIELD_READER(TableElem, "inset");
QUOREL_FIELD_READER(TableElem, "row-gutter");
QUOREL_FIELD_READER(TableElem, "rows");
QUOREL_FIELD_READER(TableElem, "stroke");
}  // namespace quorel
