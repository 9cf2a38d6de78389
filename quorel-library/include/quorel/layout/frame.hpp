#pragma once
// Frames: what layout produces. A frame is a finite box with an optional
// baseline, a soft or hard kind and a shared, copy-on-write list of
// positioned items in drawing order (each item lies above the ones before
// it). Pages are frames; the exporters and the introspector walk them.
//
// Text runs, shapes and images are held by shared handles and their types
// are only declared here: the entry's copy and release live with the frame
// code, so a user of frames needs their headers only to look inside.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "quorel/foundations/label.hpp"
#include "quorel/layout/abs.hpp"
#include "quorel/layout/align.hpp"
#include "quorel/layout/dimensions.hpp"
#include "quorel/layout/point.hpp"
#include "quorel/layout/transform.hpp"
#include "quorel/model/link_target.hpp"
#include "quorel/query/location.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/syntax/span.hpp"
#include "quorel/utils/cached_hash.hpp"
#include "quorel/utils/rc.hpp"
#include "quorel/visualize/curve.hpp"

namespace quorel {

struct TextRun;
struct Shape;
struct DecodedImage;
struct GroupEntry;

// A soft frame may be dissolved into its parent when placed; a hard one
// always stays a unit.
enum class FrameMode : uint8_t { soft = 0, hard = 1 };

struct ShapeItem {
    Rc<Shape> shape;
    NodeSpan span;
};
struct ImageItem {
    Rc<DecodedImage> image;
    Dimensions size;
    NodeSpan span;
};
// A link covering the area from the item's position to position + size.
struct LinkItem {
    LinkTarget destination;
    Dimensions size;
};

class FrameEntry {
  public:
    // In this order: Group, Text, Shape, Image, Link, Tag.
    using Repr = std::variant<Rc<GroupEntry>, Rc<TextRun>, ShapeItem, ImageItem, LinkItem, Tag>;
    enum class Kind : uint8_t { group, text, shape, image, link, tag };

    FrameEntry(GroupEntry group);  // NOLINT: an entry of each payload
    FrameEntry(Rc<TextRun> text);  // NOLINT
    FrameEntry(ShapeItem shape);   // NOLINT
    FrameEntry(ImageItem image);   // NOLINT
    FrameEntry(LinkItem link);     // NOLINT
    FrameEntry(Tag tag);           // NOLINT
    FrameEntry(const FrameEntry& other);
    FrameEntry(FrameEntry&& other) noexcept;
    FrameEntry& operator=(const FrameEntry& other);
    FrameEntry& operator=(FrameEntry&& other) noexcept;
    ~FrameEntry();

    Kind kind() const noexcept { return static_cast<Kind>(repr_.index()); }
    const Repr& repr() const noexcept { return repr_; }
    const GroupEntry* group() const noexcept;
    const TextRun* text() const noexcept;
    const ShapeItem* shape() const noexcept { return std::get_if<ShapeItem>(&repr_); }
    const ImageItem* image() const noexcept { return std::get_if<ImageItem>(&repr_); }
    const LinkItem* link() const noexcept { return std::get_if<LinkItem>(&repr_); }
    const Tag* tag() const noexcept { return std::get_if<Tag>(&repr_); }

  private:
    Repr repr_;
};

using FrameItem = std::pair<Point, FrameEntry>;
template <>
inline constexpr uint64_t cached_hash_tag<std::vector<FrameItem>> = 0x71726c2d6974656d;

// The items with their structural hash (0 while not computed) and a summary
// of the tags they hold through their groups (see frame_tag_kinds), kept
// beside the hash and forgotten with it on a write. A cached layout's lists
// come back shared, so walks looking for some tags skip them at one read
// instead of visiting every item again.
class FrameItemList : public CachedHash<std::vector<FrameItem>> {
  public:
    using CachedHash::CachedHash;
    FrameItemList(const FrameItemList& other)
        : CachedHash(other), tag_kinds_(other.tag_kinds_.load(std::memory_order_relaxed)) {}
    FrameItemList(FrameItemList&& other) noexcept
        : CachedHash(std::move(other)),
          tag_kinds_(other.tag_kinds_.load(std::memory_order_relaxed)) {}
    FrameItemList& operator=(const FrameItemList&) = delete;
    FrameItemList& operator=(FrameItemList&&) = delete;

    // Mutable access for the only owner: forgets the hash and the summary.
    std::vector<FrameItem>& get_mut() noexcept {
        reset();
        return const_cast<std::vector<FrameItem>&>(get());
    }
    void reset() noexcept {
        CachedHash::reset();
        tag_kinds_.store(0, std::memory_order_relaxed);
    }
    // Whether a write must forget anything.
    bool holds_cached() const noexcept {
        return !cached().is_zero() || tag_kinds_.load(std::memory_order_relaxed) != 0;
    }

    // The summary, computed on first use; racing threads store the same word.
    uint64_t tag_kinds() const;

  private:
    mutable std::atomic<uint64_t> tag_kinds_{0};  // 0: not computed
};

class Frame {
  public:
    // "assertion failed: size.is_finite()" for an unbounded size.
    static Frame soft(Dimensions size);
    static Frame hard(Dimensions size);

