// The outline's elements: their field types, records, scopes and
// capabilities, the show-set rule of an outline, and the entry's methods
// (what an outline lists and how an entry is composed are in
// outline_entries.cpp).
#include "quorel/model/outline.hpp"

#include <algorithm>
#include <string>

#include "model/outline_fields.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/context.hpp"
#include "quorel/foundations/count_field_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/library_routines.hpp"
#include "quorel/foundations/optional_content_field_ops.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/layout_field_types.hpp"
#include "quorel/model/heading.hpp"
#include "quorel/model/location_field_ops.hpp"
#include "quorel/model/numbering_field_ops.hpp"
#include "quorel/model/referenceable.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/query/locator.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/text/lang/terms.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel {

// Converts the outline's target and indent between script values and typed fields, and exposes the
// entry's methods to scripts. The show-set rule stores the outline itself in the styles of its
// content, where the indented form of an entry later finds it. An entry method first casts its
// receiver, then rejects leftover arguments, and only then calls the matching outline_entry_
// function. The source span is copied out beforehand, because finishing the arguments consumes
// them. Failures that carry no position of their own are attached to that span.
template <>
struct FieldOps<LocatableSelector> {
    static Value into(const LocatableSelector& v) { return selector_into_value(v.selector); }
    static HintedMessageResult<LocatableSelector> cast(const Value& v) {
        return cast_value_to_locatable_selector(v);
    }
    // Reuses cast() and narrows its error to the first message, so further messages such as hints
    // are dropped. This relies on a failed cast carrying at least one message.
    static MessageResult<LocatableSelector> from(const Value& v) {
        auto result = cast(v);
        if (!result) return std::unexpected(result.error()[0]);
        return *result;
    }
    static std::span<const NativeTypeId> accepts() {
        // The array is static because the returned span only points at it.
        static constexpr NativeTypeId ids[] = {NativeTypeId::label, NativeTypeId::function,
                                               NativeTypeId::location, NativeTypeId::selector};
        return ids;
    }
    static void hash(Hasher128& h, const LocatableSelector& v) { hash_selector(v.selector, h); }
    static bool eq(const LocatableSelector& a, const LocatableSelector& b) {
        return selectors_equal(a.selector, b.selector);
    }
    static void debug(std::string& out, const LocatableSelector& v) {
        debug_selector(v.selector, out);
    }
};

// auto, a relative length, or a function.
template <>
struct FieldOps<Smart<OutlineIndent>> {
    // The value is either a length or a function once auto is ruled out, so the std::get at the
    // end is reached only for the function.
    static Value into(const Smart<OutlineIndent>& v) {
        if (v.is_auto()) return Value(AutoValue{});
        if (const Relative* r = std::get_if<Relative>(&*v.custom)) return Value(*r);
        return Value(std::get<Function>(*v.custom));
    }
    // The length cast comes last because it takes whatever is neither auto nor a function. Its own
    // error is discarded for one that names the three accepted types, since a bad value could have
    // been meant as any of them.
    static MessageResult<Smart<OutlineIndent>> from(const Value& v) {
        if (v.is<AutoValue>()) return Smart<OutlineIndent>::automatic();
        if (v.is<Function>()) return Smart<OutlineIndent>::of(OutlineIndent(v.get<Function>()));
        auto rel = cast_relative_length(v);
        if (!rel) return std::unexpected(field_cast_error(accepts(), v));
        return Smart<OutlineIndent>::of(OutlineIndent(*rel));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::relative, NativeTypeId::function,
                                               NativeTypeId::auto_};
        return ids;
    }
    static void hash(Hasher128& h, const Smart<OutlineIndent>& v) {
        // The tag keeps the kinds apart: auto writes 0, the alternative at index 0 writes 1 and
        // the one at index 1 writes 2. Auto has no payload, so hashing ends there.
        h.write_u64(v.is_auto() ? 0 : 1 + v.custom->index());
        if (v.is_auto()) return;
        if (const Relative* r = std::get_if<Relative>(&*v.custom))
            FieldOps<Relative>::hash(h, *r);
        else
            hash_function_value(std::get<Function>(*v.custom), h);
    }
    // Must agree with hash() above: values that compare equal have to write the same tag and
    // payload.
    static bool eq(const Smart<OutlineIndent>& a, const Smart<OutlineIndent>& b) {
        // With at least one side auto, the two are equal only if both are. Past this line both
        // custom values exist and can be dereferenced.
        if (a.is_auto() || b.is_auto()) return a.is_auto() == b.is_auto();
        // The index check has to precede the std::get calls on b, which throw when b holds the
        // other alternative.
        if (a.custom->index() != b.custom->index()) return false;
        if (const Relative* r = std::get_if<Relative>(&*a.custom))
            return relatives_equal(*r, std::get<Relative>(*b.custom));
        return functions_equal(std::get<Function>(*a.custom), std::get<Function>(*b.custom));
    }
    // Nests the kind inside the wrapper, so a length prints as Custom(Rel(...)) and a function as
    // Custom(Func(...)), while auto prints as the bare word.
    static void debug(std::string& out, const Smart<OutlineIndent>& v) {
        if (v.is_auto()) {
            out += "Auto";
            return;
        }
        out += "Custom(";
        if (const Relative* r = std::get_if<Relative>(&*v.custom))
            out += "Rel(" + r->debug() + ")";
        else
            out += "Func(" + debug_function(std::get<Function>(*v.custom)) + ")";
        out += ')';
    }
};

