// Footnotes and their entries: records, casts, counting, which note a label
// footnote stands for, and the numbers and links their show rules display.
#include "quorel/model/footnote_elements.hpp"

#include <string>
#include <vector>

#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/label_ops.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/foundations/selector.hpp"
#include "quorel/model/link.hpp"
#include "quorel/model/numbering.hpp"
#include "quorel/model/numbering_field_ops.hpp"
#include "quorel/model/par_field_ops.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/query/element_index.hpp"
#include "quorel/query/query_functions.hpp"
#include "quorel/query/tracked_index.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/text/lang/terms.hpp"
#include "quorel/text/shift.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "quorel/visualize/shape_elements.hpp"

namespace quorel {

// Teaches the generic field machinery to handle a footnote's body, which is either content or a
// label. Casting is left to cast_footnote_body, so a field set by name and one cast directly
// accept the same values.
template <>
struct FieldOps<NoteOrReference> {
    static Value into(const NoteOrReference& v) {
        if (const Label* label = std::get_if<Label>(&v)) return Value(*label);
        return Value(std::get<Content>(v));
    }
    static HintedMessageResult<NoteOrReference> cast(const Value& v) {
        return cast_footnote_body(v);
    }
    static MessageResult<NoteOrReference> from(const Value& v) {
        auto result = cast(v);
        // The plain message form has no room for hints, so the first entry is kept and the rest
        // are dropped.
        if (!result) return std::unexpected(result.error()[0]);
        return std::move(*result);
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::content, NativeTypeId::label};
        return ids;
    }
    static void hash(Hasher128& h, const NoteOrReference& v) {
        // The alternative's index goes in first, so a label and a content body are told apart even
        // if their remaining bytes were to match. Content is hashed directly and a label through
        // its Value.
        h.write_u8(uint8_t(v.index()));
        if (const Content* content = std::get_if<Content>(&v)) return hash_content(h, *content);
        hash_value(into(v), h);
    }
    static bool eq(const NoteOrReference& a, const NoteOrReference& b) {
        // Different alternatives are never equal. This test also makes the later std::get calls
        // valid, since both sides are then known to hold the same type.
        if (a.index() != b.index()) return false;
        if (const Content* content = std::get_if<Content>(&a))
            return content_eq(*content, std::get<Content>(b));
        return std::get<Label>(a).name == std::get<Label>(b).name;
    }
    static void debug(std::string& out, const NoteOrReference& v) {
        if (const Content* content = std::get_if<Content>(&v)) {
            out += "Content(";
            debug_content(*content, out);
            out += ')';
            return;
        }
        out += "Reference(" + repr_value(into(v)).str() + ")";
    }
};

QUOREL_DEFINE_ELEMENT(FootnoteElem)
QUOREL_DEFINE_ELEMENT(FootnoteEntryElem)
QUOREL_DEFINE_ELEMENT(FootnoteMarkerElem)

namespace {

constexpr FieldId numbering_field = element_field_id<FootnoteElem>("numbering");
constexpr CountableCapability footnote_countable{&footnote_counter_update};
constexpr ShowSetCapability entry_show_set{&footnote_entry_show_set};

// FootnoteElem answers for counting here, while entries and markers use the plainer lookups and so
// do not advance the footnote counter.
const void* located_counted_tagged(CapabilityId id) {
    if (id == capability::countable) return &footnote_countable;
    return locatable_tagged_capability(id);
}

}  // namespace

Scope FootnoteElem::scope() {
    Scope scope;
    // Publishes the entry element as a function under the footnote's name. Its span is detached
    // because no source text stands behind it.
    scope_define_value(
        scope, "entry",
        Value(Function{FunctionRepr(&FootnoteEntryElem::record()), NodeSpan::detached()}));
    return scope;
}

const void* FootnoteElem::capability(CapabilityId id) {
    return located_counted_tagged(id);
}

const void* FootnoteEntryElem::capability(CapabilityId id) {
    if (id == capability::show_set) return &entry_show_set;
    return locatable_tagged_capability(id);
}

const void* FootnoteMarkerElem::capability(CapabilityId id) {
    return locatable_capability(id);
}

