#pragma once
// The markers realization puts around every element it prepares for
// introspection or accessibility: a start marker holding the element before
// its output, an end marker holding its location and key after it. Layout
// carries them into frames as tag items; the index builder and the PDF
// exporter read them back.
#include <cstdint>
#include <string>
#include <variant>

#include "quorel/foundations/element.hpp"
#include "quorel/query/location.hpp"
#include "quorel/utils/hash128.hpp"

namespace quorel {

class Hasher128;

struct TagFlags {
    // The index builder takes the marker (start markers into the element
    // list, end markers into the key groups).
    bool introspectable = false;
    // The PDF exporter hands the marker to accessibility tagging.
    bool tagged = false;

    friend bool operator==(const TagFlags&, const TagFlags&) = default;
};

struct TagStart {
    Content element;
    TagFlags flags;
};
struct TagEnd {
    Location location;
    // The element's hash from before it was located: the key the locator got.
    Hash128 key;
    TagFlags flags;
};

class Tag {
  public:
    // The alternative index is the variant word that hashing feeds.
    using Repr = std::variant<TagStart, TagEnd>;

    static Tag start(Content element, TagFlags flags) {
        return Tag(TagStart{std::move(element), flags});
    }
    static Tag end(Location location, Hash128 key, TagFlags flags) {
        return Tag(TagEnd{location, key, flags});
    }

    bool is_start() const noexcept { return repr_.index() == 0; }
    bool is_end() const noexcept { return repr_.index() == 1; }
    const TagStart* as_start() const noexcept { return std::get_if<TagStart>(&repr_); }
    const TagEnd* as_end() const noexcept { return std::get_if<TagEnd>(&repr_); }
    const Repr& repr() const noexcept { return repr_; }

    TagFlags flags() const noexcept;
    // The held element's location for a start marker (an internal error when
    // it has none; realization never builds such a marker), else the stored one.
    Location location() const;

  private:
    explicit Tag(Repr repr) : repr_(std::move(repr)) {}
    Repr repr_;
};

// The variant word, then the element's content hash or the location's and
// the key's 16 bytes, then the two flag bytes.
void hash(Hasher128& hasher, const Tag& tag);
// "Start(heading, Location(1234))" or "End(Location(1234))".
std::string debug_tag(const Tag& tag);
// "Location(1234)": the low 16 bits of the value.
std::string debug_location(Location location);

// The element that carries a marker through layout. Documents cannot make
// one; its tag stays out of the field table.
struct TagElem {
    static constexpr ElementInfo info{
        "tag", "Tag",
        "Holds a tag for a locatable element that was realized.\n\n"
        "The `TagElem` is handled by all layouters. The held element becomes "
        "available for introspection in the next compiler iteration.",
        "TagElem"};
    static constexpr bool internal = true;
    Tag tag;
    static constexpr auto fields() { return std::tuple{internal_field<&TagElem::tag>("tag")}; }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();

    // A new tag element around `tag`, already marked as prepared.
    static Content packed(Tag tag);
};

// The tag of a tag element; nullptr for any other content.
const Tag* content_tag(const Content& content);

}  // namespace quorel