QUOREL_DEFINE_ELEMENT(OutlineElem)
QUOREL_DEFINE_ELEMENT(OutlineEntryElem)
QUOREL_DEFINE_ELEMENT(PrefixInfoElem)

// The readers outline_entries.cpp calls.
QUOREL_FIELD_READER(OutlineElem, "title");
QUOREL_FIELD_READER(OutlineElem, "target");
QUOREL_FIELD_READER(OutlineElem, "depth");
QUOREL_FIELD_READER(OutlineElem, "indent");
QUOREL_FIELD_READER(OutlineEntryElem, "fill");

namespace {

// Has static storage, so capability() can hand out its address as an untyped pointer that stays
// valid.
constexpr ShowSetCapability outline_show_set_capability{&outline_show_set};

}  // namespace

// Does not fail on bad input: a language that does not cast becomes the default Lang, and a region
// that does not cast is treated as if none had been given.
SharedString OutlineElem::local_name(std::string_view lang,
                                     std::optional<std::string_view> region) {
    Lang parsed = cast_lang(Value(SharedString(lang))).value_or(Lang{});
    std::optional<Region> parsed_region;
    if (region)
        if (auto r = cast_region(Value(SharedString(*region)))) parsed_region = *r;
    return SharedString(localized_term(parsed, parsed_region, "outline"));
}

// Publishes the entry element as a function named "entry" in the outline's scope, which is what
// makes outline.entry reachable. The span is detached because the definition has no place in a
// source document.
Scope OutlineElem::scope() {
    Scope scope;
    scope_define_value(
        scope, "entry",
        Value(Function{FunctionRepr(&OutlineEntryElem::record()), NodeSpan::detached()}));
    return scope;
}

// Only the show-set rule is the outline's own; other ids go to the shared lookup for locatable,
// tagged elements. The pointer is untyped, so what is returned for an id must have the type its
// caller casts to.
const void* OutlineElem::capability(CapabilityId id) {
    if (id == capability::show_set) return &outline_show_set_capability;
    return locatable_tagged_capability(id);
}

const void* OutlineEntryElem::capability(CapabilityId id) {
    return locatable_tagged_capability(id);
}

// Unlike the two elements above, this one falls back to the plain locatable lookup, not the tagged
// one. Its instances are records that prefix_widths_by_level collects through the introspector.
const void* PrefixInfoElem::capability(CapabilityId id) {
    if (id == capability::query_exempt) return &marker_capability;
    return locatable_capability(id);
}

