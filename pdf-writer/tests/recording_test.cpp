#include "pdfw/recording.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "support.hpp"

namespace pdfw {
namespace {

// What the caller does at a point of a page: begin a tagged span (with a
// language: with properties), an artifact, end the innermost, or nothing
// (the replay passes the mark without stopping there).
// A span with an alternative text longer than the archival formats allow
// (TagLongAlt) is for the checks of their limits.
enum class Act { Tag, TagInLanguage, TagLongAlt, Artifact, End, None };

// A page's drawing; `at` is where the caller acts on the surface.
using Drawing = std::function<void(Surface&, const std::function<void(Act)>& at)>;

SpanProperties in_language() {
    SpanProperties p;
    p.lang = "de-CH";
    return p;
}

SpanProperties long_alt() {
    SpanProperties p;
    p.alt = std::string(40000, 'x');
    return p;
}

void act(Surface& s, Act a) {
    if (a == Act::Tag)
        s.start_tagged();
    else if (a == Act::TagInLanguage)
        s.start_tagged(in_language());
    else if (a == Act::TagLongAlt)
        s.start_tagged(long_alt());
    else if (a == Act::Artifact)
        s.start_artifact(ArtifactKind::Header);
    else if (a == Act::End)
        s.end_marked_content();
}

// The operator that a marked replay writes for `a`.
MarkedContentOp op_of(Act a, std::vector<SpanProperties>& properties) {
    switch (a) {
        case Act::Tag:
            return {MarkedContentOp::Kind::span};
        case Act::TagInLanguage:
            properties.push_back(in_language());
            return {MarkedContentOp::Kind::span, ArtifactKind::Other,
                    std::uint32_t(properties.size() - 1)};
        case Act::TagLongAlt:
            properties.push_back(long_alt());
            return {MarkedContentOp::Kind::span, ArtifactKind::Other,
                    std::uint32_t(properties.size() - 1)};
        case Act::Artifact:
            return {MarkedContentOp::Kind::artifact, ArtifactKind::Header};
        default:
            return {MarkedContentOp::Kind::end};
    }
}

Path box(float x, float y) {
    PathBuilder b;
    b.push_rect({x, y, x + 20, y + 10});
    return *std::move(b).finish();
}

std::vector<Glyph> glyphs(std::initializer_list<std::uint16_t> ids) {
    std::vector<Glyph> out;
    std::uint16_t at = 0;
    for (auto id : ids) {
        out.push_back({id, at, std::uint16_t(at + 1), 7, 0, 0, {}});
        ++at;
    }
    return out;
}

using Finished = std::expected<std::vector<std::uint8_t>, Error>;

Finished drawn(const Settings& settings, const std::vector<Drawing>& pages) {
    Document doc(settings);
    for (const auto& draw : pages) {
        Page p = doc.start_page({{200, 100}, std::nullopt});
        draw(p.surface(), [&](Act a) { act(p.surface(), a); });
        std::move(p).finish();
    }
    return std::move(doc).finish();
}

// Every page recorded beside the document first, then replayed in order:
// mark by mark with the caller's calls on the surface between, or in one
// pass with the operators given at the marks.
enum class Replay { ByMark, OnePass };

Finished replayed(const Settings& settings, const std::vector<Drawing>& pages,
                  Replay how = Replay::ByMark) {
    Document doc(settings);
    std::vector<std::pair<PageRecording, std::vector<std::pair<std::uint32_t, Act>>>> records;
    for (const auto& draw : pages) {
        Recorder r(doc);
        std::vector<std::pair<std::uint32_t, Act>> acts;
        draw(r.surface(), [&](Act a) { acts.emplace_back(r.mark(), a); });
        records.emplace_back(std::move(r).finish(), std::move(acts));
    }
    std::uint32_t spans = 0;
    for (const auto& [recording, acts] : records) {
        Page p = doc.start_page({{200, 100}, std::nullopt});
        EXPECT_TRUE(p.accepts(recording));
        if (how == Replay::OnePass) {
            std::vector<MarkedContentStop> stops;
            std::vector<MarkedContentOp> ops;
            std::vector<SpanProperties> properties;
            std::uint32_t begun = 0;
            for (const auto& [mark, a] : acts) {
                if (a == Act::None) continue;
                ops.push_back(op_of(a, properties));
                begun += ops.back().kind == MarkedContentOp::Kind::span;
                stops.push_back({mark, std::uint32_t(ops.size())});
            }
            const MarkedSpans made = p.replay_marked(recording, stops, ops, properties);
            EXPECT_EQ(made.first.value, spans);
            EXPECT_EQ(made.count, begun);
            spans += begun;
            std::move(p).finish();
            continue;
        }
        for (const auto& [mark, a] : acts) {
            if (a == Act::None) continue;
            p.replay_to(recording, mark);
            act(p.surface(), a);
        }
        p.replay_rest(recording);
        std::move(p).finish();
    }
    return std::move(doc).finish();
}

std::vector<ValidationKind> kinds(const Finished& f) {
    std::vector<ValidationKind> out;
    if (f) return out;
    if (const auto* v = std::get_if<errors::Validation>(&f.error()))
        for (const auto& e : v->errors) out.push_back(e.kind);
    return out;
}

// Object numbers, resource names, colour spaces, graphics states, glyph sets
// and marked-content numbers come out as drawing the pages in place gives
// them, whichever page first uses a resource, and so do validation errors.
TEST(Recording, ReplayedPagesAreTheBytesOfDrawnPages) {
    const Font sans = test::font();
    const Font serif = test::font("DejaVuSerif.ttf");
    const std::vector<Drawing> pages = {
        [&](Surface& s, const auto& at) {
            at(Act::Tag);
            s.draw_glyphs({10, 20}, glyphs({36, 37, 38}), sans, "ABC", 12, Fill{}, std::nullopt);
            at(Act::End);
            s.push_transform(Transform{1, 0, 0, 1, 5, 5});
            s.draw_path(box(10, 40), Fill{Color::rgb(200, 10, 10), 0.5f}, std::nullopt);
        },
        [&](Surface& s, const auto& at) {
            Stroke stroke;
            stroke.paint = Color::luma(90);
            s.draw_path(box(50, 50), std::nullopt, stroke);
            at(Act::Tag);
            s.draw_glyphs({10, 20}, glyphs({36, 40}), serif, "AE", 10,
                          Fill{Color::rgb(0, 0, 255), 0.25f}, std::nullopt);
            s.draw_glyphs({10, 40}, glyphs({36, 41}), sans, "AF", 12, Fill{}, std::nullopt);
            at(Act::End);
            s.draw_path(box(10, 60), Fill{Color::rgb(200, 10, 10), 0.5f}, std::nullopt);
        },
        // Marks passed without stopping, between and beside resource uses:
        // the replay goes from one mark it stops at to the next in one step.
        [&](Surface& s, const auto& at) {
            at(Act::None);
            s.draw_glyphs({10, 20}, glyphs({36, 42}), serif, "AG", 10, Fill{}, std::nullopt);
            at(Act::None);
            s.draw_path(box(10, 30), Fill{Color::rgb(0, 90, 0), 0.75f}, std::nullopt);
            at(Act::Tag);
            at(Act::None);
            s.draw_glyphs({10, 40}, glyphs({43}), sans, "H", 12, Fill{}, std::nullopt);
            at(Act::None);
            s.draw_glyphs({10, 50}, glyphs({44}), serif, "I", 12, Fill{}, std::nullopt);
            at(Act::End);
            at(Act::None);
            s.draw_path(box(10, 70), Fill{Color::rgb(200, 10, 10), 0.5f}, std::nullopt);
            at(Act::None);
        },
        // Several operators at one point, nested, with properties, and an
        // artifact around a resource's first use on the page.
        [&](Surface& s, const auto& at) {
            at(Act::Artifact);
            s.draw_path(box(10, 10), Fill{Color::rgb(0, 90, 0), 0.75f}, std::nullopt);
            at(Act::End);
            at(Act::Tag);
            at(Act::TagInLanguage);
            s.draw_glyphs({10, 40}, glyphs({45}), sans, "J", 12, Fill{}, std::nullopt);
            at(Act::End);
            at(Act::End);
            at(Act::TagInLanguage);
            s.draw_glyphs({10, 60}, glyphs({46}), serif, "K", 12, Fill{}, std::nullopt);
        },
    };
    Settings tagged;
    tagged.tagged = true;
    Settings archival;
    archival.validator = Validator::PdfA2b;
    Settings transparency_refused;  // fails: PDF/A-1 has no transparency
    transparency_refused.validator = Validator::PdfA1b;
    // Deflated beside, a replayed page's content is its own bytes with the
    // recording's pieces spliced in by the deflating.
    test::ThreadBeside threads;
    Settings tagged_beside = tagged;
    tagged_beside.beside = &threads;
    Settings archival_beside = archival;
    archival_beside.beside = &threads;
    for (const Settings& settings :
         {Settings{}, tagged, archival, transparency_refused, tagged_beside, archival_beside}) {
        const Finished a = drawn(settings, pages);
        for (const Replay how : {Replay::ByMark, Replay::OnePass}) {
            const Finished b = replayed(settings, pages, how);
            ASSERT_EQ(a.has_value(), b.has_value()) << int(settings.validator);
            if (a) {
                EXPECT_EQ(*a, *b) << int(settings.validator) << " replay " << int(how) << " beside "
                                  << bool(settings.beside);
            }
            EXPECT_EQ(kinds(a), kinds(b));
        }
    }
    EXPECT_FALSE(drawn(transparency_refused, pages));
}

// Where the deflated streams of replayed pages are kept, a page takes its
// kept stream only where its bytes come out as before: the same recording
// after another page, which gives it other resource names, is deflated again.
TEST(Recording, KeptStreamsOfReplayedPagesFollowWhatTheReplayWrites) {
    const Font sans = test::font();
    const Font serif = test::font("DejaVuSerif.ttf");
    const Drawing page = [&](Surface& s, const auto& at) {
        at(Act::Tag);
        s.draw_glyphs({10, 20}, glyphs({36, 37}), sans, "AB", 12, Fill{}, std::nullopt);
        at(Act::End);
        s.draw_path(box(10, 40), Fill{Color::rgb(200, 10, 10), 0.5f}, std::nullopt);
    };
    const Drawing other_font_first = [&](Surface& s, const auto& at) {
        at(Act::Tag);
        s.draw_glyphs({10, 20}, glyphs({36}), serif, "A", 12, Fill{}, std::nullopt);
        at(Act::End);
    };
    const std::vector<std::vector<Drawing>> exports = {
        {page}, {page}, {other_font_first, page}, {page, page}};
    for (const bool on_threads : {false, true}) {
        test::ThreadBeside threads;
        test::CountingPages kept;
        Settings plain;
        plain.tagged = true;
        plain.beside = on_threads ? &threads : nullptr;
        Settings cached = plain;
        cached.deflated_pages = &kept;
        for (const Replay how : {Replay::ByMark, Replay::OnePass}) {
            for (const auto& pages : exports) {
                const Finished a = drawn(plain, pages), b = replayed(cached, pages, how);
                ASSERT_TRUE(a && b);
                EXPECT_EQ(*a, *b) << pages.size() << " pages, on threads " << on_threads
                                  << ", replay " << int(how);
            }
        }
        // The second export's page, the last export's two; then all of the
        // one pass's, which writes what the replay mark by mark wrote.
        EXPECT_EQ(kept.found, 3 + 6);
        EXPECT_EQ(kept.missed, 3);
    }
}

// A page of a document: a drawing, its size, and what the caller does at
// each of its marks in turn.
struct Placed {
    const Drawing* draw;
    const PageRecording* recording;  // the drawing recorded once
    std::vector<Act> acts;
    float height = 100;
    bool drawn_after = false;  // a box drawn on the page after its drawing
    // The caller's name for its operators, where it gives one (taken by it
    // first, then replayed with it).
    std::shared_ptr<const void> marks = nullptr;
};

void draw_after(const Placed& placed, Surface& s) {
    if (placed.drawn_after) s.draw_path(box(100, 50), Fill{}, std::nullopt);
}

Finished drawn_acting(const Settings& settings, const std::vector<Placed>& pages) {
    Document doc(settings);
    for (const Placed& placed : pages) {
        Page p = doc.start_page({{200, placed.height}, std::nullopt});
        std::size_t next = 0;
        (*placed.draw)(p.surface(), [&](Act) { act(p.surface(), placed.acts.at(next++)); });
        draw_after(placed, p.surface());
        std::move(p).finish();
    }
    return std::move(doc).finish();
}

// The pages replayed in one pass from recordings made once, as an editor's
// exports replay the pages kept from the last; `taken` counts the pages
// whose bytes were taken from an earlier replay.
// `by_marks`, where given, counts those taken by the caller's marks alone.
Finished replayed_acting(const Settings& settings, const std::vector<Placed>& pages, int& taken,
                         int* by_marks = nullptr) {
    Document doc(settings);
    for (const Placed& placed : pages) {
        Page p = doc.start_page({{200, placed.height}, std::nullopt});
        if (placed.marks) {
            if (const std::optional<MarkedSpans> spans =
                    p.take_marked(*placed.recording, placed.marks)) {
                EXPECT_TRUE(spans->taken);
                ++taken;
                if (by_marks) ++*by_marks;
                draw_after(placed, p.surface());
                std::move(p).finish();
                continue;
            }
        }
        std::vector<MarkedContentStop> stops;
        std::vector<MarkedContentOp> ops;
        std::vector<SpanProperties> properties;
        for (std::uint32_t mark = 0; mark < placed.acts.size(); ++mark) {
            if (placed.acts[mark] == Act::None) continue;
            ops.push_back(op_of(placed.acts[mark], properties));
            stops.push_back({mark, std::uint32_t(ops.size())});
        }
        taken += p.replay_marked(*placed.recording, stops, ops, properties, placed.marks).taken;
        draw_after(placed, p.surface());
        std::move(p).finish();
    }
    return std::move(doc).finish();
}

PageRecording record_once(const Settings& settings, const Drawing& draw) {
    Document like(settings);
    Recorder r(like);
    draw(r.surface(), [&](Act) { r.mark(); });
    return std::move(r).finish();
}

// The pages the replays below are kept from, with a mark before and after
// each drawing: sans text over a translucent box, and with `third_run` more
// text under it.
Drawing text_and_box(bool third_run) {
    return [sans = test::font(), third_run](Surface& s, const auto& at) {
        at(Act::None);
        s.draw_glyphs({10, 20}, glyphs({36, 37}), sans, "AB", 12, Fill{}, std::nullopt);
        at(Act::None);
        s.draw_path(box(10, 40), Fill{Color::rgb(200, 10, 10), 0.5f}, std::nullopt);
        at(Act::None);
        if (!third_run) return;
        s.draw_glyphs({10, 60}, glyphs({38}), sans, "C", 12, Fill{}, std::nullopt);
        at(Act::None);
    };
}

// A serif run: a page whose font, drawn first, numbers the sans font after it.
Drawing serif_text() {
    return [serif = test::font("DejaVuSerif.ttf")](Surface& s, const auto& at) {
        at(Act::None);
        s.draw_glyphs({10, 20}, glyphs({36}), serif, "A", 12, Fill{}, std::nullopt);
        at(Act::None);
    };
}

// Tagged documents whose pages' deflated streams are kept in `kept`, their
// independent work run on `beside` when one is given.
Settings tagged_keeping(Beside* beside, test::CountingPages& kept) {
    Settings settings;
    settings.tagged = true;
    settings.beside = beside;
    settings.deflated_pages = &kept;
    return settings;
}

// A recording kept across documents is replayed into a page whole, from
// what its last replay wrote, only where that replay's bytes hold: the
// same operators at its marks, the same start of the page, and the same
// names for its resources (another page first gives its fonts other
// numbers). Such a page's stream is found by the name its bytes were kept
// under, unless the page was drawn on after. In a document whose limits
// are checked nothing is taken: a limit reported once would not be
// reported where the page was taken.
TEST(Recording, AReplayIsTakenWholeOnlyWhereItWritesTheSame) {
    const Font sans = test::font();
    const Drawing a = text_and_box(true);
    const Drawing b = [&](Surface& s, const auto& at) {
        at(Act::None);
        s.draw_glyphs({10, 20}, glyphs({39}), sans, "D", 12, Fill{}, std::nullopt);
        at(Act::None);
    };
    const Drawing serif_first = serif_text();
    const std::vector<Act> tags = {Act::Tag, Act::End, Act::Tag, Act::End};
    const std::vector<Act> other_tags = {Act::TagInLanguage, Act::End, Act::Artifact, Act::End};
    const std::vector<Act> tag = {Act::Tag, Act::End};
    for (const bool on_threads : {false, true}) {
        test::ThreadBeside threads;
        test::CountingPages kept;
        const Settings settings = tagged_keeping(on_threads ? &threads : nullptr, kept);
        const PageRecording ra = record_once(settings, a), rb = record_once(settings, b),
                            rs = record_once(settings, serif_first);
        const struct {
            std::vector<Placed> pages;
            int taken;
        } exports[] = {
            {{{&a, &ra, tags}, {&b, &rb, tag}}, 0},
            {{{&a, &ra, tags}, {&b, &rb, tag}}, 2},
            // The sans font numbered after the serif one: a's names differ.
            {{{&serif_first, &rs, tag}, {&a, &ra, tags}}, 0},
            {{{&a, &ra, tags}, {&b, &rb, tag}}, 1},  // a was last replayed after the serif page
            {{{&a, &ra, other_tags}, {&b, &rb, tag}}, 1},
            {{{&a, &ra, other_tags}, {&b, &rb, tag}}, 2},
            {{{&a, &ra, other_tags, 150}, {&b, &rb, tag}}, 1},  // a taller page starts otherwise
            {{{&a, &ra, other_tags, 150}, {&b, &rb, tag}}, 2},
            // Taken, then drawn on: its stream is not the one its bytes had.
            {{{&a, &ra, other_tags, 150, true}, {&b, &rb, tag}}, 2},
            {{{&a, &ra, other_tags, 150}, {&b, &rb, tag}}, 2},
        };
        int at = 0;
        for (const auto& [pages, expected] : exports) {
            int taken = 0;
            const Finished drawn = drawn_acting(settings, pages);
            const Finished replayed = replayed_acting(settings, pages, taken);
            ASSERT_TRUE(drawn && replayed);
            EXPECT_EQ(*drawn, *replayed) << "export " << at << ", on threads " << on_threads;
            EXPECT_EQ(taken, expected) << "export " << at << ", on threads " << on_threads;
            ++at;
        }
    }
    // PDF/A-2b: the second page's long text is not reported again in the
    // first document, and must be in the second, which has only that page.
    test::CountingPages kept;
    Settings archival;
    archival.tagged = true;
    archival.validator = Validator::PdfA2b;
    archival.deflated_pages = &kept;
    const PageRecording ra = record_once(archival, a), rb = record_once(archival, b);
    const std::vector<Act> long_alt_tag = {Act::TagLongAlt, Act::End};
    const std::vector<Act> long_alt_tags = {Act::TagLongAlt, Act::End, Act::Tag, Act::End};
    for (const std::vector<Placed>& pages :
         {std::vector<Placed>{{&a, &ra, long_alt_tags}, {&b, &rb, long_alt_tag}},
          std::vector<Placed>{{&b, &rb, long_alt_tag}}}) {
        int taken = 0;
        const Finished drawn = drawn_acting(archival, pages);
        const Finished replayed = replayed_acting(archival, pages, taken);
        const std::vector<ValidationKind> found = kinds(drawn);
        EXPECT_NE(std::find(found.begin(), found.end(), ValidationKind::StringTooLong),
                  found.end());
        EXPECT_EQ(kinds(replayed), kinds(drawn)) << pages.size() << " pages";
        EXPECT_EQ(taken, 0);
    }
}

// A replay named by the caller's marks is taken by that name alone only
// from the replay kept with the same marks, or named by them when a replay
// with them compared its operators and took it, and only where the page
// starts and names its resources as there; a take refused on the names
// leaves the replay to go on from them and be kept.
TEST(Recording, AReplayIsTakenByItsMarksOnlyFromTheReplayKeptWithThem) {
    const Drawing a = text_and_box(false);
    const Drawing serif_first = serif_text();
    const std::vector<Act> tags = {Act::Tag, Act::End, Act::None};
    const std::vector<Act> other_tags = {Act::TagInLanguage, Act::End, Act::None};
    const std::vector<Act> tag = {Act::Tag, Act::End};
    const auto first = std::make_shared<const int>(1), second = std::make_shared<const int>(2),
               third = std::make_shared<const int>(3);
    for (const bool on_threads : {false, true}) {
        test::ThreadBeside threads;
        test::CountingPages kept;
        const Settings settings = tagged_keeping(on_threads ? &threads : nullptr, kept);
        const PageRecording ra = record_once(settings, a), rs = record_once(settings, serif_first);
        const struct {
            std::vector<Placed> pages;
            int taken, by_marks;
        } exports[] = {
            {{{&a, &ra, tags, 100, false, first}}, 0, 0},
            {{{&a, &ra, tags, 100, false, first}}, 1, 1},
            // Other operators under other marks: kept with those instead.
            {{{&a, &ra, other_tags, 100, false, second}}, 0, 0},
            {{{&a, &ra, other_tags, 100, false, second}}, 1, 1},
            // The first marks again: what was kept with them is gone.
            {{{&a, &ra, tags, 100, false, first}}, 0, 0},
            // Kept without marks, taken by comparing, named by the marks then.
            {{{&a, &ra, other_tags}}, 0, 0},
            {{{&a, &ra, other_tags, 100, false, third}}, 1, 0},
            {{{&a, &ra, other_tags, 100, false, third}}, 1, 1},
            // The same marks on a taller page: it starts otherwise.
            {{{&a, &ra, other_tags, 150, false, third}}, 0, 0},
            {{{&a, &ra, other_tags, 150, false, third}}, 1, 1},
            // The sans font numbered after the serif one: the names differ,
            // and the replay made from them is kept for the next export.
            {{{&serif_first, &rs, tag}, {&a, &ra, other_tags, 150, false, third}}, 0, 0},
            {{{&serif_first, &rs, tag}, {&a, &ra, other_tags, 150, false, third}}, 2, 1},
            // Taken, then drawn on.
            {{{&serif_first, &rs, tag}, {&a, &ra, other_tags, 150, true, third}}, 2, 1},
        };
        int at = 0;
        for (const auto& [pages, expected, expected_by_marks] : exports) {
            int taken = 0, by_marks = 0;
            const Finished drawn = drawn_acting(settings, pages);
            const Finished replayed = replayed_acting(settings, pages, taken, &by_marks);
            ASSERT_TRUE(drawn && replayed);
            EXPECT_EQ(*drawn, *replayed) << "export " << at << ", on threads " << on_threads;
            EXPECT_EQ(taken, expected) << "export " << at << ", on threads " << on_threads;
            EXPECT_EQ(by_marks, expected_by_marks)
                << "export " << at << ", on threads " << on_threads;
            ++at;
        }
    }
}

// A glyph keeps the text it was first shown with, and a page drawn with
// another text for it would show that text as actual text: a recording that
// assumed otherwise is refused, so the caller draws that page in place.
TEST(Recording, AGlyphTextThatDisagreesWithAnEarlierPageIsRefused) {
    const Font sans = test::font();
    auto record = [&](Document& doc, const char* text) {
        Recorder r(doc);
        r.surface().draw_glyphs({10, 20}, glyphs({36}), sans, text, 12, Fill{}, std::nullopt);
        return std::move(r).finish();
    };
    Document doc(Settings{});
    const PageRecording same = record(doc, "A"), other = record(doc, "Q");
    Page first = doc.start_page({{200, 100}, std::nullopt});
    EXPECT_TRUE(first.accepts(other));
    first.surface().draw_glyphs({10, 20}, glyphs({36}), sans, "A", 12, Fill{}, std::nullopt);
    std::move(first).finish();
    Page second = doc.start_page({{200, 100}, std::nullopt});
    EXPECT_TRUE(second.accepts(same));
    EXPECT_FALSE(second.accepts(other));
}

// Drawing that needs the document's own objects cannot be recorded.
TEST(Recording, DrawingThatNeedsTheDocumentIsUnusable) {
    const std::pair<const char*, std::function<void(Surface&)>> cases[] = {
        {"gradient",
         [](Surface& s) {
             LinearGradient g{
                 {0, 0}, {10, 0}, {}, {{0, Color::luma(0), 1}, {1, Color::luma(255), 1}}};
             s.draw_path(box(0, 0), Fill{g}, std::nullopt);
         }},
        {"stream",
         [](Surface& s) {
             (void)std::move(s.start_stream({10, 10})).finish_stream();
         }},
        {"marked content", [](Surface& s) { s.start_tagged(); }},
        {"artifact", [](Surface& s) { s.start_artifact(ArtifactKind::Other); }},
    };
    Document doc(Settings{});
    for (const auto& [name, draw] : cases) {
        Recorder r(doc);
        draw(r.surface());
        EXPECT_FALSE(std::move(r).finish().usable()) << name;
    }
    Recorder plain(doc);
    plain.surface().draw_path(box(0, 0), Fill{}, std::nullopt);
    EXPECT_TRUE(std::move(plain).finish().usable());
}

}  // namespace
}  // namespace pdfw
