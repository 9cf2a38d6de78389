// References: the record and form cast, the citation a reference carries,
// its synthesis and what its show rule displays.
#include "quorel/model/reference.hpp"

#include <string>

#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/library_routines.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/model/bibliography.hpp"
#include "quorel/model/cite.hpp"
#include "quorel/model/footnote_elements.hpp"
#include "quorel/model/link.hpp"
#include "quorel/model/numbering_field_ops.hpp"
#include "quorel/model/referenceable.hpp"
#include "quorel/model/supplement_field_ops.hpp"
#include "quorel/query/query_functions.hpp"
#include "quorel/query/tracked_index.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/visualize/shape_field_types.hpp"

namespace quorel {

namespace {

// Describes the two accepted strings for the cast error; cast_reference_form compares against the
// same names, so both must change together.
AcceptedInput reference_form_input() {
    return union_of_accepted_inputs(
        AcceptedInput::of_string("normal", "Produces a textual reference to a label."),
        AcceptedInput::of_string("page", "Produces a page reference to a label."));
}

}  // namespace

template <>
struct FieldOps<ReferenceForm> {
    static Value into(ReferenceForm v) {
        return Value(SharedString(v == ReferenceForm::normal ? "normal" : "page"));
    }
    static HintedMessageResult<ReferenceForm> cast(const Value& v) {
        return cast_reference_form(v);
    }
    // Drops the hints of a failed cast, keeping the message at index 0.
    static MessageResult<ReferenceForm> from(const Value& v) {
        auto result = cast(v);
        if (!result) return std::unexpected(result.error()[0]);
        return *result;
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str};
        return ids;
    }
    static void hash(Hasher128& h, ReferenceForm v) { h.write_u8(uint8_t(v)); }
    static bool eq(ReferenceForm a, ReferenceForm b) { return a == b; }
    static void debug(std::string& out, ReferenceForm v) {
        out += v == ReferenceForm::normal ? "Normal" : "Page";
    }
};

QUOREL_DEFINE_ELEMENT(RefElem)

namespace {

inline constexpr FieldId supplement_field = element_field_id<RefElem>("supplement");
inline constexpr FieldId form_field = element_field_id<RefElem>("form");

// Static storage keeps the address that RefElem::capability hands out valid for the whole run.
constexpr SynthesizeCapability reference_synthesis{&synthesize_reference};

// The cast result is dereferenced unchecked, so content must hold a RefElem. The returned
// reference looks into content and must not outlive it.
const RefElem& reference_of(const Content& content) {
    return *content_as<RefElem>(content);
}

// Tests the structure, not the text: a sequence without children passes, while other elements do
// not, even if they show nothing. reference_number_text uses it to leave out the separating space.
bool is_empty_sequence(const Content& content) {
    const SequenceElem* sequence = content_as<SequenceElem>(content);
    return sequence && sequence->children.empty();
}

std::unexpected<DiagnosticList> error_at(const Content& reference, std::string message) {
    return error_at_span(reference.span(), SharedString(message));
}

std::string label_text(Label label) {
    return repr_label(label).str();
}

// The numbering with its leading prefix and suffix left out.
NumberingSpec trimmed(NumberingSpec numbering) {
    // Other forms of numbering pass through unchanged. With the pattern "1." the second item reads
    // "2" in a reference, not "2.". The argument is a copy, so the element's own numbering keeps
    // its affixes.
    if (auto* pattern = std::get_if<NumberingPattern>(&numbering.form)) pattern->trimmed = true;
    return numbering;
}

}  // namespace

const void* RefElem::capability(CapabilityId id) {
    if (id == capability::synthesize) return &reference_synthesis;
    return locatable_tagged_capability(id);
}

