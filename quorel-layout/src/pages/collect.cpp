#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <atomic>

#include "page_fields.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/pages/page_items.hpp"
#include "quorel/query/hash128_hash.hpp"
#include "quorel/query/locator_split.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel::layout {

namespace {

Hash128 span_key(NodeSpan span) {
    Hasher128 hasher;
    hasher.write_u64(span.bits);
    return hasher.finish128();
}

const PagebreakElem* as_break(const ContentWithChain& pair) {
    return content_as<PagebreakElem>(*pair.content);
}

const Tag* as_tag(const ContentWithChain& pair) {
    return content_tag(*pair.content);
}

// The kinds the cut asks of every pair, looked up once.
struct CutKinds {
    const ElementRecord* pagebreak = &PagebreakElem::record();
    const ElementRecord* tag = &TagElem::record();
};

const CutKinds& cut_kinds() {
    static const CutKinds kinds;
    return kinds;
}

}  // namespace

PageCollector::PageCollector(const Locator& locator, StyleChain styles)
    : locator_(locator), split_(locator_), styles_(styles) {}

namespace {

// The pairs of the last document, for the first block's room.
std::atomic<std::size_t> last_total{0};
constexpr std::size_t kMostRoomAhead = std::size_t{1} << 16;

}  // namespace

void PageCollector::add(std::span<const ContentWithChain> pairs, std::size_t plain) {
    if (pairs.empty()) return;
    added_ += pairs.size();
    plain = std::min(plain, pairs.size());
    // The pairs go on at the end of the last block while it has room: that
    // moves none of the pairs items view. Otherwise the pairs not yet in an
    // item move to a new block with the added ones, with room for as many as
    // the last document had, or twice what it holds.
    if (!blocks_.empty() && blocks_.back().capacity() - blocks_.back().size() >= pairs.size()) {
        plain_begin_ = blocks_.back().size();
        plain_end_ = plain_begin_ + plain;
        blocks_.back().insert(blocks_.back().end(), pairs.begin(), pairs.end());
        collect(false);
        return;
    }
    const std::size_t left = blocks_.empty() ? 0 : blocks_.back().size() - cursor_;
    std::vector<ContentWithChain> block;
    block.reserve(std::max(2 * (left + pairs.size()),
                           std::min(last_total.load(std::memory_order_relaxed), kMostRoomAhead)));
    if (!blocks_.empty()) {
        const std::vector<ContentWithChain>& last = blocks_.back();
        block.assign(last.begin() + static_cast<std::ptrdiff_t>(cursor_), last.end());
    }
    plain_begin_ = block.size();
    plain_end_ = plain_begin_ + plain;
    block.insert(block.end(), pairs.begin(), pairs.end());
    blocks_.push_back(std::move(block));
    cursor_ = 0;
    collect(false);
}

std::pair<Locator, StyleChain> PageCollector::open_run(const Content& next) const {
    const Content* first = &next;
    if (!blocks_.empty() && cursor_ < blocks_.back().size())
        first = blocks_.back()[cursor_].content;
    LocatorSplit split = split_;
    return {locator_derive_next(split, span_key(first->span())), styles_};
}

void PageCollector::finish() {
    last_total.store(added_, std::memory_order_relaxed);
    if (!blocks_.empty()) collect(true);
    if (pending_)
        items_.push_back(
            PageRunItem{{}, styles_, locator_derive_next(split_, Hasher128().finish128())});
}

void PageCollector::collect(bool at_end) {
    while (cursor_ < blocks_.back().size() && step(at_end)) {
    }
}

