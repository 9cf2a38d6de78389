// The table family's records: constructors and set rules read as the grid
// family's do, with the table's own defaults, scope and capabilities.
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

// A table cell's role: hashed by its kind, level and scope.
template <>
struct FieldOps<Smart<CellRole>> {
    static void hash(Hasher128& h, const Smart<CellRole>& v) {
        h.write_u8(v.is_auto() ? 0 : 1);
        if (v.is_auto()) return;
        h.write_u8(static_cast<uint8_t>(v.custom->kind));
        h.write_u32(v.custom->level);
        h.write_u8(static_cast<uint8_t>(v.custom->scope));
    }
    static bool eq(const Smart<CellRole>& a, const Smart<CellRole>& b) {
        if (a.is_auto() || b.is_auto()) return a.is_auto() == b.is_auto();
        return a.custom->kind == b.custom->kind && a.custom->level == b.custom->level &&
               a.custom->scope == b.custom->scope;
    }
    static void debug(std::string& out, const Smart<CellRole>& v) {
        if (v.is_auto()) {
            out += "Auto";
            return;
        }
        switch (v.custom->kind) {
            case CellRole::Kind::Header:
                out += "Custom(Header(" + std::to_string(v.custom->level) + "))";
                return;
            case CellRole::Kind::Footer:
                out += "Custom(Footer)";
                return;
            case CellRole::Kind::Body:
                out += "Custom(Data)";
                return;
            case CellRole::Kind::None:
                out += "Auto";
                return;
        }
    }
};

QUOREL_DEFINE_ELEMENT(TableElem)
QUOREL_DEFINE_ELEMENT(TableCell)
QUOREL_DEFINE_ELEMENT(TableHLine)
QUOREL_DEFINE_ELEMENT(TableVLine)
QUOREL_DEFINE_ELEMENT(TableHeader)
QUOREL_DEFINE_ELEMENT(TableFooter)

// --- Defaults ----------------------------------------------------------------------

CellwiseInset table_default_inset() {
    static const NoDestructor<CellwiseInset> value(CellwiseInset::of_value(
        SidesRel::splat(std::optional<Relative>(Relative::from_length(Length::pt(5))))));
    return value.get();
}
CellwiseStroke table_default_stroke() {
    static const NoDestructor<CellwiseStroke> value(CellwiseStroke::of_value(
        SidesSharedStroke::splat(std::optional<std::optional<SharedStroke>>(
            std::optional<SharedStroke>(SharedStroke::make())))));
    return value.get();
}
SidesSharedStroke table_cell_default_stroke() {
    static const NoDestructor<SidesSharedStroke> value;
    return value.get();
}
std::optional<SharedStroke> table_hline_default_stroke() {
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
    locale.lang.length = static_cast<uint8_t>(std::min<size_t>(lang.size(), 3));
    for (size_t i = 0; i < 3; ++i)
        locale.lang.code[i] = i < lang.size() ? static_cast<uint8_t>(lang[i]) : ' ';
    if (region && region->size() == 2)
        locale.region =
            Region{{static_cast<uint8_t>((*region)[0]), static_cast<uint8_t>((*region)[1])}};
    return SharedString(localized_term(locale, "table"));
}

Scope TableElem::scope() {
    Scope scope;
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
    if (id == capability::tag_bearing || id == capability::locatable || id == capability::figurable)
        return &marker_capability;
    if (id == capability::synthesize) return &table_synthesis();
    return nullptr;
}

// --- Cell ----------------------------------------------------------------------------

namespace {
// The cell's internal fields, after its table.
constexpr FieldId kKind = element_detail::field_table<TableCell>.size();
constexpr FieldId kIsRepeated = kKind + 1;
}  // namespace

DiagResult<Content> TableCell::construct(PassContext&, Arguments& args) {
    TableCell e;
    e.body = QTRY(expect_positional<FieldCast<Content>>(args, "body"));
    QTRY(construct_named_fields<TableCell>(args, e));
    e.kind.set(Smart<CellRole>::automatic());
    e.is_repeated.set(false);
    return make_content(std::move(e));
}