HintedMessageResult<ReferenceForm> cast_reference_form(Value value) {
    // Matching is exact and case-sensitive; other strings and values of other types share the one
    // error below.
    if (const SharedString* text = value.get_if<SharedString>()) {
        if (text->view() == "normal") return ReferenceForm::normal;
        if (text->view() == "page") return ReferenceForm::page;
    }
    return std::unexpected(describe_cast_error(reference_form_input(), value));
}

// Makes a cite element with the target as its key, then runs that element's own synthesis on it
// directly, since this citation is built here and not taken from the document.
DiagResult<Content> reference_to_citation(const Content& reference, PassContext& engine,
                                          const StyleChain& styles) {
    const RefElem& ref = reference_of(reference);
    const SupplementValue supplement = resolved_field<RefElem, supplement_field>(ref, styles);
    CiteElem fields;
    fields.key = ref.target;
    // The citation takes a supplement only as content: auto, none and a function leave the field
    // unset.
    if (!supplement.is_auto() && *supplement.custom)
        if (const Content* content = std::get_if<Content>(&**supplement.custom))
            fields.supplement = std::optional<Content>(*content);
    Content cite = make_content(std::move(fields));
    // The capability comes as an untyped pointer; the id asked for decides which type it may be
    // cast to.
    if (const auto* synthesis = static_cast<const SynthesizeCapability*>(
            CiteElem::record().capability(capability::synthesize)))
        QTRY(synthesis->synthesize(cite, engine, styles));
    return cite;
}

DiagResult<void> synthesize_reference(Content& content, PassContext& engine,
                                      const StyleChain& styles) {
    // Both reads of the reference come before content_fields_mut, which may replace shared fields
    // with a copy. The citation is made whether or not the bibliography has the key.
    Content citation = QTRY(reference_to_citation(content, engine, styles));
    const Label target = reference_of(content).target;
    // A key in the bibliography takes precedence, so element stays empty then even if a label in
    // the document matches.
    std::optional<Content> element;
    // A failed lookup (nothing or several) leaves the element out.
    if (!bibliography_has_key(engine, target))
        if (auto found = introspector_query_label(engine_introspector(engine), target))
            element = std::move(*found);
    RefElem& fields = content_fields_mut<RefElem>(content);
    fields.citation.set(std::optional<Content>(std::move(citation)));
    fields.element.set(std::move(element));
    return {};
}

// Builds the supplement, a no-break space and the number as one link to the element, such as
// "Section 2". The supplement passed in is the default and gives way to one set on the reference.
DiagResult<Content> reference_number_text(const Content& reference, PassContext& engine,
                                          const StyleChain& styles, const Counter& counter,
                                          const NumberingSpec& numbering, Content supplement,
                                          const Content& element) {
    const std::optional<Location> location = content_location(element);
    if (!location) throw_internal_error("a referenced element without a location");
    // The counter is read at the element's location, not at the reference, so a reference placed
    // before its target still shows the target's number.
    Content numbers = QTRY(counter.display_at(engine, *location, styles, trimmed(numbering)));

    const SupplementValue own =
        resolved_field<RefElem, supplement_field>(reference_of(reference), styles);
    // Auto keeps the default, none empties it, and a function is resolved with the referenced
    // element.
    if (!own.is_auto()) {
        if (!*own.custom)
            supplement = empty_content();
        else
            supplement = QTRY(resolve_content_or_func(**own.custom, engine, styles, element));
    }

    // The alternative text is made first because the body below moves supplement and numbers away.
    // It has a plain space where the body has a no-break one.
    SharedString alt(content_plain_text(supplement) + " " + content_plain_text(numbers));
    Content body =
        is_empty_sequence(supplement)
            ? std::move(numbers)
            : content_concat(content_concat(std::move(supplement),
                                            text_content_from_string(SharedString("\u00A0"))),
                             std::move(numbers));
    // A body without a source position takes the reference's span, so messages about it have a
    // place to point at.
    if (body.span().is_detached()) body.set_span(reference.span());
    DirectLinkElem link;
    link.loc = *location;
    link.body = std::move(body);
    link.alt.set(std::move(alt));
    return make_content(std::move(link));
}

