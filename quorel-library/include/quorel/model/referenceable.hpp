#pragma once
// What references, the outline and bookmarks ask of the elements they point
// at: numbered kinds answer these through their capability slot. The
// operations read the element alone: realized elements carry every field.
#include <cstdint>
#include <optional>

#include "quorel/foundations/element.hpp"
#include "quorel/foundations/numbering.hpp"
#include "quorel/query/counter.hpp"

namespace quorel {

namespace capability {
inline constexpr CapabilityId referenceable{0x81c4e2f7a903d65b, 0xa};
inline constexpr CapabilityId outline_source{0x2e6b9d14c7f0a358, 0xb};
}  // namespace capability

struct ReferenceableCapability {
    // The word before the number in references.
    Content (*supplement)(const Content& content);
    // The counter that numbers the element.
    Counter (*counter)(const Content& content);
    std::optional<NumberingSpec> (*numbering)(const Content& content);
};

struct OutlineSourceCapability {
    Content (*supplement)(const Content& content);
    Counter (*counter)(const Content& content);
    std::optional<NumberingSpec> (*numbering)(const Content& content);
    bool (*outlined)(const Content& content);
    // At least 1.
    uint64_t (*level)(const Content& content);
    // The entry's prefix made from the displayed numbers.
    Content (*prefix)(const Content& content, const Content& numbers);
    Content (*body)(const Content& content);
};

}  // namespace quorel
