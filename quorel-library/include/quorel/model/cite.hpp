#pragma once
// The `cite` element: a citation of one bibliography entry by its key, with
// an optional supplement and form. References to bibliography keys carry one.
// The citation style and the formatting of citations arrive with the
// bibliography; until then a citation holds what references give it.
#include <optional>
#include <tuple>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/label.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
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
            internal_field<&CiteElem::lang>("lang"), internal_field<&CiteElem::region>("region")};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// Records the text language (default "en") and region of the chain.
DiagResult<void> synthesize_cite(Content& content, PassContext& engine, const StyleChain& styles);

}  // namespace quorel
