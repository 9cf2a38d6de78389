#include "line_reuse.hpp"

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "../memo_support.hpp"
#include "quorel/layout/inline/line.hpp"
#include "quorel/layout/inline/linebreak.hpp"
#include "quorel/query/hash128_hash.hpp"
#include "quorel/query/locator_split.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "quorel/utils/rc.hpp"

namespace quorel::layout {

namespace {

std::atomic<bool> reuse_on{true};
std::atomic<uint64_t> lines_reused{0};

// What a later layout reads of a line: where it ends, its natural width,
// how its text ends (0 for no dash, else the dash's value and one) and
// whether it has fractional spacing.
struct LineMark {
    double width = 0;
    uint32_t end = 0;
    uint8_t dash = 0;
    bool fractional = false;
};

uint8_t dash_code(const ParagraphLine& line) {
    return line.dash ? uint8_t(1 + static_cast<uint8_t>(*line.dash)) : 0;
}

// A paragraph's layout as a later one at its place compares it.
struct LaidOutLines final : RcObject {
    Hash128 fingerprint;
    std::size_t text_size = 0;
    std::vector<LineReuse::Segment> segments;
    std::size_t reusable_from = 0;
    std::vector<LineMark> lines;
    double width = 0;
    // The frames of the lines after the first (which is never taken).
    std::vector<Frame> frames;
    uint64_t generation = 0;
};

// The last layout at each place (and width), for the pool's threads. A
// layout is only ever taken by the pass after the one that made it: once a
// pass has begun, the layouts of the passes before the last go at the
// first new one stored.
class LaidOutTable {
  public:
    std::optional<Rc<LaidOutLines>> find(const Hash128& key) {
        std::lock_guard lock(mutex_);
        const auto it = map_.find(key);
        if (it == map_.end()) return std::nullopt;
        return it->second;
    }
    // Stores `lines` under `key`, or forgets the key's layout without it.
    void put(const Hash128& key, std::optional<Rc<LaidOutLines>> lines, uint64_t now) {
        std::vector<Rc<LaidOutLines>> gone;  // released once the lock is let go
        std::lock_guard lock(mutex_);
        if (now != swept_) {
            swept_ = now;
            for (auto it = map_.begin(); it != map_.end();) {
                if (it->second->generation + 1 < now) {
                    gone.push_back(std::move(it->second));
                    map_.erase(it++);
                } else {
                    ++it;
                }
            }
        }
        if (!lines) {
            if (auto it = map_.find(key); it != map_.end()) {
                gone.push_back(std::move(it->second));
                map_.erase(it);
            }
            return;
        }
        auto [it, inserted] = map_.try_emplace(key, *lines);
        if (!inserted) {
            gone.push_back(std::move(it->second));
            it->second = std::move(*lines);
        }
    }

  private:
    std::mutex mutex_;
    absl::flat_hash_map<Hash128, Rc<LaidOutLines>, Hash128Hash> map_;
    uint64_t swept_ = 0;
};

LaidOutTable& laid_out() {
    static NoDestructor<LaidOutTable> table;
    return *table;
}

// A segment by what its lines read: its kind, text, chain (by digest) or
// item, and the span entries over its bytes, the first one's start as the
// distance before the segment's. Frames laid out in collection and shares
// of the remaining width are not compared: `reusable` goes false.
Hash128 segment_made_of(const InlineSegment& segment, std::string_view text, std::size_t start,
                        std::size_t length, const TextSpanTable& spans, memo::ChainDigests& chains,
                        bool& reusable) {
    Hasher128 h;
    h.write_u8(uint8_t(segment.index()));
    h.write_usize(length);
    h.write_bytes(text.data() + start, length);
    if (const TextSegment* t = std::get_if<TextSegment>(&segment)) {
        h.write_hash(chains.digest(t->styles));
    } else {
        const InlineItem& item = std::get<InlineItem>(segment);
        h.write_u8(uint8_t(item.repr().index()));
        if (const SpacingItem* spacing = item.spacing()) {
            h.write_f64(spacing->amount.to_raw());
            h.write_bool(spacing->weak);
        } else if (const TagItem* tag = item.tag()) {
            hash(h, *tag->tag);
        } else if (!item.invisible()) {
            reusable = false;
        }
    }
    const std::span<const TextSpanTable::Entry> entries = spans.entries();
    std::size_t i = spans.entry_index_at(start);
    if (i < entries.size()) {
        h.write_usize(start - entries[i].start);
        h.write_usize(entries[i].length);
        h.write_u64(entries[i].span.bits);
        for (++i; i < entries.size() && entries[i].start < start + length; ++i) {
            h.write_usize(entries[i].start - start);
            h.write_usize(entries[i].length);
            h.write_u64(entries[i].span.bits);
        }
    }
    return h.finish128();
}

// Adds to each segment the opportunities after its start up to its end, as
// distances from its start, with their kinds.
void add_breaks(std::vector<LineReuse::Segment>& segments, std::span<const Hash128> made_of,
                std::span<const BreakOpportunity> opportunities) {
    std::size_t next = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        LineReuse::Segment& segment = segments[i];
        const std::size_t end = segment.start + segment.length;
        while (next < opportunities.size() && opportunities[next].offset <= segment.start) ++next;
        Hasher128 h;
        h.write_hash(made_of[i]);
        for (; next < opportunities.size() && opportunities[next].offset <= end; ++next) {
            const BreakOpportunity& o = opportunities[next];
            h.write_usize(o.offset - segment.start);
            h.write_u8(static_cast<uint8_t>(o.kind.kind));
            h.write_u8(o.kind.chars_before);
            h.write_u8(o.kind.chars_after);
        }
        segment.with_breaks = h.finish128();
    }
}

// The first segment that reaches `offset` (ending at it or after; the
// empty ones at it included).
std::size_t segment_reaching(std::span<const LineReuse::Segment> segments, std::size_t offset) {
    return std::size_t(std::partition_point(segments.begin(), segments.end(),
                                            [&](const LineReuse::Segment& s) {
                                                return s.start + s.length < offset;
                                            }) -
                       segments.begin());
}

}  // namespace

