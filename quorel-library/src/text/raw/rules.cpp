// The paged show rules of `raw` (its lines with a line break between each
// two, in an aligned block for a raw block) and of `raw.line` (its body).
#include <vector>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/layout/align_element.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/text/raw/raw.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel {

DiagResult<Content> raw_show_rule(const Content& content, PassContext&, const StyleChain& styles) {
    const RawElem* raw = content_as<RawElem>(content);
    if (!raw) throw_internal_error("raw_show_rule: not a raw element");
    std::vector<Content> items;
    // When the lines were never set, items stays empty and the result is an empty sequence rather
    // than an error.
    if (const SharedVector<Content>* lines = raw->lines.get_if()) {
        // The empty case is split off because 2 * 0 - 1 would wrap to a huge unsigned count. Three
        // lines need 5 slots: the lines and the two breaks between them.
        items.reserve(lines->empty() ? 0 : 2 * lines->size() - 1);
        for (std::size_t i = 0; i < lines->size(); ++i) {
            if (i) items.push_back(linebreak_shared());
            items.push_back((*lines)[i]);
        }
    }
    Content joined = sequence_from_items(std::move(items));
    // Inline raw text ends here as the bare sequence, so the align field has no effect on it.
    if (!resolved_field<RawElem, element_field_id<RawElem>("block")>(*raw, styles)) return joined;
    HAlignment align = resolved_field<RawElem, element_field_id<RawElem>("align")>(*raw, styles);
    Styles aligned;
    push_style<AlignElem, element_field_id<AlignElem>("alignment")>(aligned, Alignment::h(align));
    BlockElem block;
    // The alignment goes in as a style on the block's body, so it reaches the lines inside and
    // does not position the block itself.
    block.body.set(BlockBody{content_with_styles(std::move(joined), std::move(aligned))});
    return make_content(std::move(block)).spanned(content.span());
}

DiagResult<Content> raw_line_show_rule(const Content& content, PassContext&, const StyleChain&) {
    const RawLineElem* line = content_as<RawLineElem>(content);
    if (!line) throw_internal_error("raw_line_show_rule: not a raw.line element");
    return line->body;
}

}  // namespace quorel
