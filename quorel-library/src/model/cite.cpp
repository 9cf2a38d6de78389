// The `cite` element: its record, the form cast and its synthesis.
#include "quorel/model/cite.hpp"

#include <array>
#include <string>
#include <string_view>

#include "quorel/foundations/element_define.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/text/text_field_ops.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/visualize/shape_field_types.hpp"

namespace quorel {

namespace {

struct FormName {
    std::string_view name;
    std::string_view docs;
};
constexpr std::array<FormName, 5> form_names{{
    {"normal", "Display in the standard way for the active style."},
    {"prose", "Produces a citation that is suitable for inclusion in a sentence."},
    {"full", "Mimics a bibliography entry, with full information about the cited work."},
    {"author", "Shows only the cited work's author(s)."},
    {"year", "Shows only the cited work's year."},
}};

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
    static Value into(const std::optional<CitationForm>& v) {
        if (!v) return Value(NoneValue{});
        return Value(SharedString(form_names[uint8_t(*v)].name));
    }
    static HintedMessageResult<std::optional<CitationForm>> cast(const Value& v) {
        return cast_optional_citation_form(v);
    }
    static MessageResult<std::optional<CitationForm>> from(const Value& v) {
        auto result = cast(v);
        if (!result) return std::unexpected(result.error()[0]);
        return *result;
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str, NativeTypeId::none};
        return ids;
    }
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

QUOREL_DEFINE_ELEMENT(CiteElem)

namespace {
constexpr SynthesizeCapability cite_synthesis{&synthesize_cite};
}  // namespace

const void* CiteElem::capability(CapabilityId id) {
    if (id == capability::synthesize) return &cite_synthesis;
    return locatable_capability(id);
}

HintedMessageResult<std::optional<CitationForm>> cast_optional_citation_form(Value value) {
    if (value.is<NoneValue>()) return std::optional<CitationForm>();
    if (const SharedString* text = value.get_if<SharedString>())
        for (std::size_t i = 0; i < form_names.size(); ++i)
            if (text->view() == form_names[i].name)
                return std::optional<CitationForm>(CitationForm(i));
    return std::unexpected(describe_cast_error(optional_form_input(), value));
}

DiagResult<void> synthesize_cite(Content& content, PassContext&, const StyleChain& styles) {
    const Locale locale = styles_lang_region(styles);
    CiteElem& fields = content_fields_mut<CiteElem>(content);
    fields.lang.set(locale.lang);
    fields.region.set(locale.region);
    return {};
}

}  // namespace quorel
