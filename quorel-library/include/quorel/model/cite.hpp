#pragma once
// The `cite` element: a citation of one bibliography entry by its key, with
// an optional supplement and form. References to bibliography keys carry one.
// The citation style and the formatting of citations arrive with the
// bibliography; until then a citation holds what references give it.
#include <optional>
#include <tuple>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/label_ops.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/model/csl_style.hpp"
#include "quorel/text/lang.hpp"

namespace quorel {

// How a citation is displayed.
enum class CitationForm : uint8_t { normal = 0, prose = 1, full = 2, author = 3, year = 4 };

// none, or one of the five form names (byte for byte); anything else fails
// listing them and none.
HintedMessageResult<std::optional<CitationForm>> cast_optional_citation_form(Value value);

struct CiteElem {
    static constexpr ElementInfo info{"cite", "Cite", "Cite a work from the bibliography.",
                                      "CiteElem"};
    Label key;
    Settable<std::optional<Content>> supplement;
    Settable<std::optional<CitationForm>> form;
    // None stands for auto: the bibliography's style.
    Settable<std::optional<DerivedCslStyle>> style;
    // The text language and region where the citation stands, written by
    // synthesis.
    Settable<Lang> lang;
    Settable<std::optional<Region>> region;
    static constexpr auto fields() {
        return std::tuple{
            field<&CiteElem::key>("key", "The citation key that identifies the entry to cite.",
                                  field_flag::positional | field_flag::required),
            field<&CiteElem::supplement>(
                "supplement", "A supplement for the citation such as page or chapter number.",
                field_flag::settable, [] { return std::optional<Content>(); }),
            field<&CiteElem::form>(
                "form", "The kind of citation to produce.", field_flag::settable,
                [] { return std::optional<CitationForm>(CitationForm::normal); }),
            field<&CiteElem::style>("style", "The citation style.", field_flag::settable,
                                    [] { return std::optional<DerivedCslStyle>(); }),
            internal_field<&CiteElem::lang>("lang"),
            internal_field<&CiteElem::region>("region")};
    }
    // A style is derived (a file read) as the argument is read.
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

namespace cite_field {
inline constexpr FieldId key = 0;
inline constexpr FieldId supplement = 1;
inline constexpr FieldId form = 2;
inline constexpr FieldId style = 3;
}  // namespace cite_field

// Records the text language (default "en") and region of the chain.
DiagResult<void> synthesize_cite(Content& content, PassContext& engine, const StyleChain& styles);

// Adjacent citations, grouped by realization and formatted as one.
struct CiteGroup {
    static constexpr ElementInfo info{"cite-group", "Cite Group", "A group of citations.",
                                      "CiteGroup"};
    SharedVector<Content> children;
    static constexpr auto fields() {
        return std::tuple{field<&CiteGroup::children>(
            "children", "The citations.", field_flag::positional | field_flag::required)};
    }
    // An array of citations; the first item that is no citation fails.
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// Text of a light font weight in formatted citations: the surrounding
// weight made lighter. Bold becomes `strong` instead, which styles and
// exports more portably.
struct CslLightElem {
    static constexpr ElementInfo info{
        "csl-light", "Csl Light",
        "The translation of the font weight light of a citation style. Its bold weight becomes "
        "strong emphasis instead, a semantic element that is easier to style and more portable "
        "across export targets.",
        "CslLightElem"};
    Content body;
    static constexpr auto fields() {
        return std::tuple{
            field<&CslLightElem::body>("body", "", field_flag::positional | field_flag::required)};
    }
    static const ElementRecord& record();
};

// An indented block of formatted citations. A plain block display becomes a
// `block`; the indent is its own element because its amount is the user's
// (the paged rule pads by the `pad` settings in force).
struct CslIndentElem {
    static constexpr ElementInfo info{
        "csl-indent", "Csl Indent",
        "The translation of the display value indent of a citation style. A display value block "
        "becomes a `block` element, while the indent is not translated to `pad`, because its "
        "amount is left to the user and `pad` has no support in the HTML target.",
        "CslIndentElem"};
    Content body;
    static constexpr auto fields() {
        return std::tuple{
            field<&CslIndentElem::body>("body", "", field_flag::positional | field_flag::required)};
    }
    static const ElementRecord& record();
};

// A value as content that must be a `cite`: "expected citation" for other
// content, the content cast error for values that are none.
HintedMessageResult<Content> cast_cite_element(const Value& value);

}  // namespace quorel
