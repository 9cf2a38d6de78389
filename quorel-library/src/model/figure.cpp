// Figures and captions: records, casts, kind detection, synthesis, counting,
// what references and the outline read, and the caption's displayed content.
#include "quorel/model/figure.hpp"

#include <string>

#include "model/figure_field_ids.hpp"
#include "model/figure_fields.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/ops_standins.hpp"
#include "quorel/foundations/optional_content_field_ops.hpp"
#include "quorel/foundations/optional_string_field_ops.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/foundations/selector.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/layout/layout_field_types.hpp"
#include "quorel/layout/placement_field_ops.hpp"
#include "quorel/model/numbering.hpp"
#include "quorel/model/numbering_field_ops.hpp"
#include "quorel/model/referenceable.hpp"
#include "quorel/model/supplement_field_ops.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_field_ops.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel {

namespace {

using figure_fields::debug_figure_kind;
using figure_fields::is_empty_sequence;
using figure_fields::no_break_space;
using figure_fields::resolved_caption_separator;

// `cast_figure_caption` tests this before it converts, so that a value such as an integer gets an
// error listing the accepted types.
bool value_is_text_like(const Value& v) {
    return v.is<Content>() || v.is<SharedString>() || v.is<Symbol>();
}

}  // namespace

// Handles auto here and passes a custom kind on to the functions for a plain `FigureKind`.
// `custom` may be dereferenced only after auto has been ruled out.
template <>
struct FieldOps<Smart<FigureKind>> {
    static Value into(const Smart<FigureKind>& v) {
        return v.is_auto() ? Value(AutoValue{}) : figure_kind_value(*v.custom);
    }
    static HintedMessageResult<Smart<FigureKind>> cast(const Value& v) {
        return cast_figure_kind_or_auto(v);
    }
    static MessageResult<Smart<FigureKind>> from(const Value& v) {
        auto result = cast(v);
        // A field read reports a single message, so only the first entry of the hinted error is
        // kept and the rest are dropped.
        if (!result) return std::unexpected(result.error()[0]);
        return std::move(*result);
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::function, NativeTypeId::str,
                                               NativeTypeId::auto_};
        return ids;
    }
    static void hash(Hasher128& h, const Smart<FigureKind>& v) {
        // The leading byte separates the cases: auto writes just 0, while a custom kind writes 1
        // followed by its own hash.
        h.write_u8(v.is_auto() ? 0 : 1);
        if (!v.is_auto()) FieldOps<FigureKind>::hash(h, *v.custom);
    }
    static bool eq(const Smart<FigureKind>& a, const Smart<FigureKind>& b) {
        // If either side is auto, they are equal only when both are. Past this line both sides
        // hold a custom kind, so both dereferences are valid.
        if (a.is_auto() || b.is_auto()) return a.is_auto() == b.is_auto();
        return figure_kinds_equal(*a.custom, *b.custom);
    }
    static void debug(std::string& out, const Smart<FigureKind>& v) {
        out += v.is_auto() ? std::string("Auto") : "Custom(" + debug_figure_kind(*v.custom) + ")";
    }
};

// `into` and `cast` mirror each other: `top` becomes a purely vertical top alignment, and casting
// that gives `top` again. A new placement needs a case in both directions, and an entry in the
// debug names.
template <>
struct FieldOps<FigurePlacement> {
    static Value into(FigurePlacement v) {
        switch (v) {
            case FigurePlacement::none:
                return Value(NoneValue{});
            case FigurePlacement::automatic:
                return Value(AutoValue{});
            case FigurePlacement::top:
                return alignment_value(Alignment::v(VAlignment::Top));
            case FigurePlacement::horizon:
                return alignment_value(Alignment::v(VAlignment::Horizon));
            case FigurePlacement::bottom:
                return alignment_value(Alignment::v(VAlignment::Bottom));
        }
        // Reached only if `v` holds a number that matches none of the cases above; it gives the
        // function a result on that path too.
        return Value(NoneValue{});
    }
    static HintedMessageResult<FigurePlacement> cast(const Value& v) {
        return cast_figure_placement(v);
    }
    static MessageResult<FigurePlacement> from(const Value& v) {
        auto result = cast(v);
        if (!result) return std::unexpected(result.error()[0]);
        return *result;
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::alignment, NativeTypeId::auto_,
                                               NativeTypeId::none};
        return ids;
    }
    static void hash(Hasher128& h, FigurePlacement v) { h.write_u8(uint8_t(v)); }
    static bool eq(FigurePlacement a, FigurePlacement b) { return a == b; }
    static void debug(std::string& out, FigurePlacement v) {
        // Indexed by the enumerator's numeric value, so the entries must stay in the enum's order,
        // with one for each enumerator.
        static constexpr std::string_view names[] = {"None", "Auto", "Custom(Top)",
                                                     "Custom(Horizon)", "Custom(Bottom)"};
        out += names[uint8_t(v)];
    }
};

