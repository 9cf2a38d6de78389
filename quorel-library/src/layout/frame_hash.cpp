// The structural hashes of frames and their items.
#include <variant>

#include "quorel/layout/frame.hpp"
#include "quorel/text/text_run.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "quorel/visualize/image/decoded.hpp"
#include "quorel/visualize/shape.hpp"

namespace quorel {

namespace {

void hash_point(Hasher128& h, Point p) {
    h.write_f64(p.x.to_raw());
    h.write_f64(p.y.to_raw());
}
void hash_size(Hasher128& h, Dimensions size) {
    h.write_f64(size.width.to_raw());
    h.write_f64(size.height.to_raw());
}

// The nested frame goes first, then the transform, then the optional parts. Each optional part
// writes 1 or 0 ahead of its content, so an absent one still leaves a mark: a group with just a
// label of value 7 ends in 0, 1, 7, 0.
void hash_group(Hasher128& h, const GroupEntry& group) {
    hash_frame(group.frame, h);
    const Transform& t = group.transform;
    h.write_f64(t.sx.get());
    h.write_f64(t.ky.get());
    h.write_f64(t.kx.get());
    h.write_f64(t.sy.get());
    h.write_f64(t.tx.to_raw());
    h.write_f64(t.ty.to_raw());
    h.write_u64(group.clip ? 1 : 0);
    if (group.clip) hash(h, *group.clip);
    h.write_u64(group.label ? 1 : 0);
    if (group.label) h.write_u64(group.label->name.value());
    h.write_u64(group.parent ? 1 : 0);
    if (group.parent) {
        h.write_hash(group.parent->location);
        h.write_u64(group.parent->kind);
    }
}

void hash_link(Hasher128& h, const LinkItem& link) {
    // The variant's index keeps the kinds of destination apart even when their contents would
    // write the same words.
    h.write_u64(link.destination.index());
    if (const auto* url = std::get_if<LinkUrl>(&link.destination)) {
        h.write_str(url->url.view());
    } else if (const auto* position = std::get_if<PagePosition>(&link.destination)) {
        h.write_u64(position->page);
        hash_point(h, position->point);
    } else {
        // This branch relies on Location being the one alternative left, since std::get throws on
        // any other.
        h.write_hash(std::get<Location>(link.destination));
    }
    hash_size(h, link.size);
}

}  // namespace

void hash_frame_item(const FrameEntry& entry, Hasher128& h) {
    // The kind goes first, so items of different kinds do not hash alike merely because their
    // contents do.
    h.write_u64(static_cast<uint64_t>(entry.kind()));
    switch (entry.kind()) {
        case FrameEntry::Kind::group:
            hash_group(h, *entry.group());
            break;
        case FrameEntry::Kind::text:
            // The runs of a page made anew are mostly the runs of earlier
            // pages, kept with their digests.
            h.write_hash(text_run_digest(*entry.text()));
            break;
        case FrameEntry::Kind::shape: {
            const ShapeItem& shape = *entry.shape();
            hash(h, *shape.shape);
            // The source span counts too: two equal shapes from different places in the source
            // feed different words.
            h.write_u64(shape.span.bits);
            break;
        }
        case FrameEntry::Kind::image: {
            const ImageItem& image = *entry.image();
            h.write_hash(image.image->hash());
            hash_size(h, image.size);
            h.write_u64(image.span.bits);
            break;
        }
        case FrameEntry::Kind::link:
            hash_link(h, *entry.link());
            break;
        case FrameEntry::Kind::tag:
            hash(h, *entry.tag());
            break;
    }
}

// Writes no count of its own. A caller that hashes more data after the items must mark where they
// end, as the vector overload below does with its length prefix.
void hash_frame_item_list(std::span<const FrameItem> items, Hasher128& h) {
    for (const auto& [point, entry] : items) {
        hash_point(h, point);
        hash_frame_item(entry, h);
    }
}

void hash(Hasher128& h, const std::vector<FrameItem>& items) {
    h.write_length_prefix(items.size());
    hash_frame_item_list(items, h);
}

Hash128 frame_items_hash(const Frame& frame) {
    // A frame whose list was never created takes the digest of an empty list, so it hashes the
    // same as a frame whose list exists but holds nothing.
    if (const Rc<FrameItemList>& list = frame.item_list()) return list->hash();
    // Computed once: the tag and the count 0.
    static const NoDestructor<FrameItemList> empty(std::vector<FrameItem>{});
    return empty.get().hash();
}

void hash_frame(const Frame& frame, Hasher128& h) {
    hash_size(h, frame.size());
    h.write_u64(frame.baseline() ? 1 : 0);
    if (frame.baseline()) h.write_f64(frame.baseline()->to_raw());
    // The items enter as one finished digest, so the digest a list keeps can serve again when an
    // enclosing frame is hashed.
    h.write_hash(frame_items_hash(frame));
    h.write_u64(static_cast<uint64_t>(frame.kind()));
}

void hash(Hasher128& h, const Frame& frame) {
    hash_frame(frame, h);
}
void hash(Hasher128& h, const FrameEntry& entry) {
    hash_frame_item(entry, h);
}

}  // namespace quorel
