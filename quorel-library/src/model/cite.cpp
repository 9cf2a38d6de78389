// The `cite` element: its record, the form cast and its synthesis.
#include "quorel/model/cite.hpp"

#include <array>
#include <string>
#include <string_view>

#include "quorel/foundations/array_ops.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/text/text_field_ops.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/visualize/shape_field_types.hpp"

namespace quorel {

namespace {

// One accepted spelling of the `form` setting, with the text that describes it in the accepted
// input of a failed cast.
struct FormName {
    std::string_view name;
    std::string_view docs;
};
// The position in this table is the numeric value of CitationForm: the cast turns an index into
// the enum and the read-back indexes with it. So "full" at index 2 becomes CitationForm(2), which
// reads back as "full". Reordering or inserting an entry means changing the enum and the names in
// the debug method below in step.
constexpr std::array<FormName, 5> form_names{{
    {"normal", "Display in the standard way for the active style."},
    {"prose", "Produces a citation that is suitable for inclusion in a sentence."},
    {"full", "Mimics a bibliography entry, with full information about the cited work."},
    {"author", "Shows only the cited work's author(s)."},
    {"year", "Shows only the cited work's year."},
}};

// Starts from the first form so that the fold has something to join to, adds the other forms in
// table order, and puts none last. It is built only once a cast has already failed.
AcceptedInput optional_form_input() {
    AcceptedInput input = AcceptedInput::of_string(form_names[0].name, form_names[0].docs);
    for (std::size_t i = 1; i < form_names.size(); ++i)
        input = union_of_accepted_inputs(
            std::move(input), AcceptedInput::of_string(form_names[i].name, form_names[i].docs));
    return union_of_accepted_inputs(std::move(input), AcceptedInput::of_type(NativeTypeId::none));
}

}  // namespace

template <>
struct FieldOps<std::optional<CitationForm>> {
    // An empty optional reads back as none. A set value indexes the table unchecked, so it must be
    // one of the enum's five values, 0 to 4.
    static Value into(const std::optional<CitationForm>& v) {
        if (!v) return Value(NoneValue{});
        return Value(SharedString(form_names[uint8_t(*v)].name));
    }
    static HintedMessageResult<std::optional<CitationForm>> cast(const Value& v) {
        return cast_optional_citation_form(v);
    }
    // Keeps only the first entry of the cast's error list and drops what follows it, since this
    // result type has room for a single message. It relies on a failed cast giving a list that is
    // not empty.
    static MessageResult<std::optional<CitationForm>> from(const Value& v) {
        auto result = cast(v);
        if (!result) return std::unexpected(result.error()[0]);
        return *result;
    }
    // Names types only: a string that is none of the five forms passes this list and is still
    // refused by the cast.
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str, NativeTypeId::none};
        return ids;
    }
    // An unset form hashes as 255, which no form can produce because the forms stop at 4.
    static void hash(Hasher128& h, const std::optional<CitationForm>& v) {
        h.write_u8(v ? uint8_t(*v) : uint8_t{255});
    }
    static bool eq(const std::optional<CitationForm>& a, const std::optional<CitationForm>& b) {
        return a == b;
    }
    static void debug(std::string& out, const std::optional<CitationForm>& v) {
        static constexpr std::string_view names[] = {"Normal", "Prose", "Full", "Author", "Year"};
        out += v ? "Some(" + std::string(names[uint8_t(*v)]) + ")" : std::string("None");
    }
};

// Auto (none here) or a derived style; made only by the constructor and the
// set rule, which derive the style as they read it.
template <>
struct FieldOps<std::optional<DerivedCslStyle>> {
    // Reads back only the source the user gave; the derived style has no value of its own. An
    // empty optional stands for auto, not for none.
    static Value into(const std::optional<DerivedCslStyle>& v) {
        return v ? csl_source_into_value(v->source) : Value(AutoValue{});
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::auto_, NativeTypeId::str,
                                               NativeTypeId::bytes};
        return ids;
    }
    // The flag goes first to keep auto apart from a set style. The call is qualified because this
    // member's own name would otherwise hide the namespace's hash overloads.
    static void hash(Hasher128& h, const std::optional<DerivedCslStyle>& v) {
        h.write_bool(v.has_value());
        if (v) quorel::hash(h, *v);
    }
    static bool eq(const std::optional<DerivedCslStyle>& a,
                   const std::optional<DerivedCslStyle>& b) {
        if (a.has_value() != b.has_value()) return false;
        // Both sides agree on having a value by now, so an empty `a` means that both are auto and
        // thus equal.
        return !a || derived_csl_styles_equal(*a, *b);
    }
    static void debug(std::string& out, const std::optional<DerivedCslStyle>& v) {
        if (!v) {
            out += "Auto";
            return;
        }
        out += "Custom(Derived { source: ";
        FieldOps<Value>::debug(out, into(v));
        out += ", derived: CslStyle })";
    }
};

QUOREL_DEFINE_ELEMENT(CiteElem)
QUOREL_DEFINE_ELEMENT(CiteGroup)
QUOREL_DEFINE_ELEMENT(CslLightElem)
QUOREL_DEFINE_ELEMENT(CslIndentElem)

namespace {
// Kept at namespace scope because CiteElem::capability hands out its address, which must outlive
// the call.
constexpr SynthesizeCapability cite_synthesis{&synthesize_cite};
}  // namespace