DiagResult<Content> FootnoteMarkerElem::construct(PassContext&, Arguments&) {
    return make_content(FootnoteMarkerElem{});
}

// The note is the one required argument and is taken first. The named arguments are assigned only
// when present, so an omitted one stays unset rather than being frozen at a default.
DiagResult<Content> FootnoteEntryElem::construct(PassContext&, Arguments& args) {
    std::optional<TakenArgument> note = element_take_positional(args);
    if (!note) return std::unexpected(single_diagnostic_list(missing_argument_error(args, "note")));
    FootnoteEntryElem entry;
    // The cast turns plain content into a footnote, so an entry built here holds a FootnoteElem in
    // its note. show_footnote_entry relies on that.
    entry.note = QTRY(hinted_result_at_span(cast_footnote_note(note->value), note->span));
    if (auto separator = element_take_named(args, "separator"))
        entry.separator = QTRY(field_from_argument<Content>(separator->value, separator->span));
    if (auto clearance = element_take_named(args, "clearance"))
        entry.clearance = QTRY(field_from_argument<Length>(clearance->value, clearance->span));
    if (auto gap = element_take_named(args, "gap"))
        entry.gap = QTRY(field_from_argument<Length>(gap->value, gap->span));
    if (auto indent = element_take_named(args, "indent"))
        entry.indent = QTRY(field_from_argument<Length>(indent->value, indent->span));
    return make_content(std::move(entry));
}

bool footnote_is_reference(const FootnoteElem& note) {
    return std::holds_alternative<Label>(note.body);
}

const NumberingSpec& default_footnote_numbering() {
    // The parse result is dereferenced without a test, which holds because the pattern is a fixed
    // literal. Replacing it means choosing another that parses. The value is built on first use
    // and handed out by reference.
    static NoDestructor<NumberingSpec> spec(NumberingSpec{*parse_numbering_pattern("1")});
    return *spec;
}

Counter footnote_counter() {
    // Keyed by a selector for the footnote element, so every caller of this function gets the same
    // count.
    return Counter(CounterKey::selector(Selector::elem(FootnoteElem::record())));
}

std::optional<CounterUpdate> footnote_counter_update(const Content& content) {
    // A reference repeats an existing number and must not use up a new one. A note, a reference to
    // it and a second note therefore show 1, 1 and 2.
    if (footnote_is_reference(*content_as<FootnoteElem>(content))) return std::nullopt;
    return CounterUpdate::step(1);
}

HintedMessageResult<NoteOrReference> cast_footnote_body(Value value) {
    // Labels are tested before the content conversions, so a label becomes a reference and not
    // displayed text.
    if (const Label* label = value.get_if<Label>()) return NoteOrReference(*label);
    // None, strings and symbols are accepted because content_from_value can turn them into
    // content. Other types fall through to the error, which names just content and label as
    // expected.
    if (value.is<Content>() || value.is<NoneValue>() || value.is<SharedString>() ||
        value.is<Symbol>()) {
        MessageResult<Content> content = content_from_value(value);
        if (!content) return std::unexpected(hinted_message_from_text(content.error()));
        return NoteOrReference(std::move(*content));
    }
    return std::unexpected(
        describe_cast_error(accepted_types({NativeTypeId::content, NativeTypeId::label}), value));
}

HintedMessageResult<Content> cast_footnote_note(Value value) {
    // An existing footnote is returned as it is. Wrapping it would nest one footnote inside
    // another, and the outer one would have no location to display.
    if (const Content* content = value.get_if<Content>();
        content && content_is<FootnoteElem>(*content))
        return *content;
    if (!(value.is<Content>() || value.is<NoneValue>() || value.is<SharedString>() ||
          value.is<Symbol>()))
        return std::unexpected(describe_cast_error(accepted_types({NativeTypeId::content}), value));
    MessageResult<Content> body = content_from_value(value);
    if (!body) return std::unexpected(hinted_message_from_text(body.error()));
    // The new footnote borrows the span of the content it wraps, so later errors can point at the
    // source. A string, symbol or none has no span to lend and gets a detached one.
    const NodeSpan span = value.is<Content>() ? value.get<Content>().span() : NodeSpan::detached();
    FootnoteElem note;
    note.body = std::move(*body);
    Content made = make_content(std::move(note));
    made.set_span(span);
    return made;
}