// Hashing, equality and debug output are forwarded to the optional content inside. Casting is not:
// it goes through `cast_figure_caption`, which wraps loose text or content in a caption element,
// so a value built by `cast` holds either nothing or a caption element.
template <>
struct FieldOps<FigureCaptionValue> {
    static Value into(const FigureCaptionValue& v) {
        return v.caption ? Value(*v.caption) : Value(NoneValue{});
    }
    static HintedMessageResult<FigureCaptionValue> cast(const Value& v) {
        return cast_figure_caption(v);
    }
    static MessageResult<FigureCaptionValue> from(const Value& v) {
        auto result = cast(v);
        if (!result) return std::unexpected(result.error()[0]);
        return std::move(*result);
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::content, NativeTypeId::none};
        return ids;
    }
    static void hash(Hasher128& h, const FigureCaptionValue& v) {
        FieldOps<std::optional<Content>>::hash(h, v.caption);
    }
    static bool eq(const FigureCaptionValue& a, const FigureCaptionValue& b) {
        return FieldOps<std::optional<Content>>::eq(a.caption, b.caption);
    }
    static void debug(std::string& out, const FigureCaptionValue& v) {
        FieldOps<std::optional<Content>>::debug(out, v.caption);
    }
};

QUOREL_DEFINE_ELEMENT(FigureElem)
QUOREL_FIELD_READER(FigureElem, "numbering");
QUOREL_FIELD_READER(FigureElem, "kind");
QUOREL_FIELD_READER(FigureElem, "supplement");
QUOREL_FIELD_READER(FigureElem, "caption");

namespace {

using figure_field::figure_of;

// --- What references and the outline read -------------------------------------

Content referenced_supplement(const Content& content) {
    // An unset supplement becomes empty content, which `outline_prefix` recognises in order to
    // leave out the space before the number.
    if (const SupplementValue* supplement = figure_of(content).supplement.get_if())
        return supplement_content(*supplement);
    return empty_content();
}

Counter referenced_counter(const Content& content) {
    const FigureElem& figure = figure_of(content);
    // The two tests cover different cases: the pointer is null if the field was not set, and the
    // optional is empty if it was set to none. In both, the fallback counter selects figures of
    // any kind, unlike `figure_kind_counter`, which filters by kind.
    if (const std::optional<Counter>* counter = figure.counter.get_if(); counter && *counter)
        return **counter;
    return Counter(CounterKey::selector(Selector::elem(FigureElem::record())));
}

std::optional<NumberingSpec> referenced_numbering(const Content& content) {
    const FigureElem& figure = figure_of(content);
    // An unset field and one set to none differ here: unset gives the default pattern, while none
    // gives an empty optional. `outline_outlined` and `figure_counter_update` rely on the empty
    // result to recognise an unnumbered figure. Styles are not consulted, so only what is stored
    // on the figure counts.
    return figure.numbering.is_set() ? figure.numbering.get()
                                     : std::optional<NumberingSpec>(default_figure_numbering());
}

bool outline_outlined(const Content& content) {
    const FigureElem& figure = figure_of(content);
    // An unset `outlined` counts as true, but the figure also needs a caption or a numbering to be
    // listed. With neither field touched, the default numbering is enough; with numbering set to
    // none and no caption, the result is false.
    const bool outlined = !figure.outlined.is_set() || figure.outlined.get();
    const bool captioned = figure.caption.is_set() && figure.caption.get().caption.has_value();
    return outlined && (captioned || referenced_numbering(content).has_value());
}

// The level is the same for each figure, so figures are listed flat, whatever their kind.
uint64_t outline_level(const Content&) {
    return 1;
}

Content outline_prefix(const Content& content, const Content& numbers) {
    Content supplement = referenced_supplement(content);
    // Without this check an empty supplement would leave a stray space in front of the number.
    // With "Figure" and "2" the prefix is "Figure", a no-break space and "2".
    if (is_empty_sequence(supplement)) return numbers;
    return content_concat(content_concat(std::move(supplement), no_break_space()), numbers);
}

Content outline_body(const Content& content) {
    const FigureElem& figure = figure_of(content);
    // Returns only the caption's body, since the supplement and number come from `outline_prefix`.
    // A numbered figure without a caption can still be outlined, and then its body is empty.
    if (figure.caption.is_set() && figure.caption.get().caption)
        if (const FigureCaptionElem* caption =
                content_as<FigureCaptionElem>(*figure.caption.get().caption))
            return caption->body;
    return empty_content();
}

constexpr ReferenceableCapability figure_referenceable{&referenced_supplement, &referenced_counter,
                                                       &referenced_numbering};
// Filled by position, so the order must match the struct's members. The first three readers are
// the same as in `figure_referenceable`, which makes a reference and an outline entry agree on a
// figure's supplement, counter and numbering.
constexpr OutlineSourceCapability figure_outline_source{
    &referenced_supplement, &referenced_counter, &referenced_numbering, &outline_outlined,
    &outline_level,         &outline_prefix,     &outline_body};
constexpr ShowSetCapability figure_show_set_capability{&figure_show_set};
constexpr SynthesizeCapability figure_synthesis{&synthesize_figure};
constexpr CountableCapability figure_countable{&figure_counter_update};

}  // namespace

