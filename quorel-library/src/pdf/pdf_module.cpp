/*
 * Builds the `pdf` module: a scope with the element functions for attachments and artifacts and,
 * behind a feature flag, three native functions that mark up tables for accessibility. Those three
 * share one path: the entry takes its named arguments, casts the positional one through a local
 * argument type, hands what is left to `finish`, changes its own copy of the element and returns
 * that as content. The function records tie an entry to a parameter list, but the entries parse
 * the arguments without reading that list. Names, defaults and accepted types therefore stand in
 * two places and have to be changed together.
 */
#include "quorel/pdf/mod.hpp"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/binding.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/foundations.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/layout/grid/table_elems.hpp"
#include "quorel/pdf/artifact.hpp"
#include "quorel/pdf/attach.hpp"

namespace quorel {

namespace {

// Wraps the element's static record in a function value; the span is detached because no source
// text defines it. The binding is handed back so that the caller can still add to it, as is done
// for `embed`.
template <class Elem>
Binding& define_element(Scope& scope, std::string_view name) {
    return scope_define_value(scope, name,
                              Value(Function{FunctionRepr(&Elem::record()), NodeSpan::detached()}));
}

// --- Table accessibility ---------------------------------------------------------

constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kScopes = {{
    {"both", "The header cell refers to both the row and the column."},
    {"column", "The header cell refers to the column."},
    {"row", "The header cell refers to the row."},
}};

// Folds the table into one union, starting from the empty one, so a name added to `kScopes` shows
// up both in the parameter's description and in the cast error of `ScopeArg`.
AcceptedInput scope_input() {
    AcceptedInput out = AcceptedInput::empty_union();
    for (const auto& [name, docs] : kScopes)
        out = union_of_accepted_inputs(std::move(out), AcceptedInput::of_string(name, docs));
    return out;
}

// Any value that turns into content.
struct ContentArg {
    using Output = Content;
    // Accepts everything up front; a refusal comes from `cast_from_value` instead, which can give
    // the conversion's own message.
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<Content> cast_from_value(Value value) {
        auto content = content_from_value(value);
        if (!content) return std::unexpected(hinted_message_from_text(std::move(content).error()));
        return std::move(*content);
    }
};

// Content that is a table.
struct TableArg {
    using Output = TableElem;
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<TableElem> cast_from_value(Value value) {
        // A value that cannot become content leaves here with that conversion's error; "expected
        // table" is kept for content of another kind.
        Content content = QTRY(ContentArg::cast_from_value(std::move(value)));
        const TableElem* table = content_as<TableElem>(content);
        if (!table)
            return std::unexpected(hinted_message_from_text(SharedString("expected table")));
        // Returned as a copy, since the pointer looks into the local `content`, which ends with
        // this call.
        return *table;
    }
};

// Content as a table cell: a cell as it is, anything else as the body of a
// cell with no other field set.
struct CellArg {
    using Output = TableCell;
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<TableCell> cast_from_value(Value value) {
        Content content = QTRY(ContentArg::cast_from_value(std::move(value)));
        // The copy keeps the fields already set on the cell, and the entries then overwrite
        // nothing but its kind.
        if (const TableCell* cell = content_as<TableCell>(content)) return *cell;
        TableCell cell;
        cell.body = std::move(content);
        return cell;
    }
};

// Turns a scope name into the enum by its position in `kScopes`: "row" stands at index 2 and
// becomes the enumerator with value 2. The order of that table must therefore follow the values of
// `HeaderCellScope`.
struct ScopeArg {
    using Output = HeaderCellScope;
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<HeaderCellScope> cast_from_value(Value value) {
        if (const auto* text = value.get_if<SharedString>())
            for (std::size_t i = 0; i < kScopes.size(); ++i)
                if (text->view() == kScopes[i].first) return static_cast<HeaderCellScope>(i);
        // Reached both for a value that is no string and for a string that matches no name. The
        // value was only looked at, not moved, so the error can still describe it.
        return std::unexpected(describe_cast_error(scope_input(), value));
    }
};

// Moves the arguments out to be checked and leaves an empty list with the same span behind. It has
// to run after the last take, or an argument still waiting to be read would count as left over.
DiagResult<void> finish(Arguments& args) {
    NodeSpan span = args.span;
    return finish_arguments(std::exchange(args, Arguments::from_items(span, {})));
}

DiagResult<Value> table_summary_entry(PassContext&, const Context&, Arguments& args) {
    auto summary = QTRY(take_named<Castable<SharedString>>(args, "summary"));
    TableElem table = QTRY(expect_positional<TableArg>(args, "table"));
    QTRY(finish(args));
    // Leaving the argument out is not the same as changing nothing: a summary the table already
    // carried is removed.
    if (summary)
        table.summary.set(std::move(*summary));
    else
        table.summary.unset();
    return Value(make_content(std::move(table)));
}

// Both named arguments are optional and the cell is required. An error in any of them, or in
// `finish`, returns before the cell is changed.
DiagResult<Value> header_cell_entry(PassContext&, const Context&, Arguments& args) {
    auto level = QTRY(take_named<Castable<PositiveU32>>(args, "level"));
    auto scope = QTRY(take_named<ScopeArg>(args, "scope"));
    TableCell cell = QTRY(expect_positional<CellArg>(args, "cell"));
    QTRY(finish(args));
    // A missing level counts as 1 and a missing scope as column. `header_cell_params` states the
    // same defaults for display, so a change here needs one there.
    CellRole role = CellRole::header(level ? level->value : 1);
    role.scope = scope.value_or(HeaderCellScope::Column);
    cell.kind.set(Smart<CellRole>(role));
    return Value(make_content(std::move(cell)));
}

DiagResult<Value> data_cell_entry(PassContext&, const Context&, Arguments& args) {
    TableCell cell = QTRY(expect_positional<CellArg>(args, "cell"));
    QTRY(finish(args));
    // Replaces whatever role the cell had. A cell that comes out of `header-cell` is copied by
    // `CellArg` with its header role and leaves here as a body cell.
    cell.kind.set(Smart<CellRole>(CellRole::body()));
    return Value(make_content(std::move(cell)));
}

constexpr std::string_view kCellDocs =
    "The table cell.\n\nThis can be content or a call to [`table.cell`].";

// Declared as content although the entries want a cell, because `CellArg` wraps other content into
// one.
ParameterInfo cell_param() {
    return ParameterInfo{.name = "cell",
                         .docs = kCellDocs,
                         .input = AcceptedInput::of_type(NativeTypeId::content),
                         .positional = true,
                         .required = true};
}

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid and can be shared.
const std::vector<ParameterInfo>& table_summary_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{
            .name = "summary", .input = AcceptedInput::of_type(NativeTypeId::str), .named = true},
        ParameterInfo{.name = "table",
                      .docs = "The table.",
                      .input = AcceptedInput::of_type(NativeTypeId::content),
                      .positional = true,
                      .required = true}};
    return params;
}

