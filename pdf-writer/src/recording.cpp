#include "pdfw/recording.hpp"

#include <algorithm>
#include <stdexcept>

#include "quorel/utils/hasher128.hpp"
#include "state.hpp"

namespace pdfw {

bool PageRecording::usable() const {
    return r_ && r_->usable;
}

bool PageRecording::found_validation_errors() const {
    return r_ && !r_->validations.empty();
}

std::uint32_t PageRecording::mark_count() const {
    return r_ ? static_cast<std::uint32_t>(r_->marks.size()) : 0;
}

std::size_t PageRecording::held_bytes() const {
    if (!r_) return 0;
    const detail::Recorded& r = *r_;
    return r.content.capacity() + r.points.capacity() * sizeof(detail::RecordPoint) +
           r.marks.capacity() * sizeof(detail::RecordMark) +
           (r.uses.capacity() + r.distinct_uses.capacity()) * sizeof(detail::Recorded::Use);
}

// Recorder -----------------------------------------------------------------------

struct Recorder::State {
    std::shared_ptr<DocState> scratch;
    std::shared_ptr<detail::Recorded> rec;
    Surface surface;
    State(std::shared_ptr<DocState> scratch, std::shared_ptr<detail::Recorded> rec, Surface s)
        : scratch(std::move(scratch)), rec(std::move(rec)), surface(std::move(s)) {}
};

Recorder::Recorder(const Document& like) {
    const DocState& from = *like.s_;
    auto scratch = std::make_shared<DocState>(from.settings);
    scratch->recording = true;
    // The colour spaces that exist before any page are used by index.
    scratch->cmyk_id = from.cmyk_id;
    scratch->icc_spaces = from.icc_spaces;
    auto rec = std::make_shared<detail::Recorded>();
    auto st = std::make_unique<SurfaceState>();
    st->doc = scratch.get();
    st->keep = scratch;
    st->rec = rec.get();
    s_ = std::make_unique<State>(std::move(scratch), std::move(rec), Surface(std::move(st)));
}

Recorder::Recorder(Recorder&&) noexcept = default;
Recorder::~Recorder() = default;

Surface& Recorder::surface() {
    return s_->surface;
}

std::uint32_t Recorder::mark() {
    State& st = *s_;
    detail::Recorded& r = *st.rec;
    r.marks.push_back({static_cast<std::uint32_t>(st.surface.s_->content.size()),
                       static_cast<std::uint32_t>(st.scratch->validation.errors().size()),
                       static_cast<std::uint32_t>(r.points.size())});
    return static_cast<std::uint32_t>(r.marks.size() - 1);
}

void Recorder::reserve_marks(std::size_t marks) {
    s_->rec->marks.reserve(marks);
}

PageRecording Recorder::finish() && {
    auto& ss = *s_->surface.s_;
    auto& r = *s_->rec;
    auto& scratch = *s_->scratch;
    while (ss.q_depth) s_->surface.pop();
    if (!ss.marked.empty() || !scratch.errors.empty()) r.usable = false;
    r.content = std::move(ss.content);
    if (scratch.settings.deflated_pages && scratch.profile.compress && r.usable) {
        quorel::Hasher128 h;
        h.write_u64(r.content.size());
        h.write_bytes(r.content.data(), r.content.size());
        const quorel::Hash128 digest = h.finish128();
        r.digest = {digest.lo, digest.hi};
        r.digested = true;
    }
    r.validations = scratch.validation.take();
    for (const auto& df : scratch.fonts) {
        detail::RecordedFont font{df.font, {df.glyphs.begin(), df.glyphs.end()}, {}};
        font.texts.assign(df.to_unicode.begin(), df.to_unicode.end());
        r.fonts.push_back(std::move(font));
    }
    ss.rec = nullptr;
    PageRecording out;
    out.r_ = std::move(s_->rec);
    s_.reset();
    return out;
}

// Replay into a page -------------------------------------------------------------

namespace {

// A resource the recording used, made again from what it keeps: its face
// for a font, its entries for a graphics state.
detail::ResourceUse recorded_use(const detail::Recorded& r, detail::ResourceUse::Kind kind,
                                 std::uint32_t arg) {
    detail::ResourceUse use{kind, {}, {}, arg};
    if (kind == detail::ResourceUse::Kind::Font || kind == detail::ResourceUse::Kind::FontFirstUse)
        use.font = r.faces[arg];
    else if (kind == detail::ResourceUse::Kind::GState)
        use.body = r.bodies[arg];
    return use;
}

// The font of the document for a face, without adding one.
const detail::DocFont* known_font(const DocState& d, const Font& font) {
    if (auto it = d.font_index.find(&font.data()); it != d.font_index.end())
        return &d.fonts[it->second];
    const std::pair face{font.data().bytes.data.data(), font.data().index};
    if (auto it = d.face_index.find(face); it != d.face_index.end()) return &d.fonts[it->second];
    return nullptr;
}

// About what a marked-content operator the replay plays between two points
// of a recording takes.
constexpr std::size_t kRoomPerPoint = 24;
// About what a spliced replay writes of its own at a use point and at a
// mark (the report's pages: 2.5 and 9 bytes).
constexpr std::size_t kOwnPerUse = 3;
constexpr std::size_t kOwnPerMark = 12;

// How far a recording has been replayed into a page.
struct Cursor {
    SurfaceState& surface;
    DocState& doc;
    const detail::Recorded& r;
    std::uint32_t& point;
    std::uint32_t& at;
    std::uint32_t& validations;
    std::uint32_t& next_use;  // the next of the recording's use points
    // Where the recorded pieces are noted rather than copied; null: copied.
    std::vector<detail::Splice>* splices;
    std::vector<detail::NamedUse>& named;
    std::vector<std::uint32_t>& named_of;

