#pragma once
// The `ref` element: a reference to a labelled element (its supplement and
// number, or its page, linked to it), to a footnote (the footnote's number
// again) or to a bibliography entry (a citation).
#include <optional>
#include <tuple>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/label_ops.hpp"
#include "quorel/foundations/numbering.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/model/supplement.hpp"
#include "quorel/query/counter.hpp"

namespace quorel {

// A textual reference (supplement and number) or a page reference.
enum class ReferenceForm : uint8_t { normal = 0, page = 1 };

// "normal" or "page"; anything else fails listing the two.
HintedMessageResult<ReferenceForm> cast_reference_form(Value value);

struct RefElem {
    static constexpr ElementInfo info{"ref", "Reference", "A reference to a label or bibliography.",
                                      "RefElem"};
    Label target;
    Settable<SupplementValue> supplement;
    Settable<ReferenceForm> form;
    Settable<std::optional<Content>> citation;
    Settable<std::optional<Content>> element;
    static constexpr auto fields();
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// A `cite` of the target whose supplement is the reference's when that is
// fixed content, synthesized with the chain.
DiagResult<Content> reference_to_citation(const Content& reference, PassContext& engine,
                                          const StyleChain& styles);
// Stores the citation and, unless the target is a bibliography key, the one
// element of the previous pass that carries the label (else none).
DiagResult<void> synthesize_reference(Content& content, PassContext& engine,
                                      const StyleChain& styles);
// The supplement (the reference's own, else the given one), a no-break space
// and the counter's trimmed display at the element, linked to it.
DiagResult<Content> reference_number_text(const Content& reference, PassContext& engine,
                                          const StyleChain& styles, const Counter& counter,
                                          const NumberingSpec& numbering, Content supplement,
                                          const Content& element);
// What a reference shows.
DiagResult<Content> show_reference(const Content& reference, PassContext& engine,
                                   const StyleChain& styles);

constexpr auto RefElem::fields() {
    return std::tuple{
        field<&RefElem::target>("target", "The target label that should be referenced.",
                                field_flag::positional | field_flag::required),
        field<&RefElem::supplement>("supplement", "A supplement for the reference.",
                                    field_flag::settable,
                                    [] { return SupplementValue::automatic(); }),
        field<&RefElem::form>("form", "The kind of reference to produce.", field_flag::settable,
                              [] { return ReferenceForm::normal; }),
        field<&RefElem::citation>("citation", "A synthesized citation.", field_flag::synthesized),
        field<&RefElem::element>("element", "The referenced element.", field_flag::synthesized)};
}

}  // namespace quorel