const std::vector<ParameterInfo>& header_cell_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "level",
                      .docs = "The nesting level of this header cell.",
                      .input = AcceptedInput::of_type(NativeTypeId::int_),
                      .default_value = [] { return Value(int64_t{1}); },
                      .named = true},
        ParameterInfo{.name = "scope",
                      .docs = "What track of the table this header cell applies to.",
                      .input = scope_input(),
                      .default_value = [] { return Value(SharedString("column")); },
                      .named = true},
        cell_param()};
    return params;
}

const std::vector<ParameterInfo>& data_cell_params() {
    static const std::vector<ParameterInfo> params{cell_param()};
    return params;
}

// `params` and `returns` are function pointers rather than lists, which lets the record be a
// compile-time constant while the vectors are built on first use.
constexpr NativeFuncRecord table_summary_func{
    .name = "table-summary",
    .title = "Table Summary",
    .docs =
        "A summary of the purpose and structure of a complex table.\n\n"
        "This will be available for Assistive Technology (AT), such as screen\n"
        "readers, when exporting to PDF, but not for sighted readers of your file.\n\n"
        "This field is intended for instructions that help the user navigate the\n"
        "table using AT. It is not an alternative description, so do not duplicate\n"
        "the contents of the table within. Likewise, do not use this for the core\n"
        "takeaway of the table. Instead, include that in the text around the table\n"
        "or, even better, in a figure caption.\n\n"
        "This is exclusive to PDF export. The interface is temporary.",
    .call = &table_summary_entry,
    .params = &table_summary_params,
    .returns = &returns_type<NativeTypeId::content>,
};

constexpr NativeFuncRecord header_cell_func{
    .name = "header-cell",
    .title = "Header Cell",
    .docs =
        "Explicitly defines a cell as a header cell.\n\n"
        "Header cells help users of Assistive Technology (AT) understand and\n"
        "navigate complex tables. Use it for the cells of a header column (scope\n"
        "`row`), for a corner cell that labels both its row and its column (scope\n"
        "`both`), or for a header cell in a row without other header cells.\n"
        "Cells in a table header are header cells by default.\n\n"
        "This is exclusive to PDF export. The interface is temporary.",
    .call = &header_cell_entry,
    .params = &header_cell_params,
    .returns = &returns_type<NativeTypeId::content>,
};

constexpr NativeFuncRecord data_cell_func{
    .name = "data-cell",
    .title = "Data Cell",
    .docs =
        "Explicitly defines this cell as a data cell.\n\n"
        "Each cell in a table is either a header cell or a data cell. Use this\n"
        "for a cell inside a table header that is not a header.\n\n"
        "This is exclusive to PDF export. The interface is temporary.",
    .call = &data_cell_entry,
    .params = &data_cell_params,
    .returns = &returns_type<NativeTypeId::content>,
};

}  // namespace

Module pdf_module_scope(const InlineBitSet& features) {
    Scope scope;
    scope.set_category(Category::pdf);
    define_element<pdf::AttachElem>(scope, "attach");
    // The old name is bound to the same element record as `attach`, so both make the same element;
    // the deprecation sits on this one binding and leaves `attach` unmarked.
    Binding& embed = define_element<pdf::AttachElem>(scope, "embed");
    embed.deprecation =
        Deprecation{SharedString("the name `embed` is deprecated, use `attach` instead"),
                    SharedString("0.15.0")};
    define_element<ArtifactElem>(scope, "artifact");
    // Without the feature these names are not defined in the module at all, instead of being there
    // and failing when called.
    if (features.contains(a11y_extras_feature)) {
        scope_define_native_func(scope, table_summary_func);
        scope_define_native_func(scope, header_cell_func);
        scope_define_native_func(scope, data_cell_func);
    }
    return module_with_name(module_new_from_scope(std::move(scope)), SharedString("pdf"));
}

}  // namespace quorel
