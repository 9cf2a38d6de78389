#pragma once
// The argument readers' content cast for the math entry points that read
// arguments themselves: it takes what an element's content field takes
// (none, strings and symbols too), through `content_from_value`.
#include <utility>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

struct ContentCast {
    using Output = Content;
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<Content> cast_from_value(Value value) {
        auto content = content_from_value(value);
        if (!content) return std::unexpected(hinted_message_from_text(std::move(content).error()));
        return std::move(*content);
    }
};

}  // namespace quorel
