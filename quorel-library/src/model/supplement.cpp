#include "quorel/model/supplement.hpp"

#include "quorel/foundations/content_ops.hpp"

namespace quorel {

HintedMessageResult<SupplementValue> cast_supplement(Value value) {
    return cast_auto_or_supplement(std::move(value));
}

Content supplement_content(const SupplementValue& supplement) {
    if (!supplement.is_auto() && *supplement.custom)
        if (const Content* content = std::get_if<Content>(&**supplement.custom)) return *content;
    return empty_content();
}

}  // namespace quorel
