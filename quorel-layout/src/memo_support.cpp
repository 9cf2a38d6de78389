#include "memo_support.hpp"

#include <absl/container/inlined_vector.h>

#include <array>
#include <atomic>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/regex.hpp"
#include "quorel/layout/math_memo.hpp"

namespace quorel::layout {

namespace {

// The counts are kept per thread slot, each on its own cache line: bodies
// run on every pool thread at once, and one shared line of counters written
// by all of them moves between the cores on every body. A count is the sum
// over the slots.
constexpr std::size_t kRoutines = 10;
constexpr std::size_t kCountSlots = 16;
struct alignas(64) BodyRunCounts {
    std::array<std::atomic<uint64_t>, kRoutines> runs{};
};
std::array<BodyRunCounts, kCountSlots> body_runs{};
std::atomic<std::size_t> next_count_slot{0};
static_assert(static_cast<std::size_t>(LayoutRoutine::marginals) + 1 == kRoutines);

BodyRunCounts& own_counts() {
    thread_local BodyRunCounts& counts =
        body_runs[next_count_slot.fetch_add(1, std::memory_order_relaxed) % kCountSlots];
    return counts;
}

void hash_length(Hasher128& hasher, AbsoluteLength length) {
    hasher.write_f64(length.to_raw());
}

}  // namespace

void memo::count_body_run(LayoutRoutine routine) {
    own_counts().runs[static_cast<std::size_t>(routine)].fetch_add(1, std::memory_order_relaxed);
}

uint64_t layout_body_runs(LayoutRoutine routine) {
    uint64_t total = 0;
    for (const BodyRunCounts& counts : body_runs)
        total += counts.runs[static_cast<std::size_t>(routine)].load(std::memory_order_relaxed);
    return total;
}

std::size_t layout_memo_entries() {
    return memo::document_cache_size() + memo::page_run_cache_size() + memo::flow_caches_size();
}

void hash_style_chain(Hasher128& hasher, const StyleChain& styles) {
    for (const StyleChain* link = &styles; link; link = link->tail) {
        hasher.write_length_prefix(link->len);
        for (std::size_t i = 0; i < link->len; ++i) hasher.write_hash(link->entries[i].hash());
        // A whole word, so that the next link's words stay aligned.
        hasher.write_u64(link->tail != nullptr ? 1 : 0);
    }
}

void memo::ChainKeys::hash(Hasher128& hasher, const StyleChain& chain) {
    // Each link's first word: its entry count, or one of these, so that the
    // words of a key read one way only.
    static constexpr uint64_t kEnd = uint64_t(1) << 62;
    static constexpr uint64_t kMet = uint64_t(1) << 63;
    static constexpr uint64_t kOverLastOuter = kEnd | 1;
    static constexpr uint64_t kLastOuter = kEnd | 2;
    const ChainLink own{chain.entries, chain.len, chain.tail};
    const std::optional<ChainLink> outer =
        chain.tail ? std::optional<ChainLink>(
                         ChainLink{chain.tail->entries, chain.tail->len, chain.tail->tail})
                   : std::nullopt;
    // The links of one chain are distinct (each has its own outer link), so
    // the first chain meets none it met before.
    if (met_.empty() && !first_) {
        first_ = chain;
        last_outer_ = outer;
        for (const StyleChain* link = &chain; link; link = link->tail) {
            hasher.write_u64(link->len);
            for (std::size_t i = 0; i < link->len; ++i) hasher.write_hash(link->entries[i].hash());
        }
        hasher.write_u64(kEnd);
        return;
    }
    // Most chains of a run are a link of their own over the outer link of
    // the last chain that had one (a paragraph's over its section's), or
    // that outer link itself (the breaks between the paragraphs): the
    // chain's own words, if any, then a mark for that link, which the words
    // before tell. Neither costs a look-up, and the link of its own is not
    // entered.
    if (last_outer_ && own == *last_outer_) {
        hasher.write_u64(kLastOuter);
        return;
    }
    if (outer && outer == last_outer_) {
        hasher.write_u64(chain.len);
        for (std::size_t i = 0; i < chain.len; ++i) hasher.write_hash(chain.entries[i].hash());
        hasher.write_u64(kOverLastOuter);
        return;
    }
    enter_first();
    const auto [at, fresh] = met_.try_emplace(own, met_.size());
    if (!fresh) {
        hasher.write_u64(kMet | at->second);
        return;
    }
    // A link of its own: the chain's outer link is the one the next chains
    // are written over.
    last_outer_ = outer;
    hasher.write_u64(chain.len);
    for (std::size_t i = 0; i < chain.len; ++i) hasher.write_hash(chain.entries[i].hash());
    for (const StyleChain* link = chain.tail; link; link = link->tail) {
        const auto [link_at, link_fresh] =
            met_.try_emplace(ChainLink{link->entries, link->len, link->tail}, met_.size());
        if (!link_fresh) {
            hasher.write_u64(kMet | link_at->second);
            return;
        }
        hasher.write_u64(link->len);
        for (std::size_t i = 0; i < link->len; ++i) hasher.write_hash(link->entries[i].hash());
    }
    hasher.write_u64(kEnd);
}

void memo::ChainKeys::enter_first() {
    if (!first_) return;
    for (const StyleChain* link = &*first_; link; link = link->tail)
        met_.try_emplace(ChainLink{link->entries, link->len, link->tail}, met_.size());
    first_.reset();
}

namespace {

// One link's words over its outer link's digest (null for the outermost).
void write_link(Hasher128& hasher, const StyleChain& link, const Hash128* outer) {
    hasher.write_length_prefix(link.len);
    for (std::size_t i = 0; i < link.len; ++i) hasher.write_hash(link.entries[i].hash());
    hasher.write_u64(outer != nullptr ? 1 : 0);
    if (outer) hasher.write_hash(*outer);
}

Hash128 link_digest(const StyleChain& link, const Hash128* outer) {
    Hasher128 hasher;
    write_link(hasher, link, outer);
    return hasher.finish128();
}

}  // namespace

Hash128 memo::ChainDigests::digest(const StyleChain& chain) {
    const ChainLink asked{chain.entries, chain.len, chain.tail};
    if (has_last_ && asked == last_) return last_digest_;
    // The links up to the first one known, innermost first; then their
    // digests from the outermost of them in.
    std::optional<Hash128> outer;
    unknown_.clear();
    for (const StyleChain* link = &chain; link; link = link->tail) {
        const auto at = known_.find(ChainLink{link->entries, link->len, link->tail});
        if (at != known_.end()) {
            outer = at->second;
            break;
        }
        unknown_.push_back(link);
    }
    for (std::size_t i = unknown_.size(); i-- > 0;) {
        const StyleChain& link = *unknown_[i];
        outer = link_digest(link, outer ? &*outer : nullptr);
        known_.emplace(ChainLink{link.entries, link.len, link.tail}, *outer);
    }
    has_last_ = true;
    last_ = asked;
    last_digest_ = *outer;
    return *outer;
}

void memo::ChainDigests::hash_innermost_whole(Hasher128& hasher, const StyleChain& chain) {
    if (!chain.tail) return write_link(hasher, chain, nullptr);
    const Hash128 outer = digest(*chain.tail);
    write_link(hasher, chain, &outer);
}

void memo::hash_innermost_whole(Hasher128& hasher, const StyleChain& chain) {
    if (!chain.tail) return write_link(hasher, chain, nullptr);
    const Hash128 outer = style_chain_digest(*chain.tail);
    write_link(hasher, chain, &outer);
}

Hash128 memo::style_chain_digest(const StyleChain& chain) {
    absl::InlinedVector<const StyleChain*, 16> links;
    for (const StyleChain* link = &chain; link; link = link->tail) links.push_back(link);
    std::optional<Hash128> outer;
    for (std::size_t i = links.size(); i-- > 0;)
        outer = link_digest(*links[i], outer ? &*outer : nullptr);
    return *outer;
}

void memo::hash_pair(Hasher128& hasher, const ContentWithChain& pair, const StyleChain*& previous) {
    hash_content(hasher, *pair.content);
    // Whole words, as the chain's own are.
    if (previous && *previous == pair.chain) {
        hasher.write_u64(0);
        return;
    }
    hasher.write_u64(1);
    hash_style_chain(hasher, pair.chain);
    previous = &pair.chain;
}

void hash_pairs(Hasher128& hasher, std::span<const ContentWithChain> pairs) {
    hasher.write_length_prefix(pairs.size());
    const StyleChain* previous = nullptr;
    for (const ContentWithChain& pair : pairs) memo::hash_pair(hasher, pair, previous);
}

void hash_layout_regions(Hasher128& hasher, const LayoutRegions& regions) {
    hash_length(hasher, regions.size.width);
    hash_length(hasher, regions.size.height);
    hasher.write_bool(regions.expand.x);
    hasher.write_bool(regions.expand.y);
    hash_length(hasher, regions.full);
    hasher.write_length_prefix(regions.backlog.size());
    for (AbsoluteLength height : regions.backlog) hash_length(hasher, height);
    hasher.write_bool(regions.last.has_value());
    if (regions.last) hash_length(hasher, *regions.last);
    hasher.write_bool(regions.width_only);
}

void hash_layout_region(Hasher128& hasher, const LayoutRegion& region) {
    hash_length(hasher, region.size.width);
    hash_length(hasher, region.size.height);
    hasher.write_bool(region.expand.x);
    hasher.write_bool(region.expand.y);
}

Hash128 layout_fragment_key(const Content& content, const StyleChain& styles,
                            const LayoutRegions& regions, uint64_t count, ResolvedRelative gutter) {
    Hasher128 hasher;
    hash_content(hasher, content);
    hash_style_chain(hasher, styles);
    hash_layout_regions(hasher, regions);
    hasher.write_u64(count);
    hasher.write_f64(gutter.ratio.get());
    hash_length(hasher, gutter.abs);
    return hasher.finish128();
}

}  // namespace quorel::layout