void TableCell::debug(const Content& content, std::string& out) {
    debug_cell(*content_as<TableCell>(content), out);
}

DiagResult<Styles> TableCell::set(PassContext&, Arguments& args) {
    Styles styles = QTRY(named_set_rule<TableCell>(args));
    // A set rule never makes a cell a repeated one.
    push_style_property(styles, record(), kIsRepeated, false);
    return styles;
}

// --- Lines ---------------------------------------------------------------------------

DiagResult<Content> TableHLine::construct(PassContext&, Arguments& args) {
    TableHLine e;
    QTRY(construct_named_fields<TableHLine>(args, e));
    return make_content(std::move(e));
}
DiagResult<Styles> TableHLine::set(PassContext&, Arguments& args) {
    return named_set_rule<TableHLine>(args);
}

DiagResult<Content> TableVLine::construct(PassContext&, Arguments& args) {
    TableVLine e;
    QTRY(construct_named_fields<TableVLine>(args, e));
    return make_content(std::move(e));
}
DiagResult<Styles> TableVLine::set(PassContext&, Arguments& args) {
    return named_set_rule<TableVLine>(args);
}

// --- Header and footer ---------------------------------------------------------------

DiagResult<Content> TableHeader::construct(PassContext&, Arguments& args) {
    TableHeader e;
    QTRY(construct_named_fields<TableHeader>(args, e));
    e.children = QTRY(cast_children<GridItemInput>(args, &cast_table_item));
    return make_content(std::move(e));
}
DiagResult<Styles> TableHeader::set(PassContext&, Arguments& args) {
    return named_set_rule<TableHeader>(args);
}

DiagResult<Content> TableFooter::construct(PassContext&, Arguments& args) {
    TableFooter e;
    QTRY(construct_named_fields<TableFooter>(args, e));
    e.children = QTRY(cast_children<GridItemInput>(args, &cast_table_item));
    return make_content(std::move(e));
}
DiagResult<Styles> TableFooter::set(PassContext&, Arguments& args) {
    return named_set_rule<TableFooter>(args);
}

}  // namespace quorel

// The field readers that other files call.
namespace quorel {
QUOREL_FIELD_READER(TableCell, "align");
QUOREL_FIELD_READER(TableCell, "breakable");
QUOREL_FIELD_READER(TableCell, "colspan");
QUOREL_FIELD_READER(TableCell, "fill");
QUOREL_FIELD_READER(TableCell, "inset");
QUOREL_FIELD_READER(TableCell, "rowspan");
QUOREL_FIELD_READER(TableCell, "stroke");
QUOREL_FIELD_READER(TableCell, "x");
QUOREL_FIELD_READER(TableCell, "y");
QUOREL_FIELD_READER(TableElem, "align");
QUOREL_FIELD_READER(TableElem, "column-gutter");
QUOREL_FIELD_READER(TableElem, "columns");
QUOREL_FIELD_READER(TableElem, "fill");
QUOREL_FIELD_READER(TableElem, "inset");
QUOREL_FIELD_READER(TableElem, "row-gutter");
QUOREL_FIELD_READER(TableElem, "rows");
QUOREL_FIELD_READER(TableElem, "stroke");
QUOREL_FIELD_READER(TableFooter, "repeat");
QUOREL_FIELD_READER(TableHLine, "end");
QUOREL_FIELD_READER(TableHLine, "position");
QUOREL_FIELD_READER(TableHLine, "start");
QUOREL_FIELD_READER(TableHLine, "stroke");
QUOREL_FIELD_READER(TableHLine, "y");
QUOREL_FIELD_READER(TableHeader, "level");
QUOREL_FIELD_READER(TableHeader, "repeat");
QUOREL_FIELD_READER(TableVLine, "end");
QUOREL_FIELD_READER(TableVLine, "position");
QUOREL_FIELD_READER(TableVLine, "start");
QUOREL_FIELD_READER(TableVLine, "stroke");
QUOREL_FIELD_READER(TableVLine, "x");
QUOREL_STYLE_READER(TableCell, "align");
QUOREL_STYLE_READER(TableCell, "inset");
}  // namespace quorel