// --- Kinds, placements and captions -------------------------------------------

Value figure_kind_value(const FigureKind& kind) {
    // An element kind turns into a function value and a named kind into a string.
    // `cast_figure_kind` accepts both forms, so a kind survives the trip to a value and back. The
    // function has no place in the source, hence the detached span.
    if (const auto* record = std::get_if<const ElementRecord*>(&kind.repr))
        return Value(Function{FunctionRepr(*record), NodeSpan::detached()});
    return Value(std::get<SharedString>(kind.repr));
}

bool figure_kinds_equal(const FigureKind& a, const FigureKind& b) {
    // Both sides must hold the same alternative before `std::get` reads `b`, as it throws on a
    // mismatch. A kind named by a string is therefore never equal to an element kind, even if the
    // element has that name. Elements are compared by the address of their record.
    if (a.repr.index() != b.repr.index()) return false;
    if (const auto* record = std::get_if<const ElementRecord*>(&a.repr))
        return *record == std::get<const ElementRecord*>(b.repr);
    return std::get<SharedString>(a.repr).view() == std::get<SharedString>(b.repr).view();
}

// Functions, types and symbols all go through `cast_to_function`, and the result must then be an
// element's function. Only after that check does `repr` hold the record read below. A callable
// that is not an element fails with "expected element", while a string is taken as a name without
// any lookup.
HintedMessageResult<FigureKind> cast_figure_kind(Value value) {
    if (value.is<Function>() || value.is<Type>() || value.is<Symbol>()) {
        Function function = QTRY(cast_to_function(std::move(value)));
        if (function.kind() != FunctionKind::element)
            return std::unexpected(hinted_message_from_text(SharedString("expected element")));
        return FigureKind{std::get<const ElementRecord*>(function.repr)};
    }
    if (const SharedString* name = value.get_if<SharedString>()) return FigureKind{*name};
    return std::unexpected(
        describe_cast_error(accepted_types({NativeTypeId::function, NativeTypeId::str}), value));
}

HintedMessageResult<Smart<FigureKind>> cast_figure_kind_or_auto(Value value) {
    if (value.is<AutoValue>()) return Smart<FigureKind>::automatic();
    // The accepted types are tested here before forwarding, so that a value of another type gets
    // an error that lists auto too; the error from `cast_figure_kind` names only functions and
    // strings.
    if (value.is<Function>() || value.is<Type>() || value.is<Symbol>() || value.is<SharedString>())
        return Smart<FigureKind>::of(QTRY(cast_figure_kind(std::move(value))));
    return std::unexpected(describe_cast_error(
        accepted_types({NativeTypeId::function, NativeTypeId::str, NativeTypeId::auto_}), value));
}

HintedMessageResult<FigurePlacement> cast_figure_placement(Value value) {
    if (value.is<NoneValue>()) return FigurePlacement::none;
    if (value.is<AutoValue>()) return FigurePlacement::automatic;
    if (std::optional<Alignment> alignment = value_alignment(value)) {
        // Only a purely vertical alignment can be a placement, and for that kind `y()` has a value
        // to dereference. A horizontal or combined alignment skips the switch and reaches the
        // error that quotes it.
        if (alignment->kind() == Alignment::Kind::V) {
            switch (*alignment->y()) {
                case VAlignment::Top:
                    return FigurePlacement::top;
                case VAlignment::Horizon:
                    return FigurePlacement::horizon;
                case VAlignment::Bottom:
                    return FigurePlacement::bottom;
            }
        }
        return std::unexpected(hinted_message_from_text(SharedString(
            "expected `top`, `horizon`, or `bottom`, found " + repr_alignment(*alignment))));
    }
    return std::unexpected(describe_cast_error(
        accepted_types({NativeTypeId::alignment, NativeTypeId::auto_, NativeTypeId::none}), value));
}

