/*
 * Supplies the behaviour behind the equation element: how it counts, is styled, gets its
 * supplement, is referenced and appears in an outline. EquationElem::capability is the entry
 * point, handing out a constant table of function pointers for a requested id. Synthesis writes
 * the resolved supplement and locale into the element, and the reference and outline functions
 * later read the stored supplement without any styles, so they depend on synthesis having run. The
 * show-set styles depend only on whether the equation is a block.
 */
#include "quorel/math/equation.hpp"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/library_routines.hpp"
#include "quorel/layout/align_element.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/container_field_types.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/layout/layout_field_types.hpp"
#include "quorel/layout/page_field_types.hpp"
#include "quorel/math/style.hpp"
#include "quorel/model/par_line_marker.hpp"
#include "quorel/model/supplement_field_ops.hpp"
#include "quorel/query/counter.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/text/font/font_family.hpp"
#include "quorel/text/lang/terms.hpp"
#include "quorel/text/raw/field_ops.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_field_ops.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel {

namespace {

// End leaves the switch for the final return, so a value outside the enumerators also gives End
// and no path falls off the end of the function.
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

// Keeps an unset axis unset: x = Right alone gives a purely horizontal alignment, not Right plus
// some default y. Only when both axes are unset does Horizon step in, so the result names at least
// one axis.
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
    // Two stages: the value must first be an alignment of some kind, or the error lists the
    // accepted type. Narrowing it to what a number may use is a separate step whose result is
    // handed on as it is.
    static MessageResult<EquationNumberAlignment> from(const Value& v) {
        auto alignment = alignment_of(v);
        if (!alignment) return std::unexpected(field_cast_error(accepts(), v));
        return to_equation_number_alignment(*alignment);
    }
    static std::span<const NativeTypeId> accepts() {
        // Static because the returned span only points at the array; a plain local would be gone
        // by the time the caller reads it.
        static constexpr NativeTypeId ids[] = {NativeTypeId::alignment};
        return ids;
    }
    // Hashes the converted alignment, so equal values hash alike. Distinct values may still share
    // a hash: one with neither axis set converts to the same alignment as one holding only
    // Horizon.
    static void hash(Hasher128& h, const EquationNumberAlignment& v) {
        quorel::hash(h, as_alignment(v));
    }
    static bool eq(const EquationNumberAlignment& a, const EquationNumberAlignment& b) {
        return a == b;
    }
    static void debug(std::string& out, const EquationNumberAlignment& v) {
        out += repr_alignment(as_alignment(v));
    }
};

QUOREL_DEFINE_ELEMENT(EquationElem)