    Dimensions size() const noexcept { return size_; }
    AbsoluteLength width() const noexcept { return size_.width; }
    AbsoluteLength height() const noexcept { return size_.height; }
    // The same assertion as creation.
    void set_size(Dimensions size);
    std::optional<AbsoluteLength> baseline() const noexcept { return baseline_; }
    void set_baseline(std::optional<AbsoluteLength> baseline) noexcept { baseline_ = baseline; }
    FrameMode kind() const noexcept { return kind_; }
    void set_kind(FrameMode kind) noexcept { kind_ = kind; }

    bool has_items() const noexcept { return items_ && !items_->get().empty(); }
    std::size_t item_count() const noexcept { return items_ ? items_->get().size() : 0; }
    std::span<const FrameItem> items() const noexcept {
        if (!items_) return {};
        return items_->get();
    }
    // The shared list itself (empty for a frame that never had items).
    const Rc<FrameItemList>& item_list() const noexcept { return items_; }

    // Write access: copies a shared list first and forgets the cached hash.
    std::vector<FrameItem>& items_mut();
    // Room for `n` more items (line building knows its item count).
    void reserve_items(std::size_t n) {
        std::vector<FrameItem>& items = items_mut();
        items.reserve(items.size() + n);
    }
    // Takes over another list, sharing it.
    void share_items(const Rc<FrameItemList>& items) { items_ = items; }

  private:
    Frame(Dimensions size, FrameMode kind);

    Dimensions size_;
    std::optional<AbsoluteLength> baseline_;
    FrameMode kind_ = FrameMode::soft;
    Rc<FrameItemList> items_;
};

// The logical parent of a group's content: kind 0 for floating content and
// grid cells placed by the flow, 1 for what the flow composes for a located
// element.
struct FrameParent {
    Location location;
    uint8_t kind = 0;
    friend bool operator==(const FrameParent&, const FrameParent&) = default;
};

// A nested frame (keeping its own kind) with its attributes.
struct GroupEntry {
    Frame frame;
    // Applied to the content about the group's position.
    Transform transform = Transform::identity();
    // In the nested frame's coordinates.
    std::optional<Curve> clip = std::nullopt;
    // Of the box or block whose layout made the group.
    std::optional<Label> label = std::nullopt;
    std::optional<FrameParent> parent = std::nullopt;
};

Frame frame_new_soft(Dimensions size);
Frame frame_new_hard(Dimensions size);
void frame_push_item(Frame& frame, Point position, FrameEntry entry);
// A soft child with at most 5 items, or any soft child into a frame without
// items, is inlined (its size and baseline dropped); anything else goes in
// as one group.
void frame_push_frame(Frame& frame, Point position, Frame child);
// Moves the baseline and every item; a zero offset changes nothing.
void frame_translate(Frame& frame, Point offset);
// Sets the size and moves the content by the extra space placed per axis;
// returns that shift.
Point frame_resize(Frame& frame, Dimensions target, FixedAlignment x, FixedAlignment y);
// These wrap all items into one group with the attribute, inside a soft
// frame of the same size and baseline; a frame without items stays as it is.
void frame_transform(Frame& frame, const Transform& transform);
void frame_clip(Frame& frame, Curve clip);
void frame_label(Frame& frame, Label label);
void frame_set_parent(Frame& frame, Location location, uint8_t kind);

// The tags a frame holds, through its groups, as a word: kTagsAny when it
// holds any tag at all, and for each start tag a bit picked by the element's
// kind (frame_tag_kind_bit), so that a clear bit rules that kind out (the
// kinds' bits lie above three flags: see frame_tags_or_parents.hpp for the
// third).
inline constexpr uint64_t kTagsKnown = uint64_t{1} << 0;
inline constexpr uint64_t kTagsAny = uint64_t{1} << 1;
uint64_t frame_tag_kind_bit(const ElementRecord* kind) noexcept;
uint64_t frame_tag_kinds(const Frame& frame);
// Whether the frame may hold a start tag of an element of `kind`: false rules
// it out, true asks for a walk.
inline bool frame_may_hold_start(const Frame& frame, const ElementRecord* kind) {
    return (frame_tag_kinds(frame) & frame_tag_kind_bit(kind)) != 0;
}
inline bool frame_holds_tags(const Frame& frame) {
    return (frame_tag_kinds(frame) & kTagsAny) != 0;
}

// Structural hashes. A frame feeds its width and height, the optional
// baseline, its item list's cached hash and its mode; the list's hash covers
// the items only (count, then each point and entry), so equal items over
// different blocks hash alike. Fed elsewhere every time: the frame itself,
// the entries and what they hold.
void hash_frame(const Frame& frame, Hasher128& hasher);
// The kind word (0 group, 1 text, 2 shape, 3 image, 4 link, 5 tag), then the
// kind's fields (a text run's digest, text_run_digest).
void hash_frame_item(const FrameEntry& entry, Hasher128& hasher);
// Per item its point (x, y bits) and entry; the caller feeds the count.
void hash_frame_item_list(std::span<const FrameItem> items, Hasher128& hasher);
// The list's cached hash (an empty one for a frame without a list).
Hash128 frame_items_hash(const Frame& frame);

void hash(Hasher128& hasher, const Frame& frame);
void hash(Hasher128& hasher, const FrameEntry& entry);
// The step inside the list's cache: the count, then the items.
void hash(Hasher128& hasher, const std::vector<FrameItem>& items);

}  // namespace quorel