const void* CiteElem::capability(CapabilityId id) {
    if (id == capability::synthesize) return &cite_synthesis;
    return locatable_capability(id);
}

namespace {

// The named settings in their order; a style other than auto is derived as
// it is read.
DiagResult<void> read_cite_settings(PassContext& engine, Arguments& args, CiteElem& e,
                                    Styles* styles) {
    // Arguments are read in a fixed order, and the first bad one ends the function, so it alone is
    // reported. An absent argument leaves its field untouched. `styles` is null for the
    // constructor; the set rule passes a list, and only then is each value also recorded as a
    // style property.
    if (auto taken = element_take_named(args, "supplement")) {
        e.supplement.set(
            QTRY(field_from_argument<std::optional<Content>>(taken->value, taken->span)));
        if (styles)
            push_style_property(*styles, CiteElem::record(), cite_field::supplement,
                                e.supplement.get());
    }
    if (auto taken = element_take_named(args, "form")) {
        e.form.set(
            QTRY(field_from_argument<std::optional<CitationForm>>(taken->value, taken->span)));
        if (styles)
            push_style_property(*styles, CiteElem::record(), cite_field::form, e.form.get());
    }
    if (auto taken = element_take_named(args, "style")) {
        // An explicit auto gives an empty source: nothing is derived, but the field is still set
        // and the property still pushed, which differs from leaving the argument out.
        std::optional<CslSource> source =
            QTRY(hinted_result_at_span(cast_smart_csl_source(taken->value), taken->span));
        std::optional<DerivedCslStyle> style;
        if (source) style = QTRY(derive_csl_style(*source, taken->span, engine));
        e.style.set(std::move(style));
        if (styles)
            push_style_property(*styles, CiteElem::record(), cite_field::style, e.style.get());
    }
    return {};
}

}  // namespace

// The key is required and is read before the named settings, so a missing key is reported even if
// a setting is bad too.
DiagResult<Content> CiteElem::construct(PassContext& engine, Arguments& args) {
    auto key = element_take_positional(args);
    if (!key) return std::unexpected(single_diagnostic_list(missing_argument_error(args, "key")));
    CiteElem e;
    e.key = QTRY(field_from_argument<Label>(key->value, key->span));
    QTRY(read_cite_settings(engine, args, e, nullptr));
    return make_content(std::move(e));
}

// The element here is only a scratch holder: each value passes through its field into the style
// list, and the element is then dropped. The key is never read, so it cannot be given by a set
// rule.
DiagResult<Styles> CiteElem::set(PassContext& engine, Arguments& args) {
    CiteElem e;
    Styles styles;
    QTRY(read_cite_settings(engine, args, e, &styles));
    return styles;
}

const void* CiteGroup::capability(CapabilityId id) {
    return locatable_capability(id);
}

// Fails in two ways: the value cannot become content at all, or it is content of another element.
// The first keeps the message of the content cast.
HintedMessageResult<Content> cast_cite_element(const Value& value) {
    auto content = content_from_value(value);
    if (!content) return std::unexpected(hinted_message_from_text(content.error()));
    if (!content_is<CiteElem>(*content))
        return std::unexpected(hinted_message_from_text(SharedString("expected citation")));
    return std::move(*content);
}

// Takes an array only; a lone citation is not wrapped into one. An empty array gives a group
// without children. A bad child is reported at the span of the whole array, as the items carry no
// span here.
DiagResult<Content> CiteGroup::construct(PassContext&, Arguments& args) {
    auto taken = element_take_positional(args);
    if (!taken)
        return std::unexpected(single_diagnostic_list(missing_argument_error(args, "children")));
    const Array* array = taken->value.get_if<Array>();
    if (!array) {
        static constexpr NativeTypeId accepted[] = {NativeTypeId::array};
        return hinted_error_at_span(taken->span, describe_types_cast_error(accepted, taken->value));
    }
    CiteGroup group;
    group.children = SharedVector<Content>::with_capacity(array->items().size());
    for (const Value& item : array->items())
        group.children.push_back(QTRY(hinted_result_at_span(cast_cite_element(item), taken->span)));
    return make_content(std::move(group));
}

// The match is exact and case-sensitive: "prose" gives CitationForm(1), while "Prose" falls
// through to the error listing all accepted inputs.
HintedMessageResult<std::optional<CitationForm>> cast_optional_citation_form(Value value) {
    if (value.is<NoneValue>()) return std::optional<CitationForm>();
    if (const SharedString* text = value.get_if<SharedString>())
        for (std::size_t i = 0; i < form_names.size(); ++i)
            if (text->view() == form_names[i].name)
                return std::optional<CitationForm>(CitationForm(i));
    return std::unexpected(describe_cast_error(optional_form_input(), value));
}

// Writes the language and region of the given style chain into the element in place, overwriting
// what the two fields held, so they can afterwards be read without the chain.
DiagResult<void> synthesize_cite(Content& content, PassContext&, const StyleChain& styles) {
    const Locale locale = styles_lang_region(styles);
    CiteElem& fields = content_fields_mut<CiteElem>(content);
    fields.lang.set(locale.lang);
    fields.region.set(locale.region);
    return {};
}

}  // namespace quorel
