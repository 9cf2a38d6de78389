#include "tag_summary.hpp"

#include <absl/container/flat_hash_map.h>

#include <mutex>

#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel::layout {

namespace {

// Shorter lists are walked: asking the table would cost more.
constexpr std::size_t kKeptFrom = 8;

// The answers per item list, each with a handle on its list: while the table
// holds one, any write to the list copies it first, so the list stays as it
// was asked and its address is not reused. Answers not asked for during one
// whole compilation (counted by the memo caches' eviction steps) are dropped.
class TagSummaries {
  public:
    // Unknown: -1.
    int find(const Rc<FrameItemList>& list) {
        std::lock_guard guard(lock_);
        age();
        if (auto it = current_.find(list.get()); it != current_.end()) return it->second.tags;
        auto old = previous_.find(list.get());
        if (old == previous_.end()) return -1;
        const bool tags = old->second.tags;
        current_.emplace(list.get(), std::move(old->second));
        previous_.erase(old);
        return tags;
    }
    void keep(const Rc<FrameItemList>& list, bool tags) {
        std::lock_guard guard(lock_);
        age();
        current_.try_emplace(list.get(), Known{list, tags});
    }
    std::size_t size() {
        std::lock_guard guard(lock_);
        return current_.size() + previous_.size();
    }

  private:
    struct Known {
        Rc<FrameItemList> list;
        bool tags;
    };
    using Table = absl::flat_hash_map<const FrameItemList*, Known>;

    void age() {
        const uint64_t now = memo_detail::current_generation();
        if (now == generation_) return;
        if (now == generation_ + 1) {
            previous_ = std::move(current_);
        } else {
            previous_.clear();
        }
        current_.clear();
        generation_ = now;
    }

    std::mutex lock_;
    uint64_t generation_ = 0;
    Table current_;
    Table previous_;
};

TagSummaries& summaries() {
    static NoDestructor<TagSummaries> table;
    return *table;
}

// Groups nest as deeply as layout does, which its own nesting limit bounds.
bool items_hold_tags(std::span<const FrameItem> items) {
    for (const FrameItem& item : items) {
        const FrameEntry& entry = item.second;
        if (entry.tag()) return true;
        if (const GroupEntry* group = entry.group(); group && frame_holds_tags(group->frame))
            return true;
    }
    return false;
}

bool holds_tags(const std::optional<Frame>& frame) {
    return frame && frame_holds_tags(*frame);
}

}  // namespace

bool frame_holds_tags(const Frame& frame) {
    if (frame.item_count() < kKeptFrom) return items_hold_tags(frame.items());
    const Rc<FrameItemList>& list = frame.item_list();
    if (int known = summaries().find(list); known >= 0) return known != 0;
    const bool tags = items_hold_tags(frame.items());
    summaries().keep(list, tags);
    return tags;
}

bool laid_out_page_holds_tags(const LaidOutPage& page) {
    return frame_holds_tags(page.inner) || holds_tags(page.header) || holds_tags(page.footer) ||
           holds_tags(page.background) || holds_tags(page.foreground);
}

std::size_t kept_tag_summaries() { return summaries().size(); }

}  // namespace quorel::layout
