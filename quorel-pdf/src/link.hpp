#pragma once
// Link items of frames as clickable areas of the page: where they lead among
// the exported pages and named destinations, their rectangle on the page and
// their place in the structure of a tagged export.
#include <cstddef>
#include <optional>
#include <unordered_map>

#include "pdfw/document.hpp"
#include "quorel/diag/diagnostic.hpp"
#include "quorel/layout/dimensions.hpp"
#include "quorel/model/link_target.hpp"
#include "quorel/pdf/export_context.hpp"
#include "quorel/pdf/tagging.hpp"
#include "quorel/query/position.hpp"

namespace quorel::pdf {

// A place of the document on its output page, 10 pt above the point (never
// above the page's top edge); none when the page is not exported.
std::optional<pdfw::XyzDestination> position_destination(
    const std::unordered_map<std::size_t, std::size_t>& page_index_map,
    const PagePosition& position);

// Records the link of the given size at the top drawing state in the page's
// annotation map, or drops it when it leads to a page that is not exported.
DiagResult<void> handle_link(PageContext& page, ExportContext& context,
                             const LinkTarget& destination, Dimensions size);
// The same with the tagging state given; none handles the link as untagged.
DiagResult<void> handle_link(PageContext& page, ExportContext& context, LinkTagging* tagging,
                             const LinkTarget& destination, Dimensions size);
// Where a link leads in the file; none for a page that is not exported.
std::optional<pdfw::LinkTarget> link_target(const ExportContext& context,
                                            const LinkTarget& destination);
// The same with the link's target found already (as a recorded page's is).
DiagResult<void> handle_link_to(PageContext& page, ExportContext& context, LinkTagging* tagging,
                                std::optional<pdfw::LinkTarget> target, Dimensions size);

}  // namespace quorel::pdf