namespace {

// These ids are compile-time constants because resolved_field takes them as template arguments.
constexpr FieldId kBlock = element_field_id<EquationElem>("block");
constexpr FieldId kNumbering = element_field_id<EquationElem>("numbering");
constexpr FieldId kSupplement = element_field_id<EquationElem>("supplement");

bool is_block(const EquationElem& equation, const StyleChain& styles) {
    return resolved_field<EquationElem, kBlock>(equation, styles);
}
std::optional<NumberingSpec> numbering_of(const EquationElem& equation, const StyleChain& styles) {
    return resolved_field<EquationElem, kNumbering>(equation, styles);
}

// Counting, referencing and outlining see a prepared equation, whose fields
// were filled from the styles: an empty chain reads its own values.
bool numbered_block(const Content& content) {
    // The cast result is dereferenced unchecked here and in the other capability functions, so the
    // content passed in must be an equation.
    const EquationElem& equation = *content_as<EquationElem>(content);
    const StyleChain none;
    // Both conditions are needed: an inline equation with a numbering does not count, nor does a
    // block without one.
    return is_block(equation, none) && numbering_of(equation, none).has_value();
}

// A numbered block equation steps the equation counter.
std::optional<CounterUpdate> equation_counter_update(const Content& content) {
    if (!numbered_block(content)) return std::nullopt;
    return CounterUpdate::step(1);
}
constexpr CountableCapability equation_countable{&equation_counter_update};

// The supplement as content: none is empty, auto the localized word for an
// equation, content as given, and a function is called with the equation.
// The automatic supplement: one shared text per locale, so that each
// equation neither looks the term up nor brings a new text to hash.
Content auto_supplement(const Locale& locale) {
    // The lock covers the search, the lookup and the insertion together, so two threads asking for
    // the same new locale cannot both add it. The returned content is copied out while the lock is
    // still held.
    static std::mutex lock;
    static NoDestructor<std::vector<std::pair<Locale, Content>>> known;
    // Bounds both the memory kept and the length of the linear search. Once 32 locales are stored,
    // a 33rd still gets its text, but it is built anew on each call.
    constexpr std::size_t kKept = 32;
    std::lock_guard guard(lock);
    for (const auto& [at, text] : *known)
        if (at == locale) return text;
    Content text = text_content_from_string(SharedString(localized_term(locale, "equation")));
    if (known->size() < kKept) known->emplace_back(locale, text);
    return text;
}

DiagResult<void> synthesize_equation(Content& content, PassContext& engine,
                                     const StyleChain& styles) {
    const EquationElem& equation = *content_as<EquationElem>(content);
    const EquationSupplement supplement =
        resolved_field<EquationElem, kSupplement>(equation, styles);
    const Locale locale = styles_lang_region(styles);
    Content resolved;
    // The order of the tests matters: custom may be looked into only once auto is ruled out, and
    // its inner value only once none is ruled out.
    if (supplement.is_auto()) {
        resolved = auto_supplement(locale);
    } else if (!supplement.custom->has_value()) {
        resolved = empty_content();
    } else if (const Function* func = std::get_if<Function>(&**supplement.custom)) {
        // A function's error returns from here, before any field of the equation is written.
        resolved = QTRY(resolve_content_or_func(*func, engine, styles, content));
    } else {
        resolved = std::get<Content>(**supplement.custom);
    }
    EquationElem& fields = content_fields_mut<EquationElem>(content);
    // Whatever form the supplement had, it is stored as plain content, and none becomes empty
    // content. That is the one form reference_supplement returns, and synthesizing again would
    // take the last branch and keep it.
    fields.supplement.set(EquationSupplement::of(ContentOrFunction(std::move(resolved))));
    fields.locale.set(locale);
    return {};
}
constexpr SynthesizeCapability equation_synthesis{&synthesize_equation};

constexpr ShowSetCapability equation_show_set_capability{&equation_show_set};

// Yields a supplement only when the element itself holds content. An unset, auto, none or function
// supplement gives empty content, since there are no styles or engine here to resolve it with.
Content reference_supplement(const Content& content) {
    const EquationElem& equation = *content_as<EquationElem>(content);
    if (const EquationSupplement* supplement = equation.supplement.get_if())
        if (!supplement->is_auto() && supplement->custom->has_value())
            if (const Content* body = std::get_if<Content>(&**supplement->custom)) return *body;
    return empty_content();
}
Counter reference_counter(const Content&) {
    return equation_counter();
}
std::optional<NumberingSpec> reference_numbering(const Content& content) {
    return numbering_of(*content_as<EquationElem>(content), StyleChain());
}
constexpr ReferenceableCapability equation_referenceable{&reference_supplement, &reference_counter,
                                                         &reference_numbering};

uint64_t outline_level(const Content&) {
    return 1;
}
Content outline_body(const Content&) {
    return empty_content();
}
// The entries are positional and must follow the order of the capability's members. numbered_block
// is the same test the counter update uses, so both pick out the same equations.
constexpr OutlineSourceCapability equation_outline{
    &reference_supplement, &reference_counter,       &reference_numbering, &numbered_block,
    &outline_level,        &equation_outline_prefix, &outline_body};

}  // namespace

