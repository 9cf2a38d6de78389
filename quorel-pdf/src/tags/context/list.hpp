#pragma once
// Lists: layout marks only each item's label and body (a bibliography only
// its entries); the list context adds the item, label and body wrappers as
// the parts close.
#include <cstdint>

#include "tags/groups.hpp"

namespace quorel::pdf::tags {

struct ListContext {
    // 1 while the last item has its label and waits for its body.
    uint32_t state = 0;
    GroupId item;  // the last item's LI group
};

void list_add_label(ListContext& context, Groups& groups, GroupId list, GroupId label);
// The body becomes the item's LBody; a nested list that ends it moves out
// to the outer list, after the item.
void list_add_body(ListContext& context, Groups& groups, GroupId list, GroupId body);
void list_add_bib_entry(ListContext& context, Groups& groups, GroupId list, GroupId entry);

}  // namespace quorel::pdf::tags