bool PageCollector::step(bool at_end) {
    std::vector<ContentWithChain>& pairs = blocks_.back();
    const std::size_t n = pairs.size();
    const std::size_t cursor = cursor_;
    const ContentWithChain& first = pairs[cursor];
    if (const PagebreakElem* pagebreak = as_break(first)) {
        bool strong = !page_fields::pagebreak_weak(*pagebreak, first.chain);
        Hash128 key = span_key(first.content->span());
        if (strong && pending_)
            items_.push_back(PageRunItem{{}, styles_, locator_derive_next(split_, key)});
        if (std::optional<Parity> to = page_fields::pagebreak_to(*pagebreak, first.chain))
            items_.push_back(PageParityItem{*to, first.chain, locator_derive_next(split_, key)});
        if (!pagebreak_is_boundary(*first.content)) styles_ = first.chain;
        if (strong) pending_ = true;
        ++cursor_;
        return true;
    }

    const NodeSpan first_span = first.content->span();
    // Every pair is asked: its record against kinds held in locals.
    const CutKinds& kinds = cut_kinds();
    const ElementRecord* const pagebreak_record = kinds.pagebreak;
    const ElementRecord* const tag_record = kinds.tag;
    const ContentWithChain* const at = pairs.data();
    std::size_t mid = cursor;
    // Pairs known to hold no tag and no break are not asked.
    if (plain_begin_ <= cursor && cursor < plain_end_) mid = plain_end_;
    bool tags = false;
    for (; mid < n; ++mid) {
        const ElementRecord* record = at[mid].content->record();
        if (record == pagebreak_record) break;
        tags |= record == tag_record;
    }
    // Without a break the run may go on with the pairs to come.
    if (mid == n && !at_end) return false;
    if (!tags) {
        // No marker before the break: nothing moves behind it, and the run
        // is no run of markers alone.
        items_.push_back(
            PageRunItem{std::span<const ContentWithChain>(pairs.data() + cursor, mid - cursor),
                        styles_, locator_derive_next(split_, span_key(first_span))});
        pending_ = false;
        cursor_ = mid;
        return true;
    }
    std::size_t start = mid;
    while (start > cursor && as_tag(pairs[start - 1])) --start;
    std::size_t end = mid;
    while (end < n && as_break(pairs[end])) ++end;

    // Markers of elements complete before the break stay before it; the
    // start markers of elements that go on after it move behind it. Should
    // more breaks follow in pairs still to come, the markers meet them as the
    // first pairs of the next cut and move behind those too.
    absl::flat_hash_set<Location, Hash128Hash> ended;
    for (std::size_t i = start; i < mid; ++i)
        if (const Tag* tag = as_tag(pairs[i]); tag && tag->is_end()) ended.insert(tag->location());
    auto key_of = [&](const ContentWithChain& pair) {
        const Tag* tag = as_tag(pair);
        if (!tag) return 0;
        return ended.contains(tag->location()) ? -1 : 1;
    };
    std::stable_sort(pairs.begin() + static_cast<std::ptrdiff_t>(start),
                     pairs.begin() + static_cast<std::ptrdiff_t>(end),
                     [&](const ContentWithChain& a, const ContentWithChain& b) {
                         return key_of(a) < key_of(b);
                     });
    std::size_t group_end = start;
    while (group_end < end && key_of(pairs[group_end]) == -1) ++group_end;
    if (group_end == cursor) {
        // Only unterminated start markers stood before the breaks: the
        // breaks come first now. Without a break to move behind (which a
        // well-formed pair list never has) they stay a run of their own.
        if (cursor < n && as_break(pairs[cursor])) return true;
        group_end = end;
    }

    std::span<const ContentWithChain> group(pairs.data() + cursor, group_end - cursor);
    bool only_tags = std::all_of(group.begin(), group.end(),
                                 [](const ContentWithChain& p) { return as_tag(p) != nullptr; });
    if (only_tags) {
        // Tags at the very end of a document that has no page yet make its
        // page; whether they stand there is known once a pair other than a
        // closing boundary follows, or no pair does.
        bool closing = std::all_of(pairs.begin() + static_cast<std::ptrdiff_t>(group_end),
                                   pairs.end(), [](const ContentWithChain& p) {
                                       return as_break(p) && pagebreak_is_boundary(*p.content);
                                   });
        if (pending_ && closing && !at_end) return false;
        if (!(pending_ && closing)) {
            items_.push_back(PageTagsItem{group});
            cursor_ = group_end;
            return true;
        }
    }
    items_.push_back(
        PageRunItem{group, styles_, locator_derive_next(split_, span_key(first_span))});
    pending_ = false;
    cursor_ = group_end;
    return true;
}

}  // namespace quorel::layout
