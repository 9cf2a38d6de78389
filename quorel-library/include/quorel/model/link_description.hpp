#pragma once
// The alternative texts of links: what a reader hears instead of the linked
// word or number. Built from localized terms of the chain's language.
#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/model/link_target.hpp"
#include "quorel/query/location.hpp"
#include "quorel/utils/shared_string.hpp"

namespace quorel {

// The word for a page, a space and the page counter at the location as its
// page numbers it ("1" for a page without numbering).
DiagResult<SharedString> page_alt_text(Location location, const StyleChain& styles,
                                       PassContext& engine);

// Where a link leads: "Email …" and "Telephone …" for those schemes (matched
// byte for byte), any other URL as it is; a page by its number; a located
// element by its supplement and trimmed number, or for an unnumbered one its
// supplement, ", " and the page; anything else by its page.
DiagResult<SharedString> link_destination_description(const LinkTarget& target, PassContext& engine,
                                                      const StyleChain& styles);

}  // namespace quorel