// Builds the styles from the outline itself and the chain in effect around it. The chain is only
// read; the new properties are returned separately.
Styles outline_show_set(const Content& content, const StyleChain& styles) {
    Styles out;
    // Headings inside the outline are neither outlined nor numbered, whatever the document sets
    // for headings elsewhere.
    push_style_property<bool>(out, HeadingElem::record(), outline_field::heading_outlined_field,
                              false);
    push_style_property<std::optional<NumberingSpec>>(
        out, HeadingElem::record(), outline_field::heading_numbering_field, std::nullopt);
    push_style<ParElem, element_field_id<ParElem>("justify")>(out, false);
    // Entries built by outline_entry_indented are blocks, so the space above them is taken from
    // the paragraph leading. With a leading of 0.65em, blocks in the outline get 0.65em above,
    // unless they set their own.
    const Length leading = style_get<ParElem, element_field_id<ParElem>("leading")>(styles);
    push_style<BlockElem, element_field_id<BlockElem>("above")>(
        out, Smart<Spacing>::of(Spacing::rel(Relative::from_length(leading))));
    // Stores the whole outline, not just a flag, because outline_entry_indented needs both its
    // location and its indent field. Without this property that function stops with an error about
    // the missing outline context.
    push_style_property<std::optional<Content>>(
        out, OutlineEntryElem::record(), outline_field::enclosing, std::optional<Content>(content));
    return out;
}

// --- The entry's methods ------------------------------------------------------

