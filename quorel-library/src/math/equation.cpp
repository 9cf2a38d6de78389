#include "quorel/math/equation.hpp"

#include "quorel/foundations/element_define.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/query/counter.hpp"
#include "quorel/text/field_types.hpp"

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

}  // namespace

const void* EquationElem::capability(CapabilityId id) {
    if (id == capability::countable) return &equation_countable;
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