    // Appends the recorded content and validation errors up to a point.
    // Called for every use point and every mark played: the spliced piece
    // is noted in line, the copy and the errors (rare) are out of line.
    void catch_up(std::uint32_t to, std::uint32_t to_validations) {
        if (splices) {
            if (to > at) {
                const auto own_at = static_cast<std::uint32_t>(surface.content.size());
                if (!splices->empty() && splices->back().own_at == own_at &&
                    splices->back().to == at)
                    splices->back().to = to;
                else
                    splices->push_back({own_at, at, to});
            }
        } else {
            copy_to(to);
        }
        at = to;
        if (validations < to_validations) add_validations(to_validations);
    }
    [[gnu::noinline]] void copy_to(std::uint32_t to) {
        // Room for the whole recording at its first piece, with some for
        // the marks played in between: grown piece by piece, a page's
        // content was copied over and over.
        if (at == 0 && to > 0)
            surface.content.reserve(surface.content.size() + r.content.size() +
                                    kRoomPerPoint * (r.points.size() + r.marks.size()));
        surface.content.append(r.content, at, to - at);
    }
    [[gnu::noinline]] void add_validations(std::uint32_t to_validations) {
        while (validations < to_validations) doc.validation.add(r.validations[validations++]);
    }
    // Replays the use points before `end`. A mark passed without stopping
    // adds nothing of its own, its content goes with the next piece, so the
    // replay steps from one use to the next, whatever the marks between.
    void replay_points(std::size_t end) {
        end = std::min(end, r.points.size());
        if (point < end) point = static_cast<std::uint32_t>(end);
        while (next_use < end) {
            const detail::RecordPoint& p = r.points[next_use++];
            catch_up(p.at, p.validations);
            const detail::Recorded::Use& kept = r.uses[p.use];
            // A resource the page has named already is named as before.
            std::uint32_t& known = named_of[kept.distinct];
            if (known) {
                surface.content += named[known - 1].text;
                continue;
            }
            const std::size_t before = surface.content.size();
            put_resource(surface, recorded_use(r, kept.kind, kept.arg));
            named.push_back({kept.kind, kept.arg, surface.content.substr(before)});
            known = static_cast<std::uint32_t>(named.size());
        }
    }
};

// Where the replay of `recording` into the page puts the recorded pieces:
// noted as splices where the page's content is deflated beside or its
// deflated stream may be kept, else copied. Spliced, the pieces are copied
// by the deflating (which reads them anyway) or not at all, and the page's
// own content is only what the replay writes itself. A page replays one
// recording; should a second come, what the first left is spliced into the
// content and the rest is copied.
std::vector<detail::Splice>* splices_for(std::shared_ptr<const detail::Recorded>& spliced,
                                         std::vector<detail::Splice>& splices, std::string& content,
                                         const DocState& d, bool at_start,
                                         const std::shared_ptr<const detail::Recorded>& r) {
    if (spliced == r) return &splices;
    if (spliced) {
        content = spliced_content(content, *spliced, splices);
        spliced.reset();
        splices.clear();
        return nullptr;
    }
    const bool kept = r->digested && d.settings.deflated_pages;
    if (!d.profile.compress || !at_start || !(kept || d.settings.beside)) return nullptr;
    spliced = r;
    // Room for the pieces and the page's own bytes (the names at the uses,
    // what the marks play) of about a page: grown a piece at a time, both
    // were copied a dozen times a page. About as many pieces as uses, and
    // one for every few marks; a few bytes a use (a short name, or none)
    // and about a dozen a mark. The room is held until
    // the page is deflated, so it is not made larger than that.
    splices.reserve(splices.size() + r->points.size() + r->marks.size() / 4 + 1);
    content.reserve(content.size() + kOwnPerUse * r->points.size() + kOwnPerMark * r->marks.size());
    return &splices;
}

// The names a page's replay has given, for the uses of recording `r`.
void names_for(Page::State& page, const detail::Recorded& r) {
    if (page.named_in != &r) {
        page.named.clear();
        page.named_of.assign(r.distinct_uses.size(), 0);
        page.named_in = &r;
    }
}

// How far the page (whose surface is `surface`) has replayed the
// recording, and where the replay goes on.
Cursor cursor(Page::State& page, SurfaceState& surface,
              const std::shared_ptr<const detail::Recorded>& r) {
    names_for(page, *r);
    return {surface,
            *page.doc,
            *r,
            page.replay_point,
            page.replay_at,
            page.replay_validations,
            page.replay_use,
            splices_for(page.spliced, page.splices, surface.content, *page.doc,
                        page.replay_point == 0 && page.replay_at == 0, r),
            page.named,
            page.named_of};
}

}  // namespace

std::string spliced_content(std::string_view own, const detail::Recorded& recorded,
                            const std::vector<detail::Splice>& splices) {
    std::size_t size = own.size();
    for (const detail::Splice& piece : splices) size += piece.to - piece.from;
    std::string out;
    out.reserve(size);
    std::size_t taken = 0;
    for (const detail::Splice& piece : splices) {
        out.append(own.data() + taken, piece.own_at - taken);
        taken = piece.own_at;
        out.append(recorded.content, piece.from, piece.to - piece.from);
    }
    out.append(own.data() + taken, own.size() - taken);
    return out;
}

bool Page::accepts(const PageRecording& recording) const {
    if (!recording.usable()) return false;
    const DocState& d = *s_->doc;
    for (const auto& f : recording.r_->fonts) {
        const detail::DocFont* df = known_font(d, f.font);
        if (!df) continue;
        for (const auto& [glyph, text] : f.texts)
            if (glyph < df->unicode_of.size() && !df->unicode_of[glyph].empty() &&
                df->unicode_of[glyph] != text)
                return false;
    }
    return true;
}

void Page::replay_to(const PageRecording& recording, std::uint32_t mark) {
    const detail::Recorded& r = *recording.r_;
    Cursor c = cursor(*s_, *s_->surface.s_, recording.r_);
    const detail::RecordMark& at = r.marks[mark];
    c.replay_points(at.uses);
    c.catch_up(at.at, at.validations);
}

namespace {

template <class T>
bool same(std::span<const T> given, const std::vector<T>& kept) {
    return std::equal(given.begin(), given.end(), kept.begin(), kept.end());
}

// Whether a replay of `r` into this page may be kept whole for the next
// documents, or taken from the last one kept: a page that has replayed
// nothing yet, whose replay splices the recording into what a kept stream
// is named by (where the stream is not kept, nothing else is), in a document
// that checks no limit.
// The names may have been given already by a take that refused the kept
// replay on them: the replay goes on from them as it would have there.
bool replay_keepable(const Page::State& page, const SurfaceState& surface,
                     const detail::Recorded& r) {
    const DocState& d = *page.doc;
    const bool unnamed =
        page.named_in == nullptr || (page.named_in == &r && page.named_by_take == &r);
    return r.digested && d.settings.deflated_pages && d.profile.compress && !d.profile.pdfa123 &&
           r.validations.empty() && page.replay_point == 0 && page.replay_at == 0 &&
           page.replay_use == 0 && !page.spliced && unnamed && surface.q_depth == 0 &&
           surface.marked.empty();
}

// The stops, operators and properties a replay is given.
struct GivenMarks {
    std::span<const MarkedContentStop> stops;
    std::span<const MarkedContentOp> ops;
    std::span<const SpanProperties> properties;
};

// Takes the last replay of `r` kept whole where this one would write the same:
// the same operators (named by the same `marks`, or else `given` and
// compared) into the same start of a page, the recording's resources named
// as there. The names are given here as the replay would give them, in the
// same order; where one differs, they stay given and the caller replays.
bool take_kept_replay(Page::State& page, SurfaceState& surface,
                      const std::shared_ptr<const detail::Recorded>& recorded,
                      const GivenMarks* given, const std::shared_ptr<const void>& marks) {
    const detail::Recorded& r = *recorded;
    std::shared_ptr<const detail::KeptReplay> kept;
    bool same_marks = false;
    {
        std::lock_guard hold(r.replay_lock);
        kept = r.replayed;
        same_marks = kept && marks && kept->marks == marks;
    }
    DocState& d = *page.doc;
    detail::PageRec& rec = d.pages[page.index];
    if (!kept || kept->ascii != d.profile.ascii || kept->mcid_before != rec.mcid_count ||
        kept->before != surface.content)
        return false;
    if (!same_marks) {
        if (!(given && same(given->stops, kept->stops) && same(given->ops, kept->ops) &&
              same(given->properties, kept->properties)))
            return false;
        // The same operators: the caller's name for them names these now.
        if (marks) {
            std::lock_guard hold(r.replay_lock);
            kept->marks = marks;
        }
    }
    // The names, written apart from the page's content.
    names_for(page, r);
    std::string content = std::move(surface.content);
    bool named_as_kept = true;
    for (const detail::NamedUse& was : kept->named) {
        surface.content.clear();
        put_resource(surface, recorded_use(r, was.kind, was.arg));
        named_as_kept = named_as_kept && surface.content == was.text;
        page.named.push_back({was.kind, was.arg, surface.content});
    }
    page.named_of = kept->named_of;
    if (!named_as_kept) {
        surface.content = std::move(content);
        page.named_by_take = &r;
        return false;
    }
    surface.content = kept->own;
    surface.marked = kept->marked;
    page.spliced = recorded;
    page.splices = kept->splices;
    page.replay_point = page.replay_use = static_cast<std::uint32_t>(r.points.size());
    page.replay_at = static_cast<std::uint32_t>(r.content.size());
    page.replay_validations = 0;
    for (std::uint32_t i = 0; i < kept->spans; ++i) d.mcs.push_back({page.index, rec.mcid_count++});
    page.replay = std::move(kept);
    return true;
}

}  // namespace

std::optional<MarkedSpans> Page::take_marked(const PageRecording& recording,
                                             const std::shared_ptr<const void>& marks) {
    const detail::Recorded& r = *recording.r_;
    SurfaceState& surface = *s_->surface.s_;
    if (!marks || !replay_keepable(*s_, surface, r) || s_->named_by_take == &r) return std::nullopt;
    MarkedSpans spans{{static_cast<std::uint32_t>(s_->doc->mcs.size())}, 0, true};
    const std::uint32_t mcid_before = s_->doc->pages[s_->index].mcid_count;
    if (!take_kept_replay(*s_, surface, recording.r_, nullptr, marks)) return std::nullopt;
    spans.count = s_->doc->pages[s_->index].mcid_count - mcid_before;
    replay_rest(recording);
    return spans;
}

MarkedSpans Page::replay_marked(const PageRecording& recording,
                                std::span<const MarkedContentStop> stops,
                                std::span<const MarkedContentOp> ops,
                                std::span<const SpanProperties> properties,
                                std::shared_ptr<const void> marks) {
    const detail::Recorded& r = *recording.r_;
    SurfaceState& surface = *s_->surface.s_;
    MarkedSpans spans{{static_cast<std::uint32_t>(s_->doc->mcs.size())}, 0, false};
    if (!stops.empty() && stops.back().ops_end > ops.size())
        throw std::out_of_range("marked-content stops past their operators");
    static const SpanProperties kPlain;
    // A page replayed from a kept recording into each next document mostly
    // writes what it wrote there.
    const bool keepable = replay_keepable(*s_, surface, r);
    // A take that refused on the names has been tried already.
    const bool tried = s_->named_by_take == &r;
    std::shared_ptr<detail::KeptReplay> keeping;
    if (keepable) {
        const std::uint32_t mcid_before = s_->doc->pages[s_->index].mcid_count;
        const GivenMarks given{stops, ops, properties};
        if (!tried && take_kept_replay(*s_, surface, recording.r_, &given, marks)) {
            spans.count = s_->doc->pages[s_->index].mcid_count - mcid_before;
            spans.taken = true;
            replay_rest(recording);
            return spans;
        }
        keeping = std::make_shared<detail::KeptReplay>();
        keeping->before = surface.content;
        keeping->mcid_before = mcid_before;
    }
    s_->named_by_take = nullptr;
    const std::size_t validations_before = s_->doc->validation.errors().size();
    {
        Cursor c = cursor(*s_, surface, recording.r_);
        std::size_t next = 0;
        for (const MarkedContentStop& stop : stops) {
            const detail::RecordMark& at = r.marks.at(stop.mark);
            c.replay_points(at.uses);
            c.catch_up(at.at, at.validations);
            for (; next < stop.ops_end; ++next) {
                const MarkedContentOp& op = ops[next];
                switch (op.kind) {
                    case MarkedContentOp::Kind::span:
                        if (op.properties != UINT32_MAX && op.properties >= properties.size())
                            throw std::out_of_range("a span's properties past the list");
                        start_tagged(surface, op.properties == UINT32_MAX
                                                  ? kPlain
                                                  : properties[op.properties]);
                        ++spans.count;
                        break;
                    case MarkedContentOp::Kind::artifact:
                        start_artifact(surface, op.artifact);
                        break;
                    case MarkedContentOp::Kind::end:
                        end_marked_content(surface);
                        break;
                }
            }
        }
    }
    replay_rest(recording);
    if (keeping && s_->spliced == recording.r_ &&
        s_->doc->validation.errors().size() == validations_before) {
        keeping->ascii = s_->doc->profile.ascii;
        keeping->stops.assign(stops.begin(), stops.end());
        keeping->ops.assign(ops.begin(), ops.end());
        keeping->properties.assign(properties.begin(), properties.end());
        keeping->marks = std::move(marks);
        keeping->own = surface.content;
        keeping->splices = s_->splices;
        keeping->named = s_->named;
        keeping->named_of = s_->named_of;
        keeping->marked = surface.marked;
        keeping->spans = spans.count;
        s_->replay = keeping;
        std::shared_ptr<const detail::KeptReplay> old;
        std::lock_guard hold(r.replay_lock);
        old = std::exchange(r.replayed, std::move(keeping));  // freed once the lock is let go
    }
    return spans;
}

void Page::replay_rest(const PageRecording& recording) {
    const detail::Recorded& r = *recording.r_;
    Cursor c = cursor(*s_, *s_->surface.s_, recording.r_);
    c.replay_points(r.points.size());
    c.catch_up(static_cast<std::uint32_t>(r.content.size()),
               static_cast<std::uint32_t>(r.validations.size()));
    // The glyphs go into the document's fonts as drawing them there would
    // have put them: a glyph keeps the first text it was shown with.
    DocState& d = *s_->doc;
    for (const auto& f : r.fonts) {
        detail::DocFont& df = d.fonts[d.font_for(f.font)];
        const std::size_t count = f.font.data().glyph_count;
        for (std::uint16_t glyph : f.glyphs) {
            if (df.glyph_seen.size() <= glyph)
                df.glyph_seen.resize(std::max<std::size_t>(glyph + 1, count));
            if (!df.glyph_seen[glyph]) {
                df.glyph_seen[glyph] = true;
                df.glyphs.insert(glyph);
            }
        }
        for (const auto& [glyph, text] : f.texts) {
            if (df.unicode_of.size() <= glyph)
                df.unicode_of.resize(std::max<std::size_t>(glyph + 1, count));
            if (df.unicode_of[glyph].empty()) {
                df.unicode_of[glyph] = text;
                df.to_unicode.emplace(glyph, text);
            }
        }
    }
}

}  // namespace pdfw
