#include <absl/container/flat_hash_set.h>

#include <algorithm>

#include "page_fields.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/pages/page_items.hpp"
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

}  // namespace

std::vector<PageItem> collect_page_items(std::span<ContentWithChain> pairs, const Locator& locator,
                                         StyleChain styles) {
    LocatorSplit split(locator);
    std::vector<PageItem> items;
    bool pending = true;
    const std::size_t n = pairs.size();
    std::size_t cursor = 0;
    while (cursor < n) {
        const ContentWithChain& first = pairs[cursor];
        if (const PagebreakElem* pagebreak = as_break(first)) {
            bool strong = !page_fields::pagebreak_weak(*pagebreak, first.chain);
            Hash128 key = span_key(first.content->span());
            if (strong && pending)
                items.push_back(PageRunItem{{}, styles, locator_derive_next(split, key)});
            if (std::optional<Parity> to = page_fields::pagebreak_to(*pagebreak, first.chain))
                items.push_back(PageParityItem{*to, first.chain, locator_derive_next(split, key)});
            if (!pagebreak_is_boundary(*first.content)) styles = first.chain;
            if (strong) pending = true;
            ++cursor;
            continue;
        }

        const NodeSpan first_span = first.content->span();
        std::size_t mid = cursor;
        while (mid < n && !as_break(pairs[mid])) ++mid;
        std::size_t start = mid;
        while (start > cursor && as_tag(pairs[start - 1])) --start;
        std::size_t end = mid;
        while (end < n && as_break(pairs[end])) ++end;

        // Markers of elements complete before the break stay before it; the
        // start markers of elements that go on after it move behind it.
        absl::flat_hash_set<Location, Hash128Hash> ended;
        for (std::size_t i = start; i < mid; ++i)
            if (const Tag* tag = as_tag(pairs[i]); tag && tag->is_end()) ended.insert(tag->location());
        auto key_of = [&](const ContentWithChain& pair) {
            const Tag* tag = as_tag(pair);
            if (!tag) return 0;
            return ended.contains(tag->location()) ? -1 : 1;
        };
        std::stable_sort(pairs.begin() + start, pairs.begin() + end,
                         [&](const ContentWithChain& a, const ContentWithChain& b) {
                             return key_of(a) < key_of(b);
                         });
        std::size_t group_end = start;
        while (group_end < end && key_of(pairs[group_end]) == -1) ++group_end;
        if (group_end == cursor) {
            // Only unterminated start markers stood before the breaks: the
            // breaks come first now. Without a break to move behind (which a
            // well-formed pair list never has) they stay a run of their own.
            if (cursor < n && as_break(pairs[cursor])) continue;
            group_end = end;
        }

        std::span<const ContentWithChain> group(pairs.data() + cursor, group_end - cursor);
        bool only_tags = std::all_of(group.begin(), group.end(),
                                     [](const ContentWithChain& p) { return as_tag(p) != nullptr; });
        if (only_tags) {
            bool closing = std::all_of(pairs.begin() + group_end, pairs.end(),
                                       [](const ContentWithChain& p) {
                                           return as_break(p) && pagebreak_is_boundary(*p.content);
                                       });
            if (!(pending && closing)) {
                items.push_back(PageTagsItem{group});
                cursor = group_end;
                continue;
            }
        }
        items.push_back(PageRunItem{group, styles, locator_derive_next(split, span_key(first_span))});
        pending = false;
        cursor = group_end;
    }
    if (pending) items.push_back(PageRunItem{{}, styles, locator_derive_next(split, Hasher128().finish128())});
    return items;
}

}  // namespace quorel::layout
