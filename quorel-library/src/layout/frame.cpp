#include "quorel/layout/frame.hpp"
#include "quorel/layout/frame_room.hpp"
#include "quorel/layout/frame_tags_or_parents.hpp"

#include <array>
#include <atomic>
#include <string_view>

#include "quorel/foundations/element.hpp"
#include "quorel/text/text_run.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/visualize/image/decoded.hpp"
#include "quorel/visualize/shape.hpp"

namespace quorel {

// Soft children up to this many items are inlined into a parent with items.
static constexpr std::size_t kInlineItems = 5;

FrameEntry::FrameEntry(GroupEntry group) : repr_(make_rc<GroupEntry>(std::move(group))) {}
FrameEntry::FrameEntry(Rc<TextRun> text) : repr_(std::move(text)) {}
FrameEntry::FrameEntry(ShapeItem shape) : repr_(std::move(shape)) {}
FrameEntry::FrameEntry(ImageItem image) : repr_(std::move(image)) {}
FrameEntry::FrameEntry(LinkItem link) : repr_(std::move(link)) {}
FrameEntry::FrameEntry(Tag tag) : repr_(std::move(tag)) {}
FrameEntry::FrameEntry(const FrameEntry& other) = default;
FrameEntry::FrameEntry(FrameEntry&& other) noexcept = default;
FrameEntry& FrameEntry::operator=(const FrameEntry& other) = default;
FrameEntry& FrameEntry::operator=(FrameEntry&& other) noexcept = default;
FrameEntry::~FrameEntry() = default;

const GroupEntry* FrameEntry::group() const noexcept {
    const auto* group = std::get_if<Rc<GroupEntry>>(&repr_);
    return group ? group->get() : nullptr;
}

const TextRun* FrameEntry::text() const noexcept {
    const auto* text = std::get_if<Rc<TextRun>>(&repr_);
    return text ? text->get() : nullptr;
}

namespace {

void check_finite(Dimensions size) {
    if (!size.is_finite()) throw_internal_error("assertion failed: size.is_finite()");
}

// Scalar addition already turns NaN into 0.
void shift_items(std::vector<FrameItem>& items, Point offset) {
    for (FrameItem& item : items) item.first = item.first + offset;
}

template <class F>
void wrap_in_group(Frame& frame, F&& set_attribute) {
    if (!frame.has_items()) return;
    check_finite(frame.size());
    Frame outer = Frame::soft(frame.size());
    outer.set_baseline(frame.baseline());
    GroupEntry group{std::move(frame)};
    set_attribute(group);
    frame_push_item(outer, Point::zero(), FrameEntry(std::move(group)));
    frame = std::move(outer);
}

}  // namespace

Frame::Frame(Dimensions size, FrameMode kind) : size_(size), kind_(kind) {
    check_finite(size);
}

Frame Frame::soft(Dimensions size) {
    return Frame(size, FrameMode::soft);
}
Frame Frame::hard(Dimensions size) {
    return Frame(size, FrameMode::hard);
}

void Frame::set_size(Dimensions size) {
    check_finite(size);
    size_ = size;
}

std::vector<FrameItem>& Frame::items_mut() {
    if (!items_) {
        items_ = make_rc<FrameItemList>(std::vector<FrameItem>{});
        return items_.make_mut().get_mut();
    }
    FrameItemList& list = items_.make_mut();
    // A list whose hash or summary was never asked for needs no store.
    if (list.holds_cached()) list.reset();
    return const_cast<std::vector<FrameItem>&>(list.get());
}

namespace {
// A third flag beside the header's two: a group of the list, at any depth,
// has a logical parent.
constexpr uint64_t kParentGroups = uint64_t{1} << 2;
}  // namespace

namespace {

// The place of a kind's bit, by the kind's name, among the 61 bits above
// the three flags. By its name and not its record's address: two kinds that
// share a bit make frames of the one walked where the other is looked for,
// and by address which kinds do so changed from one run to the next.
uint64_t kind_bit_place(const ElementRecord& kind) noexcept {
    // The name in the code (two kinds may share the one in the language).
    const std::string_view name = kind.debug_name.empty() ? kind.name : kind.debug_name;
    // The hash's usual start, salted: with this salt the kinds layout rules
    // frames out by have bits of their own among the kinds most documents
    // tag (the Frame tests hold it to that).
    constexpr uint64_t kSalt = 6;
    uint64_t x = 0xcbf29ce484222325 ^ kSalt;
    for (const char c : name) x = (x ^ uint8_t(c)) * 0x100000001b3;
    x ^= x >> 29;
    x *= 0xbf58476d1ce4e5b9;
    x ^= x >> 32;
    return 3 + x % 61;
}

// The places found, by record: a word each, the record's address above the
// place, so that a word read is always one record's.
constexpr std::size_t kKnownKinds = 64;
std::array<std::atomic<uint64_t>, kKnownKinds> known_kind_places{};

}  // namespace

uint64_t frame_tag_kind_bit(const ElementRecord* kind) noexcept {
    const auto address = reinterpret_cast<uintptr_t>(kind);
    const bool keepable = address >> 55 == 0;
    std::atomic<uint64_t>& slot = known_kind_places[(address >> 4) % kKnownKinds];
    if (keepable) {
        const uint64_t known = slot.load(std::memory_order_relaxed);
        if (known >> 8 == address) return uint64_t{1} << (known & 0xff);
    }
    const uint64_t place = kind_bit_place(*kind);
    if (keepable) slot.store(uint64_t(address) << 8 | place, std::memory_order_relaxed);
    return uint64_t{1} << place;
}

// Groups nest as deeply as layout does, which its own nesting limit bounds.
uint64_t FrameItemList::tag_kinds() const {
    uint64_t known = tag_kinds_.load(std::memory_order_relaxed);
    if (known != 0) return known;
    uint64_t kinds = kTagsKnown;
    for (const FrameItem& item : get()) {
        if (const Tag* tag = item.second.tag()) {
            kinds |= kTagsAny;
            if (const TagStart* start = tag->as_start())
                kinds |= frame_tag_kind_bit(start->element.record());
        } else if (const GroupEntry* group = item.second.group()) {
            kinds |= frame_tag_kinds(group->frame);
            if (group->parent) kinds |= kParentGroups;
        }
    }
    tag_kinds_.store(kinds, std::memory_order_relaxed);
    return kinds;
}

uint64_t frame_tag_kinds(const Frame& frame) {
    const Rc<FrameItemList>& list = frame.item_list();
    return list ? list->tag_kinds() : kTagsKnown;
}

bool frame_holds_tags_or_parents(const Frame& frame) {
    return (frame_tag_kinds(frame) & (kTagsAny | kParentGroups)) != 0;
}

Frame frame_new_soft(Dimensions size) {
    return Frame::soft(size);
}
Frame frame_new_hard(Dimensions size) {
    return Frame::hard(size);
}

void frame_push_item(Frame& frame, Point position, FrameEntry entry) {
    frame.items_mut().emplace_back(position, std::move(entry));
}

void frame_push_frame(Frame& frame, Point position, Frame child) {
    bool inline_child = child.kind() == FrameMode::soft &&
                        (!frame.has_items() || child.item_count() <= kInlineItems);
    if (!inline_child) {
        frame_push_item(frame, position, FrameEntry(GroupEntry{std::move(child)}));
        return;
    }
    if (!child.has_items()) return;
    bool at_origin = position == Point::zero();
    if (at_origin && !frame.has_items()) {
        frame.share_items(child.item_list());
        return;
    }
    std::vector<FrameItem>& items = frame.items_mut();
    std::size_t first = items.size();
    // Only after the parent's list is its own, so that a list the two
    // shared counts as the child's alone.
    Rc<FrameItemList> list = child.item_list();
    child = Frame::soft(Dimensions::zero());
    if (FrameItemList* owned = list.get_mut_if_unique()) {
        std::vector<FrameItem>& moved = owned->get_mut();
        items.insert(items.end(), std::make_move_iterator(moved.begin()),
                     std::make_move_iterator(moved.end()));
    } else {
        const std::vector<FrameItem>& shared = list->get();
        items.insert(items.end(), shared.begin(), shared.end());
    }
    if (!at_origin) {
        for (std::size_t i = first; i < items.size(); ++i)
            items[i].first = items[i].first + position;
    }
}

void frame_trim_room(Frame& frame) {
    const Rc<FrameItemList>& list = frame.item_list();
    if (!list.is_unique()) return;
    // Capacity is neither hashed nor summarised: the list's cache holds.
    auto& items = const_cast<std::vector<FrameItem>&>(list->get());
    if (items.capacity() - items.size() > items.capacity() / 4) items.shrink_to_fit();
}

void frame_translate(Frame& frame, Point offset) {
    if (offset.x == AbsoluteLength::zero() && offset.y == AbsoluteLength::zero()) return;
    if (auto baseline = frame.baseline()) frame.set_baseline(*baseline + offset.y);
    if (!frame.item_list()) return;
    shift_items(frame.items_mut(), offset);
}

Point frame_resize(Frame& frame, Dimensions target, FixedAlignment x, FixedAlignment y) {
    if (target == frame.size()) return Point::zero();
    Dimensions extra = target - frame.size();
    Point shift{fixed_alignment_position(x, extra.width),
                fixed_alignment_position(y, extra.height)};
    frame.set_size(target);
    if (shift != Point::zero()) {
        if (auto baseline = frame.baseline()) frame.set_baseline(*baseline + shift.y);
        if (frame.item_list()) shift_items(frame.items_mut(), shift);
    }
    return shift;
}

void frame_transform(Frame& frame, const Transform& transform) {
    wrap_in_group(frame, [&](GroupEntry& group) { group.transform = transform; });
}

void frame_clip(Frame& frame, Curve clip) {
    wrap_in_group(frame, [&](GroupEntry& group) { group.clip = std::move(clip); });
}

void frame_label(Frame& frame, Label label) {
    wrap_in_group(frame, [&](GroupEntry& group) { group.label = label; });
}

void frame_set_parent(Frame& frame, Location location, uint8_t kind) {
    wrap_in_group(frame, [&](GroupEntry& group) { group.parent = FrameParent{location, kind}; });
}

}  // namespace quorel
