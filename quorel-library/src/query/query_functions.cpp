/*
 * Implements the language functions `here`, `locate` and `query` and the methods of a location:
 * page, position and page numbering. Each entry takes its arguments, lets finish_arguments handle
 * what is left, and then asks the context or the engine's introspector, turning failures into
 * errors at the call's span where the lookup can fail. Records and parameter tables describe the
 * entries to the language. The helpers at the end supply an introspector even for an engine
 * without one and are open to other sources as well.
 */
#include "quorel/query/query_functions.hpp"

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/context.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/foundations/selector.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/model/numbering.hpp"
#include "quorel/query/element_index.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel {

namespace {

// The test and the conversion go through separate helpers; a value passes the test only if a
// location can be read from it.
struct LocationCast {
    using Output = Location;
    static bool can_cast(const Value& value) { return value_location(value).has_value(); }
    static HintedMessageResult<Location> cast_from_value(Value value) {
        return cast_to_location(std::move(value));
    }
};

DiagResult<Value> here_entry(PassContext&, const Context& context, Arguments& args) {
    // Taken before `args` is moved into finish_arguments, since the error below still needs it.
    const NodeSpan span = args.span;
    QTRY(finish_arguments(std::move(args)));
    HintedMessageResult<Location> location = context_location(context);
    if (!location) return hinted_error_at_span(span, std::move(location).error());
    return location_into_value(*location);
}

DiagResult<Value> locate_entry(PassContext& engine, const Context& context, Arguments& args) {
    const NodeSpan span = args.span;
    LocatableSelector selector = QTRY(expect_positional<LocatableSelectorCast>(args, "selector"));
    QTRY(finish_arguments(std::move(args)));
    const TrackedIntrospector introspector = engine_introspector(engine);
    // resolve_unique receives the lookup as a function pointer, so the selector type itself need
    // not know how the introspector is searched. The context goes along because a selector may
    // depend on it.
    HintedMessageResult<Location> location =
        selector.resolve_unique(&introspector, context, &locatable_query_unique);
    if (!location) return hinted_error_at_span(span, std::move(location).error());
    return location_into_value(*location);
}

DiagResult<Value> query_entry(PassContext& engine, const Context& context, Arguments& args) {
    const NodeSpan span = args.span;
    LocatableSelector target = QTRY(expect_positional<LocatableSelectorCast>(args, "target"));
    QTRY(finish_arguments(std::move(args)));
    // Only success matters here: the check makes sure introspection is allowed in this context
    // before the introspector is asked, and no location is needed.
    if (HintedMessageResult<void> known = context_introspect(context); !known)
        return hinted_error_at_span(span, std::move(known).error());
    ContentList list = introspector_query(engine_introspector(engine), target.selector);
    // Sized up front, since each match becomes exactly one array item.
    auto items = SharedVector<Value>::with_capacity(list.size());
    if (list.is_unique()) {
        // Nobody else holds the list: its contents move.
        for (Content& content : list.make_mut()) items.push_back(Value(std::move(content)));
    } else {
        // The list has other holders, so its items are copied and the list stays intact for them.
        for (const Content& content : list) items.push_back(Value(content));
    }
    return Value(Array::from_items(std::move(items)));
}

// Unlike `here` or `query`, this ignores the context: the receiver already is a location, so the
// method's record is not marked contextual. The same holds for the two methods below.
DiagResult<Value> page_entry(PassContext& engine, const Context&, Arguments& args) {
    Location self = QTRY(expect_positional<LocationCast>(args, "self"));
    QTRY(finish_arguments(std::move(args)));
    // Widened to int64_t, the integer type a language value is built from here.
    return Value(static_cast<int64_t>(introspector_page(engine_introspector(engine), self)));
}

DiagResult<Value> position_entry(PassContext& engine, const Context&, Arguments& args) {
    Location self = QTRY(expect_positional<LocationCast>(args, "self"));
    QTRY(finish_arguments(std::move(args)));
    return Value(position_to_dictionary(introspector_position(engine_introspector(engine), self)));
}

DiagResult<Value> page_numbering_entry(PassContext& engine, const Context&, Arguments& args) {
    Location self = QTRY(expect_positional<LocationCast>(args, "self"));
    QTRY(finish_arguments(std::move(args)));
    std::optional<NumberingSpec> numbering =
        introspector_page_numbering(engine_introspector(engine), self);
    // A page without numbering is a normal result and gives none, not an error.
    if (!numbering) return Value(NoneValue{});
    return numbering_to_value(*numbering);
}

// An empty table for functions that take no arguments at all, not even a receiver.
const std::vector<ParameterInfo>& no_params() {
    static const std::vector<ParameterInfo> params;
    return params;
}

const std::vector<ParameterInfo>& locate_params() {
    static const std::vector<ParameterInfo> params = [] {
        ParameterInfo selector;
        selector.name = "selector";
        selector.docs =
            "A selector that should match exactly one element. This element will be\n"
            "located.\n\n"
            "Especially useful in combination with\n"
            "- `here` to locate the current context,\n"
            "- a `location` retrieved from some queried element via the\n"
            "  `location()` method on content.";
        // These four types describe the parameter to the language; the conversion itself is done
        // by LocatableSelectorCast in the entry.
        selector.input = accepted_types({NativeTypeId::label, NativeTypeId::function,
                                         NativeTypeId::location, NativeTypeId::selector});
        selector.positional = true;
        selector.required = true;
        return std::vector<ParameterInfo>{selector};
    }();
    return params;
}

const std::vector<ParameterInfo>& query_params() {
    static const std::vector<ParameterInfo> params = [] {
        ParameterInfo target;
        target.name = "target";
        target.docs =
            "Can be\n"
            "- an element function like a `heading` or `figure`,\n"
            "- a `{<label>}`,\n"
            "- a more complex selector like `{heading.where(level: 1)}`,\n"
            "- or `{selector(heading).before(here())}`.\n\n"
            "Only elements that are locatable can be queried.";
        // The same four types as for `locate`; the two differ in how many matches they take, not
        // in what may be passed.
        target.input = accepted_types({NativeTypeId::label, NativeTypeId::function,
                                       NativeTypeId::location, NativeTypeId::selector});
        target.positional = true;
        target.required = true;
        return std::vector<ParameterInfo>{target};
    }();
    return params;
}

// None covers a page without numbering; a string or a function is what a numbering turns into.
const AcceptedInput& returns_page_numbering() {
    static const AcceptedInput input =
        accepted_types({NativeTypeId::none, NativeTypeId::str, NativeTypeId::function});
    return input;
}

constexpr NativeFuncRecord here_func{
    .name = "here",
    .title = "Here",
    .docs = "Provides the current location in the document.",
    .call = &here_entry,
    .params = &no_params,
    .returns = &returns_type<NativeTypeId::location>,
    .contextual = true,
};
constexpr NativeFuncRecord query_func{
    .name = "query",
    .title = "Query",
    .docs = "Finds elements in the document.",
    .call = &query_entry,
    .params = &query_params,
    .returns = &returns_type<NativeTypeId::array>,
    .contextual = true,
};
constexpr NativeFuncRecord locate_func{
    .name = "locate",
    .title = "Locate",
    .docs = "Determines the location of an element in the document.",
    .call = &locate_entry,
    .params = &locate_params,
    .returns = &returns_type<NativeTypeId::location>,
    .contextual = true,
};

// In each record, `call` and `params` must agree: the entries take "self" as their first
// positional argument, and receiver_only_params declares just that.
const NativeFuncRecord location_methods[] = {
    {.name = "page",
     .title = "Page",
     .docs = "Returns the page number for this location.",
     .call = &page_entry,
     .params = &receiver_only_params<NativeTypeId::location>,
     .returns = &returns_type<NativeTypeId::int_>},
    {.name = "position",
     .title = "Position",
     .docs = "Returns a dictionary with the page number and the x, y position for\n"
             "this location. The page number starts at one and the coordinates are\n"
             "measured from the top-left of the page.",
     .call = &position_entry,
     .params = &receiver_only_params<NativeTypeId::location>,
     .returns = &returns_type<NativeTypeId::dictionary>},
    {.name = "page-numbering",
     .title = "Page Numbering",
     .docs = "Returns the page numbering pattern of the page at this location.",
     .call = &page_numbering_entry,
     .params = &receiver_only_params<NativeTypeId::location>,
     .returns = &returns_page_numbering},
};

}  // namespace