HintedMessageResult<FigureCaptionValue> cast_figure_caption(Value value) {
    if (value.is<NoneValue>()) return FigureCaptionValue{};
    // A value that is already a caption element is kept whole, so a separator or position set on
    // it survives. Wrapping it again would put a caption inside a caption's body.
    if (const Content* content = value.get_if<Content>();
        content && content_is<FigureCaptionElem>(*content))
        return FigureCaptionValue{*content};
    if (!value_is_text_like(value))
        return std::unexpected(describe_cast_error(
            accepted_types({NativeTypeId::content, NativeTypeId::none}), value));
    // The span is read from the original content so that the new caption element points at the
    // same place in the source. Strings and symbols carry no span here, so their caption stays
    // detached.
    const NodeSpan span = value.is<Content>() ? value.get<Content>().span() : NodeSpan::detached();
    MessageResult<Content> body = content_from_value(value);
    if (!body) return std::unexpected(hinted_message_from_text(body.error()));
    FigureCaptionElem caption;
    caption.body = std::move(*body);
    Content made = make_content(std::move(caption));
    made.set_span(span);
    return FigureCaptionValue{std::move(made)};
}

// --- Figure ----------------------------------------------------------------------

Scope FigureElem::scope() {
    Scope scope;
    // Puts the caption element's function into the figure's own scope under the name "caption".
    scope_define_value(
        scope, "caption",
        Value(Function{FunctionRepr(&FigureCaptionElem::record()), NodeSpan::detached()}));
    return scope;
}

// The caller gets an untyped pointer and must know the struct from the id, so each id has to be
// paired with the table of its own type. The tables are constants with static lifetime, so the
// pointers stay valid. Ids not handled here go on to the shared lookup.
const void* FigureElem::capability(CapabilityId id) {
    if (id == capability::show_set) return &figure_show_set_capability;
    if (id == capability::synthesize) return &figure_synthesis;
    if (id == capability::countable) return &figure_countable;
    if (id == capability::referenceable) return &figure_referenceable;
    if (id == capability::outline_source) return &figure_outline_source;
    return locatable_tagged_capability(id);
}

const NumberingSpec& default_figure_numbering() {
    // The literal is parsed once, on the first call. `NoDestructor` keeps the object alive through
    // program exit, so the returned reference does not dangle during static destruction.
    static NoDestructor<NumberingSpec> spec(NumberingSpec{*parse_numbering_pattern("1")});
    return *spec;
}

Counter figure_kind_counter(const FigureKind& kind) {
    FieldFilter filter;
    // The condition on the kind field gives each kind its own count: after two figures of one
    // kind, the first figure of another kind is still number 1.
    filter.push_back(FieldCondition{figure_field::kind, figure_kind_value(kind)});
    return Counter(CounterKey::selector(Selector::elem(FigureElem::record(), std::move(filter))));
}

Smart<FigureKind> style_get_figure_kind(const StyleChain& styles) {
    return style_get<FigureElem, figure_field::kind>(styles);
}

std::optional<Content> style_get_figure_caption(const StyleChain& styles) {
    return style_get<FigureElem, figure_field::caption>(styles).caption;
}

FigureLayoutSettings figure_layout_settings(const FigureElem& figure, const StyleChain& styles) {
    // The result is filled by position as placement, scope, caption and gap, so this order must
    // follow the members of `FigureLayoutSettings`.
    return {resolved_field<FigureElem, figure_field::placement>(figure, styles),
            resolved_field<FigureElem, element_field_id<FigureElem>("scope")>(figure, styles),
            figure_caption_in(figure, styles),
            resolved_field<FigureElem, element_field_id<FigureElem>("gap")>(figure, styles)};
}

std::optional<Content> figure_caption_in(const FigureElem& figure, const StyleChain& styles) {
    return resolved_field<FigureElem, figure_field::caption>(figure, styles).caption;
}

std::optional<CounterUpdate> figure_counter_update(const Content& content) {
    // A figure with numbering set to none does not step the counter. Of three figures where the
    // middle one is unnumbered, the others get 1 and 2.
    if (!referenced_numbering(content)) return std::nullopt;
    return CounterUpdate::step(1);
}

Content resolve_figure_separator(const Content& figure, const StyleChain& styles) {
    const std::optional<Content> caption =
        resolved_field<FigureElem, figure_field::caption>(figure_of(figure), styles).caption;
    // If a caption element is found, its own separator takes precedence. Without one, the
    // separator comes from the styles and language alone, so the caller gets content either way.
    if (caption)
        if (const FigureCaptionElem* fields = content_as<FigureCaptionElem>(*caption))
            return resolved_caption_separator(*fields, styles);
    return caption_separator(styles);
}

}  // namespace quorel
