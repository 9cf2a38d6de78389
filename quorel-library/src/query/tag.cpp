/*
 * Gives a tag its flags, location, hash and debug text, and wraps it as content. A tag is either a
 * start, which holds the element itself, or an end, which holds a location and a key, so the
 * functions here try one side and fall back to the other when it is null.
 */
#include "quorel/query/tag.hpp"

#include <fmt/format.h>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel {

TagFlags Tag::flags() const noexcept {
    if (const TagStart* start = as_start()) return start->flags;
    return as_end()->flags;
}

Location Tag::location() const {
    if (const TagEnd* end = as_end()) return end->location;
    // A start has its location only through its element, so the element must have one before this
    // is asked.
    std::optional<Location> location = content_location(as_start()->element);
    if (!location) throw_internal_error("start tag of an element without a location");
    return *location;
}

void hash(Hasher128& hasher, const Tag& tag) {
    // The index of the alternative goes in first, so that a start and an end begin with different
    // input.
    hasher.write_u64(tag.repr().index());
    if (const TagStart* start = tag.as_start()) {
        hash_content(hasher, start->element);
    } else {
        const TagEnd& end = *tag.as_end();
        hasher.write_hash(end.location);
        hasher.write_hash(end.key);
    }
    TagFlags flags = tag.flags();
    hasher.write_bool(flags.introspectable);
    hasher.write_bool(flags.tagged);
}

std::string debug_location(Location location) {
    // Keeps the low 16 bits for short output: a `lo` of 0x12345 shows as 9029, so different
    // locations can print alike.
    return fmt::format("Location({})", location.lo & 0xFFFF);
}

std::string debug_tag(const Tag& tag) {
    if (const TagStart* start = tag.as_start()) {
        std::optional<Location> location = content_location(start->element);
        return fmt::format("Start({}, {})", start->element.element().name,
                           location ? debug_location(*location) : std::string("None"));
    }
    return fmt::format("End({})", debug_location(tag.as_end()->location));
}

// The element hashes, copies and shows its tag and nothing else.
template <>
struct FieldOps<Tag> {
    static void hash(Hasher128& h, const Tag& v) { quorel::hash(h, v); }
    static void debug(std::string& out, const Tag& v) { out += debug_tag(v); }
};

QUOREL_DEFINE_ELEMENT(TagElem)

const void* TagElem::capability(CapabilityId id) {
    // A label in markup passes over the marker to the element before it.
    return id == capability::unlabellable ? &marker_capability : nullptr;
}

Content TagElem::packed(Tag tag) {
    Content content = make_content(TagElem{std::move(tag)});
    content_mark_prepared(content);
    return content;
}

// The pointer reaches into the element and owns nothing; null for content that is no tag.
const Tag* content_tag(const Content& content) {
    const TagElem* elem = content_as<TagElem>(content);
    return elem ? &elem->tag : nullptr;
}

}  // namespace quorel
