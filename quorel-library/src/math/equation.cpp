#include "quorel/math/equation.hpp"

#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/library_routines.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/query/counter.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/text/lang/terms.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_field_ops.hpp"
#include "quorel/text/text_props.hpp"

namespace quorel {

namespace {

HAlignment outer_to_h(OuterHAlignment align) {
    switch (align) {
        case OuterHAlignment::Start:
            return HAlignment::Start;
        case OuterHAlignment::Left:
            return HAlignment::Left;
        case OuterHAlignment::Right:
            return HAlignment::Right;
        case OuterHAlignment::End:
            break;
    }
    return HAlignment::End;
}

Alignment as_alignment(const EquationNumberAlignment& v) {
    if (v.x && v.y) return Alignment::both(outer_to_h(*v.x), *v.y);
    if (v.x) return Alignment::h(outer_to_h(*v.x));
    return Alignment::v(v.y.value_or(VAlignment::Horizon));
}

}  // namespace

// Read through the equation's own alignment cast: the numbering never sits
// in the horizontal centre.
template <>
struct FieldOps<EquationNumberAlignment> {
    static Value into(const EquationNumberAlignment& v) { return alignment_value(as_alignment(v)); }
    static MessageResult<EquationNumberAlignment> from(const Value& v) {
        auto alignment = alignment_of(v);
        if (!alignment) return std::unexpected(field_cast_error(accepts(), v));
        return to_equation_number_alignment(*alignment);
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::alignment};
        return ids;
    }
    static void hash(Hasher128& h, const EquationNumberAlignment& v) { quorel::hash(h, as_alignment(v)); }
    static bool eq(const EquationNumberAlignment& a, const EquationNumberAlignment& b) { return a == b; }
    static void debug(std::string& out, const EquationNumberAlignment& v) {
        out += repr_alignment(as_alignment(v));
    }
};

QUOREL_DEFINE_ELEMENT(EquationElem)
QUOREL_DEFINE_ELEMENT(LrElem)
QUOREL_DEFINE_ELEMENT(AttachElem)
QUOREL_DEFINE_ELEMENT(PrimesElem)
QUOREL_DEFINE_ELEMENT(FracElem)
QUOREL_DEFINE_ELEMENT(RootElem)

namespace {

// A numbered block equation steps the equation counter.
std::optional<CounterUpdate> equation_counter_update(const Content& content) {
    const EquationElem& equation = *content_as<EquationElem>(content);
    const bool block = equation.block.is_set() && equation.block.get();
    const bool numbered = equation.numbering.is_set() && !equation.numbering.get().is<NoneValue>();
    if (!block || !numbered) return std::nullopt;
    return CounterUpdate::step(1);
}
constexpr CountableCapability equation_countable{&equation_counter_update};

constexpr FieldId kSupplement = element_field_id<EquationElem>("supplement");

// The supplement as content: none is empty, auto the localized word for an
// equation, content as given, and a function is called with the equation.
DiagResult<void> synthesize_equation(Content& content, PassContext& engine,
                                     const StyleChain& styles) {
    const EquationElem& equation = *content_as<EquationElem>(content);
    Value supplement = equation.supplement.is_set() ? equation.supplement.get()
                                                    : style_get<EquationElem, kSupplement>(styles);
    const Locale locale = styles_lang_region(styles);
    Content resolved;
    if (supplement.is<NoneValue>()) {
        resolved = empty_content();
    } else if (supplement.is<AutoValue>()) {
        resolved = text_content_from_string(SharedString(localized_term(locale, "equation")));
    } else if (const Function* func = supplement.get_if<Function>()) {
        resolved = QTRY(resolve_content_or_func(*func, engine, styles, content));
    } else if (Castable<Content>::can_cast(supplement)) {
        resolved = QTRY(hinted_result_at_span(
            Castable<Content>::cast_from_value(std::move(supplement)), content.span()));
    } else {
        resolved = empty_content();
    }
    EquationElem& fields = content_fields_mut<EquationElem>(content);
    fields.supplement.set(Value(std::move(resolved)));
    fields.locale.set(locale);
    return {};
}
constexpr SynthesizeCapability equation_synthesis{&synthesize_equation};

}  // namespace

const void* EquationElem::capability(CapabilityId id) {
    if (id == capability::countable) return &equation_countable;
    if (id == capability::synthesize) return &equation_synthesis;
    return locatable_tagged_capability(id);
}

namespace {
const void* math_layout_capability(CapabilityId id) {
    return id == capability::math_layout ? &marker_capability : nullptr;
}
}  // namespace
const void* LrElem::capability(CapabilityId id) { return math_layout_capability(id); }
const void* AttachElem::capability(CapabilityId id) { return math_layout_capability(id); }
const void* PrimesElem::capability(CapabilityId id) { return math_layout_capability(id); }
const void* FracElem::capability(CapabilityId id) { return math_layout_capability(id); }
const void* RootElem::capability(CapabilityId id) { return math_layout_capability(id); }

}  // namespace quorel