const NativeFuncRecord& here_record() {
    return here_func;
}
const NativeFuncRecord& query_record() {
    return query_func;
}
const NativeFuncRecord& locate_record() {
    return locate_func;
}

// Only the methods on a location go in here; the three free functions are handed out one by one
// through their records.
Scope build_location_scope() {
    return native_func_scope(location_methods);
}

// Page 2 at x 10pt and y 20pt becomes a dictionary with page 2, x 10pt and y 20pt; the lengths are
// made from absolute values.
Dictionary position_to_dictionary(const PagePosition& position) {
    Dictionary dict = dictionary_new();
    dictionary_insert(dict, SharedString("page"), Value(static_cast<int64_t>(position.page)));
    dictionary_insert(dict, SharedString("x"), Value(Length::from_abs(position.point.x)));
    dictionary_insert(dict, SharedString("y"), Value(Length::from_abs(position.point.y)));
    return dict;
}

// Built on first use and never destroyed, so references to it stay valid even while the program
// shuts down.
const Introspector& empty_introspector() {
    static NoDestructor<Introspector> empty;
    return *empty;
}

// With no introspector set, callers get an empty one instead of a null to test for, so queries run
// the same way but have no elements to find.
TrackedIntrospector engine_introspector(const PassContext& engine) {
    if (engine.introspector) return *engine.introspector;
    return TrackedIntrospector(empty_introspector());
}

HintedMessageResult<Location> locatable_query_unique(const TrackedIntrospector& introspector,
                                                     const Selector& selector) {
    MessageResult<Content> found = introspector_query_unique(introspector, selector);
    // The introspector reports a plain message, while callers expect the hinted form, so the error
    // is converted rather than passed through.
    if (!found) return std::unexpected(hinted_message_from_text(std::move(found).error()));
    std::optional<Location> location = content_location(*found);
    // Elements reach the index only with a location, so a missing one is a broken invariant and
    // not something a document can cause.
    if (!location) throw_internal_error("indexed element without a location");
    return *location;
}

}  // namespace quorel