// Decides in a fixed order: page form, bibliography key, footnote, then a referenceable element.
// The label is looked up once up front, and a failed lookup becomes an error just in the branches
// that need an element.
DiagResult<Content> show_reference(const Content& reference, PassContext& engine,
                                   const StyleChain& styles) {
    const RefElem& ref = reference_of(reference);
    const TrackedIntrospector introspector = engine_introspector(engine);
    MessageResult<Content> found = introspector_query_label(introspector, ref.target);
    const ReferenceForm form = resolved_field<RefElem, form_field>(ref, styles);

    // The page form is settled before the bibliography is asked, so a page reference never becomes
    // a citation.
    if (form == ReferenceForm::page) {
        if (!found) return error_at(reference, found.error().str());
        const std::optional<Location> location = content_location(*found);
        if (!location) throw_internal_error("a labelled element without a location");
        // This is the numbering at the target's location, not the one on the page that holds the
        // reference.
        std::optional<NumberingSpec> numbering =
            introspector_page_numbering(introspector, *location);
        if (!numbering) {
            HintedMessage message =
                hinted_message_from_text(SharedString("cannot reference without page numbering"));
            message.push_back(
                SharedString("you can enable page numbering with `#set page(numbering: \"1\")`"));
            return hinted_error_at_span(reference.span(), std::move(message));
        }
        Content supplement = introspector_page_supplement(introspector, *location);
        return reference_number_text(reference, engine, styles, Counter(CounterKey::page()),
                                     *numbering, std::move(supplement), *found);
    }

    if (bibliography_has_key(engine, ref.target)) {
        // A name that is both a label and a key could mean either, so neither wins.
        if (found) {
            HintedMessage message = hinted_message_from_text(
                SharedString("label " + label_text(ref.target) +
                             " occurs both in the document and its bibliography"));
            message.push_back(
                SharedString("change either the " + std::string(found->record()->name) +
                             "'s label or the bibliography key to resolve the ambiguity"));
            return hinted_error_at_span(reference.span(), std::move(message));
        }
        Content citation = QTRY(reference_to_citation(reference, engine, styles));
        citation.set_span(reference.span());
        return citation;
    }

    if (!found) return error_at(reference, found.error().str());
    const Content& element = *found;

    // A referenced footnote is repeated as a new note that has the label as its body instead of a
    // copy of the text, with the original's numbering.
    if (const FootnoteElem* note = content_as<FootnoteElem>(element)) {
        FootnoteElem again;
        again.numbering = note->numbering;
        again.body = ref.target;
        Content made = make_content(std::move(again));
        made.set_span(reference.span());
        return made;
    }

    const std::string name(element.record()->name);
    const auto* referenceable = static_cast<const ReferenceableCapability*>(
        element.element().capability(capability::referenceable));
    if (!referenceable) {
        // Figurable elements get a message of their own because a figure around them offers a way
        // out.
        if (element_has_capability(element.element(), capability::figurable))
            return error_at(reference,
                            "cannot reference " + name + " directly, try putting it into a figure");
        return error_at(reference, "cannot reference " + name);
    }

    std::optional<NumberingSpec> numbering = referenceable->numbering(element);
    if (!numbering) {
        HintedMessage message = hinted_message_from_text(
            SharedString("cannot reference " + name + " without numbering"));
        // The hint must name what a user can write in a set rule, and the equation element is
        // reached through the math module.
        const std::string setter = name == "equation" ? "math.equation" : name;
        message.push_back(SharedString("you can enable " + name + " numbering with `#set " +
                                       setter + "(numbering: \"1.\")`"));
        return hinted_error_at_span(reference.span(), std::move(message));
    }
    return reference_number_text(reference, engine, styles, referenceable->counter(element),
                                 *numbering, referenceable->supplement(element), element);
}

}  // namespace quorel