void set_paragraph_line_reuse(bool on) noexcept {
    reuse_on.store(on, std::memory_order_relaxed);
}

uint64_t paragraph_lines_reused() noexcept {
    return lines_reused.load(std::memory_order_relaxed);
}

bool LineReuse::wanted() {
    return reuse_on.load(std::memory_order_relaxed) && memo_single_compilation();
}

std::optional<LineReuse> LineReuse::begin(const ParagraphSettings& settings,
                                          const CollectedParagraph& collected,
                                          const StyleChain& styles, Dimensions region, bool expand,
                                          const Locator& locator) {
    if (!wanted()) return {};
    // A line marker hands each line a location in turn.
    if (settings.line_marker) return {};
    const std::optional<Hash128> place = locator_place(locator);
    if (!place) return {};
    LineReuse out;
    Hasher128 key;
    key.write_hash(*place);
    key.write_f64(region.width.to_raw());
    key.write_bool(expand);
    out.key_ = key.finish128();

    memo::ChainDigests chains;
    Hasher128 fingerprint;
    fingerprint.write_hash(chains.digest(styles));
    fingerprint.write_f64(region.width.to_raw());
    fingerprint.write_bool(expand);
    fingerprint.write_f64(settings.font_size.to_raw());
    fingerprint.write_bool(settings.lang.has_value());
    if (settings.lang) fingerprint.write_str(lang_as_str(*settings.lang));
    fingerprint.write_u8(settings.hyphenate ? 1 + uint8_t(*settings.hyphenate) : 0);
    fingerprint.write_bool(settings.fallback);
    fingerprint.write_bool(settings.cjk_latin_spacing);
    out.fingerprint_ = fingerprint.finish128();

    const std::string_view text = collected.text;
    out.text_size_ = text.size();
    // Offsets of 32 bits; breaking refuses longer texts anyway.
    if (text.size() > std::size_t(INT32_MAX)) return {};
    out.segments_.reserve(collected.segments.size());
    out.made_of_.reserve(collected.segments.size());
    std::size_t offset = 0;
    for (const InlineSegment& segment : collected.segments) {
        const TextSegment* t = std::get_if<TextSegment>(&segment);
        const std::size_t length = t ? t->length : std::get<InlineItem>(segment).text_length();
        bool reusable = true;
        const Hash128 made_of =
            segment_made_of(segment, text, offset, length, collected.spans, chains, reusable);
        out.segments_.push_back({uint32_t(offset), uint32_t(length), made_of.lo, {}});
        out.made_of_.push_back(made_of);
        if (!reusable) out.reusable_from_ = out.segments_.size();
        offset += length;
    }
    return out;
}