// Joins supplement and number, so "Equation" and "(1)" become "Equation (1)". The gap is a
// no-break space, which keeps the two on one line. With an empty supplement the numbers are
// returned alone, without a leading space.
Content equation_outline_prefix(const Content& content, const Content& numbers) {
    Content supplement = reference_supplement(content);
    if (content_is<SequenceElem>(supplement) &&
        content_as<SequenceElem>(supplement)->children.empty())
        return numbers;
    std::vector<Content> pieces;
    pieces.reserve(3);
    pieces.push_back(std::move(supplement));
    pieces.push_back(text_content_from_string(SharedString("\u00A0")));
    pieces.push_back(numbers);
    return sequence_from_items(std::move(pieces));
}

bool equation_is_block(const EquationElem& equation, const StyleChain& styles) {
    return is_block(equation, styles);
}
std::optional<NumberingSpec> equation_numbering(const EquationElem& equation,
                                                const StyleChain& styles) {
    return numbering_of(equation, styles);
}

namespace {

// A block is centred, kept in one piece, freed of paragraph line numbering and set at display
// size, while an inline equation only gets the text size. Weight and font are shared by both, so
// they are pushed outside the branch.
Styles build_equation_show_set(bool block) {
    Styles out;
    if (block) {
        push_style<AlignElem, element_field_id<AlignElem>("alignment")>(
            out, Alignment::h(HAlignment::Center));
        push_style<BlockElem, element_field_id<BlockElem>("breakable")>(out, false);
        push_style_par_line_numbering(out, std::nullopt);
        push_style_equation_math_size(out, MathSize::Display);
    } else {
        push_style_equation_math_size(out, MathSize::Text);
    }
    push_style_text_weight(out, FontWeight{450});
    static constexpr std::string_view math_font[] = {"New Computer Modern Math"};
    push_style_text_font(out, FontList{font_families_from_names(math_font)});
    // Hashed now, so that every copy an equation takes of an entry comes
    // with its hash.
    for (const StyleEntry& entry : out.entries) (void)entry.hash();
    return out;
}

}  // namespace

Styles equation_show_set(const Content& content, const StyleChain& styles) {
    // The two lists never change: built once and shared by every equation.
    static NoDestructor<Styles> block(build_equation_show_set(true));
    static NoDestructor<Styles> inline_(build_equation_show_set(false));
    // Reads the block field through the given chain, unlike numbered_block with its empty one, so
    // a setting that comes only from the styles is honoured too.
    return is_block(*content_as<EquationElem>(content), styles) ? *block : *inline_;
}

// The result is an untyped pointer, so the compiler cannot check that a table fits its id; each
// pairing here must be right. The tables are namespace-scope constants, so the pointers stay
// valid. Ids not matched here go on to locatable_tagged_capability.
const void* EquationElem::capability(CapabilityId id) {
    if (id == capability::countable) return &equation_countable;
    if (id == capability::synthesize) return &equation_synthesis;
    if (id == capability::show_set) return &equation_show_set_capability;
    if (id == capability::referenceable) return &equation_referenceable;
    if (id == capability::outline_source) return &equation_outline;
    return locatable_tagged_capability(id);
}

// Never fails on bad input: a language that does not parse becomes the default Lang, and a region
// that does not parse is treated as absent. The term key is the one auto_supplement uses, so both
// give the same word.
SharedString EquationElem::local_name(std::string_view lang,
                                      std::optional<std::string_view> region) {
    Lang parsed = cast_lang(Value(SharedString(lang))).value_or(Lang{});
    std::optional<Region> parsed_region;
    if (region)
        if (auto r = cast_region(Value(SharedString(*region)))) parsed_region = *r;
    return SharedString(localized_term(parsed, parsed_region, "equation"));
}

namespace {
const void* math_layout_capability(CapabilityId id) {
    return id == capability::math_layout ? &marker_capability : nullptr;
}
}  // namespace
// The shared answer for math elements such as fractions, matrices and lr, whose capability
// functions forward here. Any id other than math_layout gives a null pointer.
const void* math_marker_capability(CapabilityId id) {
    return math_layout_capability(id);
}

}  // namespace quorel
