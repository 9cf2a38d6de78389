#pragma once
// What the bullet, numbered and term lists share: the reading of an item's
// body, the lists' constructor and the scope that holds their item.
#include <utility>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/scope_define.hpp"

#include "../layout/grid/named_args.hpp"

namespace quorel::list_args {

inline bool is_content_like(const Value& v) {
    return v.is<NoneValue>() || v.is<Symbol>() || v.is<SharedString>() || v.is<Content>();
}

inline HintedMessageResult<Content> as_content(const Value& v) {
    auto content = content_from_value(v);
    if (!content) return std::unexpected(hinted_message_from_text(content.error()));
    return std::move(*content);
}

template <class E>
DiagResult<Content> construct_list(Arguments& args, HintedMessageResult<Content> (*cast)(Value)) {
    E e;
    QTRY(grid_args::construct_named_fields<E>(args, e));
    e.children = QTRY(grid_args::cast_children<Content>(args, cast));
    return make_content(std::move(e));
}

template <class Item>
Scope item_scope() {
    Scope scope;
    scope_define_value(scope, "item",
                       Value(Function{FunctionRepr(&Item::record()), NodeSpan::detached()}));
    return scope;
}

}  // namespace quorel::list_args
