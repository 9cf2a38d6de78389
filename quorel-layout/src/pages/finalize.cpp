#include "quorel/layout/pages/finalize.hpp"

#include <array>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "quorel/layout/frame_room.hpp"
#include "quorel/layout/laid_out_document.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "tag_summary.hpp"

namespace quorel::layout {

namespace {

// The frame a page is composed into, kept from one compilation to the next.
// A page of a run taken from the memo caches holds the very frames it held
// when it was laid out, so the frame composed of them then is taken again
// instead of copying their items anew, and the page of the document before
// and this one share it. The key is the identity of the page's item lists
// with all else the composition reads; the lists are held while kept, so
// they cannot change and no address is reused.
class ComposedPages final : public memo_detail::CacheBase {
  public:
    using Lists = std::array<Rc<FrameItemList>, 5>;

    ComposedPages() { register_cache(); }
    ~ComposedPages() override { unregister(); }

    std::optional<Frame> find(const Hash128& key) {
        Shard& shard = shard_of(key);
        std::lock_guard guard(shard.lock);
        auto it = shard.entries.find(key);
        if (it == shard.entries.end()) return std::nullopt;
        it->second.last_used = memo_detail::current_generation();
        return it->second.composed;
    }
    void keep(const Hash128& key, Lists lists, Frame composed,
              const std::optional<Hash128>& place) {
        const uint64_t now = memo_detail::current_generation();
        {
            Shard& shard = shard_of(key);
            std::lock_guard guard(shard.lock);
            shard.entries.insert_or_assign(key, Entry{std::move(lists), std::move(composed), now});
        }
        if (place && memo_single_compilation()) supersede(*place, key, now);
    }
    // Alike the memo caches: what no compilation of the last `max_age` used goes.
    void evict(uint64_t generation, uint64_t max_age) override {
        if (generation < max_age) return;
        const uint64_t oldest_kept = generation - max_age;
        for (Shard& shard : shards_) {
            std::lock_guard guard(shard.lock);
            std::erase_if(shard.entries,
                          [&](const auto& entry) { return entry.second.last_used < oldest_kept; });
        }
    }

  private:
    struct Entry {
        Lists lists;
        Frame composed;
        uint64_t last_used;
    };

    // A later pass laid the page at `place` out anew: what an earlier one
    // composed there holds that pass's frames, and no page will present
    // them again unless this pass already did.
    void supersede(const Hash128& place, const Hash128& key, uint64_t now) {
        std::optional<Entry> dropped;  // released after the locks
        std::lock_guard places_guard(places_lock_);
        Hash128& kept = places_[place];
        if (kept == key) return;
        const Hash128 before = std::exchange(kept, key);
        Shard& shard = shard_of(before);
        std::lock_guard guard(shard.lock);
        auto it = shard.entries.find(before);
        if (it == shard.entries.end() || it->second.last_used >= now) return;
        dropped.emplace(std::move(it->second));
        shard.entries.erase(it);
    }