namespace quorel::layout {

void hash_feature_items(Hasher128& hasher, std::span<const ShapingFeature> features) {
    for (const ShapingFeature& f : features) {
        hasher.write_u32(f.tag);
        hasher.write_u32(f.value);
        hasher.write_u32(f.start);
        hasher.write_u32(f.end);
    }
}

void hash_font_family_list(Hasher128& hasher, std::span<const FontFamily> families) {
    for (const FontFamily& family : families) {
        hasher.write_str(family.name.view());
        hasher.write_bool(family.covers.has_value());
        if (!family.covers) continue;
        hasher.write_u64(static_cast<uint64_t>(family.covers->kind()));
        if (family.covers->kind() == CoverageSelector::Kind::Regex)
            hasher.write_str(font_family_covers(family)->pattern());
    }
}

Hash128 math_glyph_key(const StyleChain& styles, std::string_view text) {
    Hasher128 hasher;
    hash_style_chain(hasher, styles);
    hasher.write_str(text);
    return hasher.finish128();
}

Hash128 math_shape_text_key(const FaceVariant& variant, std::span<const ShapingFeature> features,
                            std::string_view language, bool fallback, std::string_view text,
                            std::span<const FontFamily> families) {
    Hasher128 hasher;
    hasher.write_u64(static_cast<uint64_t>(variant.style));
    hasher.write_u16(variant.weight.value);
    hasher.write_u16(variant.stretch.value);
    hasher.write_length_prefix(features.size());
    hash_feature_items(hasher, features);
    hasher.write_str(language);
    hasher.write_bool(fallback);
    hasher.write_str(text);
    hasher.write_length_prefix(families.size());
    hash_font_family_list(hasher, families);
    return hasher.finish128();
}

}  // namespace quorel::layout