namespace {

// `self`: content whose element is an outline entry.
struct EntryCast {
    using Output = Content;
    // Turns nothing away, which leaves the decision and the wording of the error to
    // cast_from_value.
    static bool can_cast(const Value&) { return true; }
    // Checks in two steps: the value must cast to content, and that content must be an outline
    // entry. The methods below dereference content_as without a null check on the strength of the
    // second step.
    static HintedMessageResult<Content> cast_from_value(Value value) {
        Content content = QTRY(Castable<Content>::cast_from_value(std::move(value)));
        if (!content_as<OutlineEntryElem>(content)) {
            HintedMessage message;
            message.push_back(SharedString("expected outline entry"));
            return std::unexpected(std::move(message));
        }
        return content;
    }
};

// The styles of the calling context; the context error at the call without.
DiagResult<StyleChain> calling_styles(const Context& context, NodeSpan span) {
    return hinted_result_at_span(context_styles(context), span);
}

// The engine and context go unused because the body is read from the element alone. For the same
// reason its record in entry_methods is not marked contextual.
DiagResult<Value> body_entry(PassContext&, const Context&, Arguments& args) {
    // Copied now because args is moved from two lines further down.
    const NodeSpan span = args.span;
    Content self = QTRY(expect_positional<EntryCast>(args, "self"));
    QTRY(finish_arguments(std::move(args)));
    return Value(
        QTRY(result_at_span(outline_entry_body(*content_as<OutlineEntryElem>(self)), span)));
}

DiagResult<Value> prefix_entry(PassContext& engine, const Context& context, Arguments& args) {
    const NodeSpan span = args.span;
    Content self = QTRY(expect_positional<EntryCast>(args, "self"));
    QTRY(finish_arguments(std::move(args)));
    // An error and an absent prefix are different outcomes: the error propagates, while an entry
    // without numbering yields none.
    std::optional<Content> prefix =
        QTRY(outline_entry_prefix(*content_as<OutlineEntryElem>(self), engine, context, span));
    return prefix ? Value(std::move(*prefix)) : Value(NoneValue{});
}

DiagResult<Value> page_entry(PassContext& engine, const Context& context, Arguments& args) {
    const NodeSpan span = args.span;
    Content self = QTRY(expect_positional<EntryCast>(args, "self"));
    QTRY(finish_arguments(std::move(args)));
    return Value(
        QTRY(outline_entry_page(*content_as<OutlineEntryElem>(self), engine, context, span)));
}

// Gathers the body, the page and the styles in that order, so an element that cannot be outlined
// is reported before a missing context.
DiagResult<Value> inner_entry(PassContext& engine, const Context& context, Arguments& args) {
    const NodeSpan span = args.span;
    Content self = QTRY(expect_positional<EntryCast>(args, "self"));
    QTRY(finish_arguments(std::move(args)));
    // The reference points into self, which therefore has to stay alive and unmoved until the
    // entry is composed.
    const OutlineEntryElem& entry = *content_as<OutlineEntryElem>(self);
    Content body = QTRY(result_at_span(outline_entry_body(entry), span));
    Content page = QTRY(outline_entry_page(entry, engine, context, span));
    const StyleChain styles = QTRY(calling_styles(context, span));
    return Value(outline_entry_compose(entry, styles, std::move(body), std::move(page), span));
}

// Arguments are consumed in declaration order: receiver, prefix, inner, then the named gap.
// Whatever is left over is rejected by finish_arguments before any layout work begins.
DiagResult<Value> indented_entry(PassContext& engine, const Context& context, Arguments& args) {
    const NodeSpan span = args.span;
    Content self = QTRY(expect_positional<EntryCast>(args, "self"));
    // The argument itself is required, but its value may be none. A caller without a prefix passes
    // none explicitly.
    std::optional<Content> prefix =
        QTRY(expect_positional<Castable<std::optional<Content>>>(args, "prefix"));
    Content inner = QTRY(expect_positional<Castable<Content>>(args, "inner"));
    std::optional<Length> gap = QTRY(take_named<Castable<Length>>(args, "gap"));
    QTRY(finish_arguments(std::move(args)));
    const StyleChain styles = QTRY(calling_styles(context, span));
    // The fallback gap of 0.5em is written a second time as the default in indented_params; the
    // two have to change together.
    return Value(QTRY(outline_entry_indented(*content_as<OutlineEntryElem>(self), engine, styles,
                                             std::move(prefix), std::move(inner),
                                             gap.value_or(Length::ems(0.5)), span)));
}

// The list is built on the first call and kept for later ones, so the table below needs only a
// function pointer. Names and order have to match what indented_entry reads.
const std::vector<ParameterInfo>& indented_params() {
    static const std::vector<ParameterInfo> params{
        receiver_parameter(NativeTypeId::content),
        ParameterInfo{.name = "prefix",
                      .docs = "The `prefix` is aligned with similar prefixes by level.",
                      .input = accepted_types({NativeTypeId::content, NativeTypeId::none}),
                      .positional = true,
                      .required = true},
        ParameterInfo{.name = "inner",
                      .docs = "The formatted inner content of the entry.",
                      .input = AcceptedInput::of_type(NativeTypeId::content),
                      .positional = true,
                      .required = true},
        ParameterInfo{.name = "gap",
                      .docs = "The gap between the prefix and the inner content.",
                      .input = AcceptedInput::of_type(NativeTypeId::length),
                      .default_value = [] { return Value(Length::ems(0.5)); },
                      .named = true}};
    return params;
}

// Four methods are contextual because they need the styles of the calling context; body is the
// exception. The prefix declares any return type because it can produce none as well as content.
const NativeFuncRecord entry_methods[] = {
    {.name = "indented",
     .title = "Indented",
     .docs = "A helper function for producing an indented entry with a prefix.",
     .call = &indented_entry,
     .params = &indented_params,
     .returns = &returns_type<NativeTypeId::content>,
     .contextual = true},
    {.name = "prefix",
     .title = "Prefix",
     .docs = "The content which is displayed in place of the referred element at its\n"
             "entry in the outline.",
     .call = &prefix_entry,
     .params = &receiver_only_params<NativeTypeId::content>,
     .returns = &returns_any,
     .contextual = true},
    {.name = "inner",
     .title = "Inner",
     .docs = "Creates the default inner content of the entry: the body, the fill and\n"
             "the page number.",
     .call = &inner_entry,
     .params = &receiver_only_params<NativeTypeId::content>,
     .returns = &returns_type<NativeTypeId::content>,
     .contextual = true},
    {.name = "body",
     .title = "Body",
     .docs = "The content which is displayed in place of the referred element at its\n"
             "entry in the outline.",
     .call = &body_entry,
     .params = &receiver_only_params<NativeTypeId::content>,
     .returns = &returns_type<NativeTypeId::content>},
    {.name = "page",
     .title = "Page",
     .docs = "The page number of this entry's element, formatted with the numbering\n"
             "in effect at the element's location.",
     .call = &page_entry,
     .params = &receiver_only_params<NativeTypeId::content>,
     .returns = &returns_type<NativeTypeId::content>,
     .contextual = true},
};

}  // namespace

Scope OutlineEntryElem::scope() {
    return native_func_scope(entry_methods);
}

}  // namespace quorel