    // Pages are composed on every pool thread at once: the keys are spread
    // over shards, each with its own lock.
    struct alignas(64) Shard {
        std::mutex lock;
        std::unordered_map<Hash128, Entry> entries;
    };
    Shard& shard_of(const Hash128& key) { return shards_[key.hi >> 60]; }
    std::array<Shard, 16> shards_;
    // One-shot processes: the key last composed at each place.
    std::mutex places_lock_;
    std::unordered_map<Hash128, Hash128> places_;
};

ComposedPages& composed_pages() {
    static NoDestructor<ComposedPages> cache;
    return *cache;
}

void hash_frame_identity(Hasher128& key, const Frame& frame) {
    key.write_f64(frame.width().to_raw());
    key.write_f64(frame.height().to_raw());
    key.write_bool(frame.baseline().has_value());
    if (frame.baseline()) key.write_f64(frame.baseline()->to_raw());
    key.write_u8(static_cast<uint8_t>(frame.kind()));
    key.write_address(frame.item_list().get());
}

void hash_frame_identity(Hasher128& key, const std::optional<Frame>& frame) {
    key.write_bool(frame.has_value());
    if (frame) hash_frame_identity(key, *frame);
}

const Rc<FrameItemList>& list_of(const std::optional<Frame>& frame) {
    static const Rc<FrameItemList> none;
    return frame ? frame->item_list() : none;
}

// The page's frames in their layers: background, header, body, footer and
// foreground.
Frame compose_page(LaidOutPage& page, std::vector<Tag>& pending, Dimensions size,
                   AbsoluteLength x) {
    const Sides<AbsoluteLength>& margin = page.margin;
    Frame frame = frame_new_hard(size);
    for (Tag& tag : pending) frame_push_item(frame, Point{}, FrameEntry(std::move(tag)));
    pending.clear();
    if (page.background) frame_push_frame(frame, Point{}, std::move(*page.background));
    if (page.header) frame_push_frame(frame, Point{x, AbsoluteLength()}, std::move(*page.header));
    frame_push_frame(frame, Point{x, margin.top}, std::move(page.inner));
    if (page.footer) {
        AbsoluteLength y = size.height - page.footer->height();
        frame_push_frame(frame, Point{x, y}, std::move(*page.footer));
    }
    if (page.foreground) frame_push_frame(frame, Point{}, std::move(*page.foreground));
    frame_trim_room(frame);
    return frame;
}

}  // namespace

DiagResult<PagePlacement> place_page(PassContext& engine, PageNumberTracker& tracker,
                                     std::span<const Tag> pending, const LaidOutPage& page,
                                     const Frame* composed) {
    const Sides<AbsoluteLength>& margin = page.margin;
    // Bound two-sided, the inner margin is on the binding side: on the left
    // of odd pages for a left binding, of even ones for a right binding.
    uint64_t binding = page.binding == PageBinding::Right ? 1 : 0;
    bool mirrored = page.two_sided && ((binding ^ tracker.physical) & 1) == 0;
    PagePlacement placement;
    placement.x = mirrored ? margin.right : margin.left;

    // Only the starts of page counter updates change the number: the tags
    // from between pages, then the page's layers in the order the composed
    // frame holds them.
    const PageTags tags = known_page_tags(page);
    placement.holds_tags = tags.any;
    PageNumberTracker counted = tracker;
    if (!pending.empty()) {
        Frame between = frame_new_hard({});
        for (const Tag& tag : pending) frame_push_item(between, Point{}, FrameEntry(tag));
        QTRY(counted.visit(engine, between));
    }
    if (tags.page_updates && composed) {
        QTRY(counted.visit(engine, *composed));
    } else if (tags.page_updates) {
        for (const std::optional<Frame>* layer : {&page.background, &page.header})
            if (*layer) QTRY(counted.visit(engine, **layer));
        QTRY(counted.visit(engine, page.inner));
        for (const std::optional<Frame>* layer : {&page.footer, &page.foreground})
            if (*layer) QTRY(counted.visit(engine, **layer));
    }
    tracker = counted;
    placement.number = tracker.logical;
    tracker.step();
    return placement;
}

namespace {

Dimensions page_size(const LaidOutPage& page) {
    const Sides<AbsoluteLength>& margin = page.margin;
    return Dimensions{margin.left + margin.right + page.inner.width(),
                      margin.top + margin.bottom + page.inner.height()};
}

// What the frame of a page without tags from between pages is composed of.
Hash128 composition_identity(const LaidOutPage& page, const Dimensions& size, AbsoluteLength x) {
    Hasher128 key;
    key.write_f64(size.width.to_raw());
    key.write_f64(size.height.to_raw());
    key.write_f64(x.to_raw());
    key.write_f64(page.margin.top.to_raw());
    hash_frame_identity(key, page.inner);
    hash_frame_identity(key, page.header);
    hash_frame_identity(key, page.footer);
    hash_frame_identity(key, page.background);
    hash_frame_identity(key, page.foreground);
    return key.finish128();
}

DocumentPage placed_page(LaidOutPage& page, const PagePlacement& placement, Frame frame) {
    DocumentPage out;
    out.number = placement.number;
    out.frame = std::move(frame);
    out.fill = std::move(page.fill);
    out.numbering = std::move(page.numbering);
    out.supplement = std::move(page.supplement);
    return out;
}

}  // namespace

std::optional<DocumentPage> kept_placed_page(LaidOutPage& page, const PagePlacement& placement) {
    std::optional<Frame> frame =
        composed_pages().find(composition_identity(page, page_size(page), placement.x));
    if (!frame) return std::nullopt;
    return placed_page(page, placement, std::move(*frame));
}

DocumentPage compose_placed_page(LaidOutPage& page, std::vector<Tag> pending,
                                 const PagePlacement& placement,
                                 const std::optional<Hash128>& place) {
    const AbsoluteLength x = placement.x;
    const Dimensions size = page_size(page);
    std::optional<Frame> frame;
    if (pending.empty()) {
        // Tags from between pages are the one thing the page does not hold
        // itself; without them it is composed as before.
        const Hash128 identity = composition_identity(page, size, x);
        frame = composed_pages().find(identity);
        if (!frame) {
            ComposedPages::Lists lists{page.inner.item_list(), list_of(page.header),
                                       list_of(page.footer), list_of(page.background),
                                       list_of(page.foreground)};
            frame = compose_page(page, pending, size, x);
            composed_pages().keep(identity, std::move(lists), *frame, place);
        }
    } else {
        frame = compose_page(page, pending, size, x);
    }
    return placed_page(page, placement, std::move(*frame));
}

DiagResult<DocumentPage> finalize_page(PassContext& engine, PageNumberTracker& tracker,
                                       std::vector<Tag>& pending, LaidOutPage page) {
    bool holds_tags = false;
    return finalize_page(engine, tracker, pending, std::move(page), holds_tags);
}

DiagResult<DocumentPage> finalize_page(PassContext& engine, PageNumberTracker& tracker,
                                       std::vector<Tag>& pending, LaidOutPage page,
                                       bool& holds_tags) {
    const PagePlacement placement = QTRY(place_page(engine, tracker, pending, page));
    holds_tags = placement.holds_tags;
    std::vector<Tag> between = std::move(pending);
    pending.clear();
    return compose_placed_page(page, std::move(between), placement);
}

}  // namespace quorel::layout
