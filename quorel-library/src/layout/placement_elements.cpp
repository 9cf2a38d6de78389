// The records of columns, colbreak, repeat, place and flush, with the
// constructor of columns and the placement scope cast.
#include "quorel/layout/placement_elements.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/layout/container_field_types.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(ColumnsElem)
QUOREL_DEFINE_ELEMENT(ColbreakElem)
QUOREL_DEFINE_ELEMENT(RepeatElem)
QUOREL_DEFINE_ELEMENT(PlaceElem)
QUOREL_DEFINE_ELEMENT(FlushElem)

// --- Columns -------------------------------------------------------------------------

namespace {

constexpr FieldId kColumnsCount = element_field_id<ColumnsElem>("count");
constexpr FieldId kColumnsGutter = element_field_id<ColumnsElem>("gutter");

// Only a true integer counts: a float such as 2.0 is not taken as the column count.
bool is_integer(const Value& value) {
    return value.is<int64_t>();
}

// An empty optional means that the argument was not given, so neither construct nor set touches
// that field.
struct ColumnsArgs {
    std::optional<uint64_t> count;
    std::optional<Relative> gutter;
};

// The count is the first positional integer, wherever it stands.
DiagResult<ColumnsArgs> read_columns_args(Arguments& args) {
    ColumnsArgs out;
    // The integer is removed from args, which leaves the body as the next positional. This works
    // for the count before the body as well as after it.
    if (auto taken = element_find_positional(args, &is_integer)) {
        auto count = cast_positive_int(taken->value);
        // The cast knows only the value, so its message is tied here to the place of the argument
        // and not to the whole call.
        if (!count) return hinted_error_at_span(taken->span, std::move(count).error());
        out.count = *count;
    }
    if (auto taken = element_take_named(args, "gutter"))
        out.gutter = QTRY(result_at_span(FieldOps<Relative>::from(taken->value), taken->span));
    return out;
}

}  // namespace

DiagResult<Content> ColumnsElem::construct(PassContext&, Arguments& args) {
    // Has to come before the body is taken, because element_take_positional does not look at
    // types: with the arguments 2 and a body, it would otherwise return the 2.
    ColumnsArgs read = QTRY(read_columns_args(args));
    auto taken = element_take_positional(args);
    if (!taken)
        return std::unexpected(single_diagnostic_list(missing_argument_error(args, "body")));
    ColumnsElem e;
    // A value that cannot become content fails with an error at that argument's own span.
    e.body = QTRY(result_at_span(FieldOps<Content>::from(taken->value), taken->span));
    // A count that was not given stays unset on the element instead of being stored as a default.
    if (read.count) e.count.set(*read.count);
    if (read.gutter) e.gutter.set(*read.gutter);
    return make_content(std::move(e));
}

// Reads the same count and gutter as construct but asks for no body, since a set rule only changes
// styles.
DiagResult<Styles> ColumnsElem::set(PassContext&, Arguments& args) {
    ColumnsArgs read = QTRY(read_columns_args(args));
    Styles styles;
    if (read.count) push_style<ColumnsElem, kColumnsCount>(styles, *read.count);
    if (read.gutter) push_style<ColumnsElem, kColumnsGutter>(styles, *read.gutter);
    return styles;
}

// --- Repeat --------------------------------------------------------------------------

const void* RepeatElem::capability(CapabilityId id) {
    // The address is used as a plain yes: a non-null pointer means that the element has the
    // capability, null that it has not.
    if (id == capability::tag_bearing) return &marker_capability;
    return nullptr;
}

// --- Place ---------------------------------------------------------------------------

namespace {

// Used for the error text of cast_placement_scope, so the two strings must match those compared
// there.
AcceptedInput placement_scope_input() {
    return union_of_accepted_inputs(
        AcceptedInput::of_string("column", "Place into the current column."),
        AcceptedInput::of_string(
            "parent", "Place relative to the parent, letting the content span over all columns."));
}

}  // namespace

// The strings are compared exactly. Any other string, and any value that is not a string, ends in
// the same error listing both choices.
HintedMessageResult<PlacementScope> cast_placement_scope(Value value) {
    if (const auto* text = value.get_if<SharedString>()) {
        if (text->view() == "column") return PlacementScope::Column;
        if (text->view() == "parent") return PlacementScope::Parent;
    }
    return std::unexpected(describe_cast_error(placement_scope_input(), value));
}

// The reverse of cast_placement_scope: casting the returned string gives the same scope again.
Value placement_scope_value(PlacementScope scope) {
    return Value(SharedString(scope == PlacementScope::Column ? "column" : "parent"));
}

const void* PlaceElem::capability(CapabilityId id) {
    // Answers yes for three capabilities, where RepeatElem has just the last of them. All share
    // one marker, so the pointer carries no data beyond being non-null.
    if (id == capability::locatable || id == capability::query_exempt ||
        id == capability::tag_bearing)
        return &marker_capability;
    return nullptr;
}

// Makes the flush element reachable as a member of place. The function value is built from the
// element's record and has a detached span, as it stems from no place in a source text.
Scope PlaceElem::scope() {
    Scope scope;
    scope_define_value(scope, "flush",
                       Value(Function{FunctionRepr(&FlushElem::record()), NodeSpan::detached()}));
    return scope;
}

}  // namespace quorel

// The field readers that other files call.
namespace quorel {
QUOREL_FIELD_READER(ColbreakElem, "weak");
QUOREL_FIELD_READER(ColumnsElem, "count");
QUOREL_FIELD_READER(ColumnsElem, "gutter");
QUOREL_FIELD_READER(PlaceElem, "alignment");
QUOREL_FIELD_READER(PlaceElem, "clearance");
QUOREL_FIELD_READER(PlaceElem, "dx");
QUOREL_FIELD_READER(PlaceElem, "dy");
QUOREL_FIELD_READER(PlaceElem, "float");
QUOREL_FIELD_READER(PlaceElem, "scope");
QUOREL_FIELD_READER(RepeatElem, "gap");
QUOREL_FIELD_READER(RepeatElem, "justify");
QUOREL_STYLE_READER(ColumnsElem, "gutter");
}  // namespace quorel