// Finds the location of the note that a footnote finally stands for. A footnote with a body
// answers with its own location, while a reference follows labels until a body turns up: if A
// points to B and B to C, which has a body, the result is C's location. A target that is no
// footnote, a self reference and a cycle are returned as errors.
MessageResult<Location> resolve_footnote_note(const Content& footnote, PassContext& engine) {
    auto location_of = [](const Content& content) {
        std::optional<Location> location = content_location(content);
        // The index holds located elements only.
        if (!location) throw_internal_error("a footnote of the index without a location");
        return *location;
    };
    const FootnoteElem* current = content_as<FootnoteElem>(footnote);
    // Only a footnote laid out in the document has a note to point at; one
    // built elsewhere (shown outside of realization) has no location.
    const std::optional<Location> own = content_location(footnote);
    if (!footnote_is_reference(*current)) {
        if (!own) return std::unexpected(SharedString("footnote must have a location"));
        return *own;
    }
    // May be empty for a reference that was never laid out. It can still be resolved through its
    // label, but the first step then has no location to compare against.
    std::optional<Location> at = own;
    // The footnotes passed on the way, to stop at a cycle.
    std::vector<Location> visited;
    if (at) visited.push_back(*at);
    const TrackedIntrospector introspector = engine_introspector(engine);
    while (footnote_is_reference(*current)) {
        Content found =
            QTRY(introspector_query_label(introspector, std::get<Label>(current->body)));
        const FootnoteElem* next = content_as<FootnoteElem>(found);
        if (!next) return std::unexpected(SharedString("referenced element should be a footnote"));
        const Location next_at = location_of(found);
        // A footnote that points straight at itself gets its own message. Longer loops are caught
        // by the scan of visited locations below.
        if (at && next_at == *at)
            return std::unexpected(SharedString("footnote cannot reference itself"));
        // Returning before the scan is sound because visited holds references only, and a note
        // with a body cannot be among them.
        if (!footnote_is_reference(*next)) return next_at;
        // With A to B, B to C and C back to B, visited holds A, B and C when B turns up again, and
        // the walk ends. Without this scan the loop would never finish.
        for (const Location& seen : visited)
            if (seen == next_at)
                return std::unexpected(SharedString("footnote references form a cycle"));
        visited.push_back(next_at);
        current = next;
        at = next_at;
    }
    return *at;
}

FootnoteElem footnote_as_reference(const FootnoteElem& referenced, Label label) {
    FootnoteElem reference;
    // The field is copied with its set or unset state, so the reference formats the shared number
    // as the note does, and an unset numbering is still left to the styles.
    reference.numbering = referenced.numbering;
    reference.body = std::move(label);
    return reference;
}

// Produces the link target and the number for a footnote in running text. The footnote is resolved
// first, so a reference and its note go through the same steps from there on.
DiagResult<std::pair<LinkTarget, Content>> show_footnote(const Content& footnote,
                                                         PassContext& engine,
                                                         const StyleChain& styles) {
    const Location note =
        QTRY(result_at_span(resolve_footnote_note(footnote, engine), footnote.span()));
    // The pattern comes from the footnote being shown, not from the note it resolves to. Two
    // footnotes for one note can thus show the same count in different patterns.
    const NumberingSpec numbering =
        resolved_field<FootnoteElem, numbering_field>(*content_as<FootnoteElem>(footnote), styles);
    // The counter is read at the note's location. Reading it at a reference's own place would give
    // the count reached there, for example 5 for a reference back to note 2.
    Content number = QTRY(footnote_counter().display_at(engine, note, styles, numbering));
    // The target is a location derived from the note's, not the note itself. The marker built in
    // show_footnote_entry links the other way, to the note's own location.
    return std::pair{LinkTarget(location_derive(note, 1)), std::move(number)};
}

