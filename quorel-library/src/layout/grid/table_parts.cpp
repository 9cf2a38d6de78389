// The table's cells: their record, constructor and set rule, read as the grid's
// cells are (its lines are in table_lines.cpp, its header and footer in
// table_headers.cpp).
#include "quorel/layout/grid/table_elems.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "layout/grid/grid_args.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/layout/grid/grid_field_types.hpp"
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

QUOREL_DEFINE_ELEMENT(TableCell)

using namespace grid_args;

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
QUOREL_STYLE_READER(TableCell, "align");
QUOREL_STYLE_READER(TableCell, "inset");
}  // namespace quorel
