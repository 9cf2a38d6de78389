#pragma once
// The formatted works of a document: every citation group and the reference
// list of its one bibliography, formatted together by the citation formatter
// and turned into content; and what the show rules of citations and the
// bibliography take from them.
#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include <csl/output.hpp>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/query/location.hpp"
#include "quorel/utils/rc.hpp"

namespace quorel {

struct ReferenceEntry {
    // The first field the style sets apart (a number or label), linked to
    // the entry's first citation.
    std::optional<Content> prefix;
    Content body;
    // Where citations link to: derived from the bibliography's location.
    Location backlink;
};

struct LocationHasher {
    std::size_t operator()(const Location& l) const noexcept { return std::size_t(l.lo ^ l.hi); }
};

struct FormattedWorks {
    // By the location of each cite-group: its content, or its missing keys.
    std::unordered_map<Location, DiagResult<Content>, LocationHasher> citations;
    // Absent when the style formats no bibliography.
    std::optional<std::vector<ReferenceEntry>> references;
    bool hanging_indent = false;
};

// The document's one bibliography, or "the document does not contain a
// bibliography" / "multiple bibliographies are not yet supported".
MessageResult<Content> find_bibliography(PassContext& engine);
// Memoised over the previous pass's index and the host.
MessageResult<Rc<FormattedWorks>> bibliography_works(PassContext& engine);

// What the renderer needs for one citation group or entry.
struct RenderContext {
    const RoutineTable* routines = nullptr;
    const CompileHost* host = nullptr;
    NodeSpan span = NodeSpan::detached();
    std::function<std::optional<Content>(std::size_t)> supplement;
    std::function<std::optional<Location>(std::size_t)> link;
};
// `prefix`, when given, takes the left-margin material of an entry's body.
// `citation` trims leading white space of the first text.
MessageResult<Content> render_element_children(const RenderContext& context,
                                               const std::vector<csl::Element>& elements,
                                               std::optional<Content>* prefix, bool citation);
MessageResult<Content> render_element_child(const RenderContext& context,
                                            const csl::Element& element,
                                            std::optional<Content>* prefix, bool citation);
Content apply_csl_formatting(Content content, const csl::Formatting& formatting);

// The group's formatted citation, its stored errors, or "cannot format
// citation in isolation" for a group the works do not hold.
DiagResult<Content> realize_cite_group(const Content& group, PassContext& engine);
// The reference list, or the error of a style that formats none.
DiagResult<std::vector<ReferenceEntry>> check_bibliography_style(const FormattedWorks& works,
                                                                 const Content& bibliography,
                                                                 const StyleChain& styles);

}  // namespace quorel