SharedString footnote_alt_text(const StyleChain& styles, std::string_view number) {
    // The term follows the language and region of the styles. A number of 3 gives that term, a
    // space and 3.
    std::string text(localized_term(styles_lang_region(styles), "footnote"));
    text += ' ';
    text += number;
    return SharedString(text);
}

const Content& default_footnote_separator() {
    // Built once, on first use, and shared by reference afterwards. The line spans 30 percent of
    // the width it is measured against and is half a point thick, with the other stroke settings
    // left as they are by default.
    static const Content separator = [] {
        LineElem line;
        line.length = Relative::from_ratio(Ratio::from(0.3));
        Stroke stroke;
        stroke.thickness = Smart<Length>::of(Length::pt(0.5));
        line.stroke = stroke;
        return make_content(std::move(line));
    }();
    return separator;
}

Content style_get_footnote_entry_separator(const StyleChain& styles) {
    return style_get<FootnoteEntryElem, element_field_id<FootnoteEntryElem>("separator")>(styles);
}

Styles footnote_entry_show_set(const Content&, const StyleChain&) {
    Styles out;
    // Both lengths are in em, so they scale with the text around the listing: at 10pt the entry
    // text is 8.5pt.
    push_style<ParElem, element_field_id<ParElem>("leading")>(out, Length::ems(0.5));
    push_style_text_size(out, TextSize{Length::ems(0.85)});
    return out;
}

// Returns the numbered marker and the note's body as separate pieces, leaving their arrangement to
// the caller. The checks run in order: the note must be a footnote, have a location and carry a
// body.
DiagResult<std::pair<Content, Content>> show_footnote_entry(const Content& entry,
                                                            PassContext& engine,
                                                            const StyleChain& styles) {
    const Content& note = content_as<FootnoteEntryElem>(entry)->note;
    const FootnoteElem* footnote = content_as<FootnoteElem>(note);
    // Entries made through construct have passed cast_footnote_note, so another element here is a
    // programming error and not something a user can cause with a wrong argument.
    if (!footnote) throw_internal_error("a footnote entry without a footnote");
    // The note's own numbering: the styles around the listing play no part.
    const NumberingSpec& numbering =
        footnote->numbering.is_set() ? footnote->numbering.get() : default_footnote_numbering();
    std::optional<Location> location = content_location(note);
    // An entry built by hand from plain content ends up here, since cast_footnote_note makes a
    // fresh footnote that was never placed in the document. Without a location there is no count
    // to read.
    if (!location) {
        HintedMessage message =
            hinted_message_from_text(SharedString("footnote entry must have a location"));
        message.push_back(
            SharedString("try using a query or a show rule to customize the footnote instead"));
        return hinted_error_at_span(entry.span(), std::move(message));
    }
    // The final std::get takes the content alternative and would throw on a label, so references
    // are turned away before that.
    if (footnote_is_reference(*footnote))
        return error_at_span(entry.span(),
                             SharedString("footnote entry must list a footnote with a body"));
    // Read at the note's location, as in show_footnote, so both ends of the link show the same
    // count.
    Content number = QTRY(footnote_counter().display_at(engine, *location, styles, numbering));
    SuperElem script;
    script.body = number;
    Content superscript = make_content(std::move(script));
    superscript.set_span(entry.span());
    // The link wraps the superscript, so the raised number itself is what leads back to the note.
    // Its alternative text is the bare number in plain text.
    DirectLinkElem link;
    link.loc = *location;
    link.body = std::move(superscript);
    link.alt.set(SharedString(content_plain_text(number)));
    Content marker = make_content(std::move(link));
    // Superscript and link are both new elements without a source position, so they take the
    // entry's span for later diagnostics.
    marker.set_span(entry.span());
    return std::pair{std::move(marker), std::get<Content>(footnote->body)};
}

}  // namespace quorel

// The field readers that other files call.
namespace quorel {
QUOREL_FIELD_READER(FootnoteEntryElem, "indent");
QUOREL_STYLE_READER(FootnoteEntryElem, "clearance");
QUOREL_STYLE_READER(FootnoteEntryElem, "gap");
}  // namespace quorel