DiagResult<Fragment> LineReuse::lay_out(PassContext& engine, const PreparedParagraph& prepared,
                                        AbsoluteLength line_width, Dimensions region, bool expand,
                                        const Locator& locator) {
    const std::optional<Rc<LaidOutLines>> found = laid_out().find(key_);
    const LaidOutLines* old = found && (*found)->fingerprint == fingerprint_ ? &**found : nullptr;

    // Where the new lines go on as the old ones did: the first old line
    // taken, and the first segment, new and old, that the lines from there
    // read.
    struct Match {
        std::size_t line = 0;
        std::size_t segment = 0;
        std::size_t old_segment = 0;
    };
    auto match_at = [&](std::size_t end, const ParagraphLine& line) -> std::optional<Match> {
        if (end >= text_size_) return std::nullopt;
        const std::size_t rest = text_size_ - end;
        if (rest >= old->text_size) return std::nullopt;
        const std::size_t old_start = old->text_size - rest;
        const auto it = std::partition_point(old->lines.begin(), old->lines.end(),
                                             [&](const LineMark& m) { return m.end < old_start; });
        if (it == old->lines.end() || it->end != old_start) return std::nullopt;
        const std::size_t next = std::size_t(it - old->lines.begin()) + 1;
        if (next >= old->lines.size()) return std::nullopt;
        // A hyphen that ended the line before may be repeated at the start.
        if (it->dash != dash_code(line) || line.dash == LineDash::Hard) return std::nullopt;
        const std::size_t j = segment_reaching(segments_, end);
        const std::size_t jo = segment_reaching(old->segments, old_start);
        if (j >= segments_.size() || jo >= old->segments.size()) return std::nullopt;
        if (j < reusable_from_ || jo < old->reusable_from) return std::nullopt;
        if (segments_.size() - j != old->segments.size() - jo) return std::nullopt;
        // Shaping runs over a whole segment, from its start.
        if (end - segments_[j].start != old_start - old->segments[jo].start) return std::nullopt;
        for (std::size_t i = 0; j + i < segments_.size(); ++i)
            if (segments_[j + i].made_of != old->segments[jo + i].made_of) return std::nullopt;
        return Match{next, j, jo};
    };

    std::vector<BreakOpportunity> opportunities;
    std::vector<std::size_t> ends;
    std::optional<Match> match;
    std::vector<ParagraphLine> lines =
        linebreak_simple(engine, prepared, line_width, opportunities,
                         [&](std::size_t end, const ParagraphLine& line) {
                             ends.push_back(end);
                             if (old) match = match_at(end, line);
                             return match.has_value();
                         });
    add_breaks(segments_, made_of_, opportunities);

    const std::size_t old_lines = old ? old->lines.size() : 0;
    double widest = 0;
    bool fractional = false;
    auto measure = [&] {
        widest = 0;
        fractional = false;
        for (const ParagraphLine& l : lines) {
            widest = std::max(widest, l.width.to_raw());
            fractional |= !line_fractions(l).is_zero();
        }
        if (!match) return;
        for (std::size_t i = match->line; i < old_lines; ++i) {
            widest = std::max(widest, old->lines[i].width);
            fractional |= old->lines[i].fractional;
        }
    };
    measure();
    AbsoluteLength width =
        paragraph_width(region, expand, fractional, !lines.empty(), widest, AbsoluteLength::zero());
    bool same = match.has_value() && width.to_raw() == old->width;
    for (std::size_t i = 0; same && match->segment + i < segments_.size(); ++i)
        same = segments_[match->segment + i].with_breaks ==
               old->segments[match->old_segment + i].with_breaks;
    if (match && !same) {
        // The opportunities or the paragraph's width differ: all lines anew.
        match.reset();
        ends.clear();
        std::vector<BreakOpportunity> again;
        lines = linebreak_simple(engine, prepared, line_width, again,
                                 [&](std::size_t end, const ParagraphLine&) {
                                     ends.push_back(end);
                                     return false;
                                 });
        measure();
        width = paragraph_width(region, expand, fractional, !lines.empty(), widest,
                                AbsoluteLength::zero());
    }

    LocatorSplit split(locator);
    Fragment fragment;
    for (const ParagraphLine& l : lines)
        fragment.push_back(QTRY(commit_line(engine, prepared, l, width, region.height, split)));

    if (match) {
        for (std::size_t i = match->line; i < old_lines; ++i)
            fragment.push_back(old->frames[i - 1]);
        lines_reused.fetch_add(old_lines - match->line, std::memory_order_relaxed);
    }
    const uint64_t now = memo_detail::current_generation();
    const std::size_t count = fragment.size();
    // A layout of one line has none to hand on.
    if (count < 2) {
        laid_out().put(key_, std::nullopt, now);
        return fragment;
    }
    Rc<LaidOutLines> made = make_rc<LaidOutLines>();
    LaidOutLines* record = made.get_mut_if_unique();
    record->fingerprint = fingerprint_;
    record->text_size = text_size_;
    record->width = width.to_raw();
    record->generation = now;
    record->lines.reserve(count);
    for (std::size_t i = 0; i < lines.size(); ++i)
        record->lines.push_back({lines[i].width.to_raw(), uint32_t(ends[i]), dash_code(lines[i]),
                                 !line_fractions(lines[i]).is_zero()});
    if (match) {
        for (std::size_t i = match->line; i < old_lines; ++i) {
            LineMark mark = old->lines[i];
            mark.end = uint32_t(text_size_ - (old->text_size - mark.end));
            record->lines.push_back(mark);
        }
    }
    // A later layout compares only what the lines after the first read.
    const std::size_t first = segment_reaching(segments_, record->lines[0].end);
    record->reusable_from = reusable_from_ > first ? reusable_from_ - first : 0;
    record->segments.assign(segments_.begin() + std::ptrdiff_t(first), segments_.end());
    record->frames.reserve(count - 1);
    for (std::size_t i = 1; i < count; ++i) record->frames.push_back(fragment[i]);
    laid_out().put(key_, std::move(made), now);
    return fragment;
}

}  // namespace quorel::layout
