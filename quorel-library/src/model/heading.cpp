// The `heading` element: its record, level, built-in styles, counting,
// synthesis and what references, the outline and bookmarks read of it.
#include "quorel/model/heading.hpp"

#include <string>

#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/library_routines.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/container_field_types.hpp"
#include "quorel/layout/page_field_types.hpp"
#include "quorel/model/referenceable.hpp"
#include "quorel/model/supplement_field_ops.hpp"
#include "quorel/text/font/face_variant.hpp"
#include "quorel/text/lang/terms.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/visualize/shape_field_types.hpp"

namespace quorel {

// Connects an integer-or-auto field to the generic field machinery. Conversions go through
// Castable, while hashing, equality and debug output are spelled out here.
template <>
struct FieldOps<Smart<PositiveInt>> {
    static Value into(const Smart<PositiveInt>& v) {
        return Castable<Smart<PositiveInt>>::into_value(v);
    }
    static HintedMessageResult<Smart<PositiveInt>> cast(const Value& v) {
        return Castable<Smart<PositiveInt>>::cast_from_value(v);
    }
    static MessageResult<Smart<PositiveInt>> from(const Value& v) {
        return layout_fields::message_only(cast(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::int_, NativeTypeId::auto_};
        return ids;
    }
    static void hash(Hasher128& h, const Smart<PositiveInt>& v) {
        // Auto is written as 0, which stays distinct as long as a PositiveInt never holds 0.
        // Admitting 0 would make it hash like auto.
        h.write_u64(v.is_auto() ? 0 : v.custom->value);
    }
    static bool eq(const Smart<PositiveInt>& a, const Smart<PositiveInt>& b) {
        // Two autos are equal, and auto never equals a number. Past this line both sides hold a
        // value, so both dereferences are valid.
        if (a.is_auto() || b.is_auto()) return a.is_auto() == b.is_auto();
        return a.custom->value == b.custom->value;
    }
    static void debug(std::string& out, const Smart<PositiveInt>& v) {
        out +=
            v.is_auto() ? std::string("Auto") : "Custom(" + std::to_string(v.custom->value) + ")";
    }
};

QUOREL_DEFINE_ELEMENT(HeadingElem)

namespace {

namespace heading_field {
inline constexpr FieldId level = element_field_id<HeadingElem>("level");
inline constexpr FieldId depth = element_field_id<HeadingElem>("depth");
inline constexpr FieldId offset = element_field_id<HeadingElem>("offset");
inline constexpr FieldId numbering = element_field_id<HeadingElem>("numbering");
inline constexpr FieldId supplement = element_field_id<HeadingElem>("supplement");
inline constexpr FieldId outlined = element_field_id<HeadingElem>("outlined");
inline constexpr FieldId bookmarked = element_field_id<HeadingElem>("bookmarked");
}  // namespace heading_field

const HeadingElem& heading_of(const Content& content) {
    return *content_as<HeadingElem>(content);
}

// --- What references and the outline read -------------------------------------

Content referenced_supplement(const Content& content) {
    const HeadingElem& heading = heading_of(content);
    // An unset field gives empty content. After synthesize_heading the field is set and holds
    // finished content, so no supplement function has to run here.
    if (const SupplementValue* supplement = heading.supplement.get_if())
        return supplement_content(*supplement);
    return empty_content();
}

Counter referenced_counter(const Content&) {
    return heading_counter();
}

std::optional<NumberingSpec> referenced_numbering(const Content& content) {
    const HeadingElem& heading = heading_of(content);
    // Only the heading's own field is consulted, as no styles are available here. Unset and
    // explicitly none both come back as no numbering.
    return heading.numbering.is_set() ? heading.numbering.get() : std::nullopt;
}

bool outline_outlined(const Content& content) {
    const HeadingElem& heading = heading_of(content);
    // An unset field counts as outlined, so a heading has to opt out explicitly.
    return !heading.outlined.is_set() || heading.outlined.get();
}

uint64_t outline_level(const Content& content) {
    // An empty style chain is enough once synthesis has stored a concrete level, because
    // heading_resolved_level then returns it without looking at offset or depth.
    return heading_resolved_level(heading_of(content), StyleChain{});
}

// Headings put no word before their numbers in the outline.
Content outline_prefix(const Content&, const Content& numbers) {
    return numbers;
}

Content outline_body(const Content& content) {
    return heading_of(content).body;
}

constexpr ReferenceableCapability heading_referenceable{&referenced_supplement, &referenced_counter,
                                                        &referenced_numbering};
// Shares its first three functions with the reference capability, so the outline and references
// agree on a heading's supplement, counter and numbering.
constexpr OutlineSourceCapability heading_outline_source{
    &referenced_supplement, &referenced_counter, &referenced_numbering, &outline_outlined,
    &outline_level,         &outline_prefix,     &outline_body};
constexpr ShowSetCapability heading_show_set_capability{&heading_show_set};
constexpr SynthesizeCapability heading_synthesis{&synthesize_heading};
constexpr CountableCapability heading_countable{&heading_counter_update};

}  // namespace

SharedString HeadingElem::local_name(std::string_view lang,
                                     std::optional<std::string_view> region) {
    // A language that does not parse falls back to the default Lang instead of failing. A region
    // that does not parse is dropped in the same way, so the lookup goes ahead by language alone.
    Lang parsed = cast_lang(Value(SharedString(lang))).value_or(Lang{});
    std::optional<Region> parsed_region;
    if (region)
        if (auto r = cast_region(Value(SharedString(*region)))) parsed_region = *r;
    return SharedString(localized_term(parsed, parsed_region, "heading"));
}

const void* HeadingElem::capability(CapabilityId id) {
    if (id == capability::show_set) return &heading_show_set_capability;
    if (id == capability::synthesize) return &heading_synthesis;
    if (id == capability::countable) return &heading_countable;
    if (id == capability::referenceable) return &heading_referenceable;
    if (id == capability::outline_source) return &heading_outline_source;
    // Ids not handled above go to the shared lookup for located, tagged elements. A new heading
    // capability must be tested before this line to take effect.
    return locatable_tagged_capability(id);
}

uint64_t heading_resolved_level(const HeadingElem& heading, const StyleChain& styles) {
    const Smart<PositiveInt> level =
        resolved_field<HeadingElem, heading_field::level>(heading, styles);
    // An explicit level ignores offset and depth altogether. Otherwise they add up, so a depth of
    // 2 under an offset of 1 gives level 3.
    if (!level.is_auto()) return level.custom->value;
    const uint64_t offset = resolved_field<HeadingElem, heading_field::offset>(heading, styles);
    const uint64_t depth = resolved_field<HeadingElem, heading_field::depth>(heading, styles).value;
    // Both come from non-negative 64-bit signed integers: the sum cannot wrap.
    return offset + depth;
}

Styles heading_show_set(const Content& content, const StyleChain& styles) {
    const uint64_t level = heading_resolved_level(heading_of(content), styles);
    // Levels 1 and 2 have their own sizes, and deeper levels keep the surrounding size and stand
    // out by weight alone.
    const double scale = level == 1 ? 1.4 : level == 2 ? 1.2 : 1.0;
    const double above = level == 1 ? 1.8 : 1.44;
    // The block's spacing is in the heading's own (scaled) em.
    auto spacing = [](double ems) {
        return Smart<Spacing>::of(Spacing::rel(Relative::from_length(Length::ems(ems))));
    };
    Styles out;
    push_style_text_size(out, TextSize{Length::ems(scale)});
    push_style_text_weight(out, FontWeight{700});
    // Dividing by the scale cancels the larger font size. At level 1, 1.8 / 1.4 is about 1.286em
    // of text 1.4 times as large, which comes to 1.8em of the surrounding text. Without the
    // division the gaps would grow with the heading.
    push_style<BlockElem, element_field_id<BlockElem>("above")>(out, spacing(above / scale));
    push_style<BlockElem, element_field_id<BlockElem>("below")>(out, spacing(0.75 / scale));
    push_style<BlockElem, element_field_id<BlockElem>("sticky")>(out, true);
    return out;
}

std::optional<CounterUpdate> heading_counter_update(const Content& content) {
    const HeadingElem& heading = heading_of(content);
    // Unnumbered headings do not advance the counter, so one placed between headings 1 and 2
    // leaves no gap. The first test covers an unset field and the second a numbering set to none.
    if (!heading.numbering.is_set() || !heading.numbering.get()) return std::nullopt;
    // The step is taken at the heading's level. With no styles at hand, the level must already be
    // stored on the element or follow from its own fields and the defaults.
    return CounterUpdate::step(heading_resolved_level(heading, StyleChain{}));
}

// Settles the supplement, the number text and the level, then stores them on the heading. The
// results are computed before the first write, so an error from a supplement function leaves the
// heading unchanged.
DiagResult<void> synthesize_heading(Content& content, PassContext& engine,
                                    const StyleChain& styles) {
    const HeadingElem& heading = heading_of(content);
    const SupplementValue supplement =
        resolved_field<HeadingElem, heading_field::supplement>(heading, styles);
    Content resolved;
    // Auto takes the localized word for a heading, none becomes empty content, and anything else
    // is fixed content or a function to be called. The order matters, since the custom value
    // exists only when the supplement is not auto.
    if (supplement.is_auto()) {
        const Locale locale = styles_lang_region(styles);
        resolved = text_content_from_string(SharedString(localized_term(locale, "heading")));
    } else if (!*supplement.custom) {
        resolved = empty_content();
    } else {
        // A function sees the heading as it was before synthesis.
        resolved = QTRY(resolve_content_or_func(**supplement.custom, engine, styles, content));
    }

    std::optional<SharedString> numbers;
    const std::optional<NumberingSpec> numbering =
        resolved_field<HeadingElem, heading_field::numbering>(heading, styles);
    // A number needs a pattern as well as a place in the document to count from. If either is
    // missing, numbers stays empty and the field is not touched.
    if (numbering)
        if (std::optional<Location> location = content_location(content)) {
            // A failing display is reported by the show rule, which displays again.
            auto shown = heading_counter().display_at(engine, *location, styles, *numbering);
            if (shown) numbers = SharedString(content_plain_text(*shown));
        }

    // Computed through the read reference before the fields are opened for writing, and with the
    // real styles, so an offset set by a style rule is included.
    const uint64_t level = heading_resolved_level(heading, styles);
    HeadingElem& fields = content_fields_mut<HeadingElem>(content);
    if (numbers) fields.numbers.set(std::move(*numbers));
    // Fixing the level lets later callers pass an empty style chain and still get the same answer.
    // With an offset of 1 and a depth of 2, they read 3 here.
    fields.level.set(Smart<PositiveInt>::of(PositiveInt{level}));
    // The outcome is stored as fixed content in each case, including none, which becomes empty
    // content. Later readers therefore see neither auto nor a function.
    fields.supplement.set(SupplementValue::of(ContentOrFunction(std::move(resolved))));
    return {};
}

std::optional<NumberingSpec> heading_numbering_in(const HeadingElem& heading,
                                                  const StyleChain& styles) {
    return resolved_field<HeadingElem, heading_field::numbering>(heading, styles);
}

Smart<Length> heading_hanging_indent_in(const HeadingElem& heading, const StyleChain& styles) {
    return resolved_field<HeadingElem, element_field_id<HeadingElem>("hanging-indent")>(heading,
                                                                                        styles);
}

bool heading_bookmarked(const HeadingElem& heading, const StyleChain& styles) {
    const Smart<bool> bookmarked =
        resolved_field<HeadingElem, heading_field::bookmarked>(heading, styles);
    // An explicit choice wins in both directions. Auto follows outlined, so a heading kept out of
    // the outline is also left out of the bookmarks unless it asks for one.
    if (!bookmarked.is_auto()) return *bookmarked.custom;
    return resolved_field<HeadingElem, heading_field::outlined>(heading, styles);
}

SharedString heading_bookmark_title(const HeadingElem& heading) {
    std::string body = content_plain_text(heading.body);
    // The numbers field is filled by synthesize_heading, so this has to run after it for a
    // numbered title. With numbers 1.2 and the body Scope the result is 1.2 Scope, and without
    // numbers it is the body alone.
    if (!heading.numbers.is_set()) return SharedString(body);
    return SharedString(std::string(heading.numbers.get().view()) + " " + body);
}

// Builds the heading for a title that may be auto, given or none. Auto uses the localized term,
// given content is taken unchanged, and none yields no heading at all, which is not the same as an
// empty one.
std::optional<Content> title_heading(const Smart<std::optional<Content>>& title,
                                     std::string_view term, const Lang& lang,
                                     const std::optional<Region>& region, NodeSpan span) {
    Content body;
    if (title.is_auto()) {
        body = text_content_from_string(SharedString(localized_term(lang, region, term)));
        // Generated text has no source position, so it takes the caller's span. Given content
        // keeps the span it came with.
        body.set_span(span);
    } else if (*title.custom) {
        body = **title.custom;
    } else {
        return std::nullopt;
    }
    HeadingElem heading;
    // Sets the depth and not the level, so a heading offset in the styles still applies: under an
    // offset of 1 this title becomes level 2.
    heading.depth.set(PositiveInt{1});
    heading.body = std::move(body);
    Content made = make_content(std::move(heading));
    made.set_span(span);
    return made;
}

}  // namespace quorel
