// Structural hashes of frames and what they hold: the documented byte
// stream for each item kind, and the distinctions that memo keys rest on.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "font_support.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/text/text_run.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/visualize/shape.hpp"
#include "quorel/visualize/tiling.hpp"

namespace quorel {
namespace {

AbsoluteLength pt(double v) {
    return AbsoluteLength::pt(v);
}
Point at(double x, double y) {
    return {pt(x), pt(y)};
}
Dimensions dims(double w, double h) {
    return {pt(w), pt(h)};
}

// Each overload starts a fresh hasher, so two digests are equal only if the values fed the same
// stream.
Hash128 digest(const Frame& frame) {
    Hasher128 h;
    hash_frame(frame, h);
    return h.finish128();
}
Hash128 digest(const Color& color) {
    Hasher128 h;
    hash_color(color, h);
    return h.finish128();
}
Hash128 digest(const TextRun& run) {
    Hasher128 h;
    hash(h, run);
    return h.finish128();
}

// Loaded once and shared, so runs built by `run_of` do not differ in their font handle. A later
// test loads the face a second time on purpose.
const Font& font() {
    static const Font f = *load_font_face(bytes_from_vector(font_test::dejavu_sans()), 0);
    return f;
}

// Two glyphs over the text "ab", each covering one byte. `span` goes to the first glyph and
// `span_offset` to the second, so a test can vary one field and leave the rest alone.
TextRun run_of(std::optional<Region> region = std::nullopt, uint64_t span = 0,
               uint16_t span_offset = 3) {
    TextRun run(font());
    run.size = pt(10);
    run.fill = Color::luma(0.0f);
    run.region = region;
    run.text = SharedString("ab");
    PlacedGlyph a{.x_advance = 0.6, .id = 36, .range_end = 1};
    PlacedGlyph b{
        .x_advance = 0.5, .id = 37, .range_start = 1, .range_end = 2, .span_offset = span_offset};
    run.push_glyph(a, NodeSpan{span});
    // Only this glyph is shifted; the first one has to feed zeros for its offsets.
    run.push_glyph(b, NodeSpan{7}, GlyphShift{.x_offset = 0.1, .y_offset = -0.2});
    return run;
}

// Puts the entries into a soft 40 by 30 frame at (1, 2), (2, 2) and so on. The first position is
// the one `expected_single` writes out, so the two have to change together.
Frame frame_with(std::vector<FrameEntry> entries) {
    Frame frame = Frame::soft(dims(40, 30));
    double x = 0;
    for (FrameEntry& entry : entries) frame_push_item(frame, at(x += 1, 2), std::move(entry));
    return frame;
}

// --- The documented stream, written out by hand --------------------------------

struct Stream {
    // Writes the expected bytes field by field and calls none of the hashing functions under test
    // for frames, so an accidental change of the stream shows up as a different digest.
    Hasher128 h;
    void word(uint64_t v) { h.write_u64(v); }
    void bits(double v) { h.write_f64(v); }
    void length(AbsoluteLength v) { bits(v.to_raw()); }
    void color(const Color& c) {
        // The kind comes before the four components, which go in as 32-bit floats, unlike lengths,
        // which are 64-bit.
        word(static_cast<uint64_t>(c.kind));
        for (float x : color_components4(c)) h.write_f32(x);
    }
};

// Starts the stream of each item list, the empty one included, and has to match the word that the
// frame hash uses there.
constexpr uint64_t kListTag = 0x71726c2d6974656d;

// The frame's digest around one item whose fields `item` writes after the
// kind word, at (1, 2).
template <class Item>
Hash128 expected_single(uint64_t kind, Item item, Dimensions size = dims(40, 30),
                        uint64_t mode = 0) {
    // Two hashers are needed because the item list is hashed on its own first, and the frame then
    // takes in its finished digest instead of the items' bytes. This is what allows a list to keep
    // its digest between calls.
    Stream list;
    list.word(kListTag);
    // The number of items, followed by the point and kind of the single one.
    list.word(1);
    list.length(pt(1));
    list.length(pt(2));
    list.word(kind);
    item(list);
    Stream frame;
    frame.length(size.width);
    frame.length(size.height);
    frame.word(0);  // no baseline
    frame.h.write_hash(list.h.finish128());
    // The mode comes last and outside the list digest: 0 for a soft frame, 1 for a hard one.
    frame.word(mode);
    return frame.h.finish128();
}

// An empty list still feeds its tag and a zero count.
Hash128 empty_list_hash() {
    Stream s;
    s.word(kListTag);
    s.word(0);
    return s.h.finish128();
}

TEST(FrameHash, DocumentedStreamForEachItemKind) {
    // Group: an empty hard child, the identity transform, no clip or label,
    // a parent.
    {
        // Group fields follow in this order: the child frame with its size, baseline, list digest
        // and mode, then the transform, clip, label and parent. Optional fields feed 0 when
        // absent, or 1 and then their value.
        GroupEntry group{Frame::hard(dims(5, 6))};
        group.parent = FrameParent{Location{0x1234, 0x99}, 1};
        Frame frame = frame_with({FrameEntry(std::move(group))});
        EXPECT_EQ(digest(frame), expected_single(0, [](Stream& s) {
                      s.length(pt(5));
                      s.length(pt(6));
                      s.word(0);
                      // The child contributes its list digest, just as the outer frame does, so
                      // the rule repeats at each level of nesting.
                      s.h.write_hash(empty_list_hash());
                      s.word(1);
                      // The identity transform as six numbers, with ones in the first and fourth
                      // place.
                      for (double part : {1.0, 0.0, 0.0, 1.0, 0.0, 0.0}) s.bits(part);
                      s.word(0);
                      s.word(0);
                      s.word(1);
                      s.h.write_hash(Location{0x1234, 0x99});
                      s.word(1);
                  }));
    }
    // Text.
    {
        Frame frame = frame_with({FrameEntry(make_rc<TextRun>(run_of(Region{{'C', 'H'}})))});
        EXPECT_EQ(digest(frame), expected_single(1, [](Stream& s) {
                      // The run goes in as its digest.
                      Stream r;
                      // The font is identified by the hash of its file's bytes, not by the address
                      // of the handle, so handles loaded separately can agree.
                      r.h.write_hash(font().data().source->buffer.hash());
                      r.h.write_u32(0);
                      r.length(pt(10));
                      // The fill starts with 0 for a plain colour, the same word that the
                      // rectangle below uses.
                      r.word(0);
                      r.color(Color::luma(0.0f));
                      r.word(0);  // no stroke
                      r.word(3);
                      r.h.write("en ", 3);
                      r.h.write_u8(2);
                      // The region feeds a presence word, its length and its two bytes, so an
                      // absent region cannot be mistaken for a present one.
                      r.word(1);
                      r.word(2);
                      r.h.write("CH", 2);
                      r.h.write_str("ab");
                      // The glyph count precedes the glyphs.
                      r.word(2);
                      auto glyph = [&r](uint16_t id, double xa, double xo, double yo, uint16_t a,
                                        uint16_t b, uint64_t span, uint16_t span_offset) {
                          r.h.write_u16(id);
                          r.bits(xa);
                          r.bits(xo);
                          // The vertical advance, zero for both glyphs. It sits between the
                          // horizontal and the vertical offset in the stream, so the order differs
                          // from the parameters of this lambda.
                          r.bits(0.0);
                          r.bits(yo);
                          r.h.write_u16(a);
                          r.h.write_u16(b);
                          r.word(span);
                          r.h.write_u16(span_offset);
                      };
                      glyph(36, 0.6, 0.0, 0.0, 0, 1, 0, 0);
                      glyph(37, 0.5, 0.1, -0.2, 1, 2, 7, 3);
                      // The item itself holds one hash, that of the whole run, which is why a run
                      // can be hashed once and reused by several frames.
                      s.h.write_hash(r.h.finish128());
                  }));
    }
    // Shape: a filled rectangle.
    {
        Shape rect{dims(8, 9), Paint(Color::rgb(1, 0, 0)), FillRuleMode::EvenOdd, std::nullopt};
        Frame frame = frame_with({FrameEntry(ShapeItem{make_rc<Shape>(rect), NodeSpan{42}})});
        EXPECT_EQ(digest(frame), expected_single(2, [](Stream& s) {
                      // In order: the rectangle geometry and its two sides, a present fill with
                      // its colour, the even-odd rule, an absent stroke, and the span 42.
                      s.word(1);
                      s.length(pt(8));
                      s.length(pt(9));
                      s.word(1);
                      s.word(0);
                      s.color(Color::rgb(1, 0, 0));
                      s.word(1);
                      s.word(0);
                      s.word(42);
                  }));
    }
    // Link to a URL.
    {
        Frame frame =
            frame_with({FrameEntry(LinkItem{LinkUrl{SharedString("https://x")}, dims(3, 4)})});
        EXPECT_EQ(digest(frame), expected_single(4, [](Stream& s) {
                      // The target kind, 0 for a URL, goes before the target; the size of the link
                      // area follows it.
                      s.word(0);
                      s.h.write_str("https://x");
                      s.length(pt(3));
                      s.length(pt(4));
                  }));
    }
    // End tag.
    {
        Frame frame = frame_with(
            {FrameEntry(Tag::end(Location{5, 6}, Hash128{7, 8}, TagFlags{true, false}))});
        EXPECT_EQ(digest(frame), expected_single(5, [](Stream& s) {
                      // The 1 marks an end tag. Location and key follow, and then each flag as one
                      // byte.
                      s.word(1);
                      s.h.write_hash(Location{5, 6});
                      s.h.write_hash(Hash128{7, 8});
                      s.h.write_u8(1);
                      s.h.write_u8(0);
                  }));
    }
}

// --- Distinctions ----------------------------------------------------------------

FrameEntry url_link(const char* url) {
    return FrameEntry(LinkItem{LinkUrl{SharedString(url)}, dims(3, 4)});
}

TEST(FrameHash, FramesDifferInBaselineOrderPointAndMode) {
    Frame plain = frame_with({url_link("a"), url_link("b")});
    Frame zero_baseline = plain;
    // A baseline of zero is not the same as none: an absent baseline feeds a lone 0, so a present
    // one has to feed something else even when its length is zero.
    zero_baseline.set_baseline(AbsoluteLength::zero());
    EXPECT_NE(digest(plain), digest(zero_baseline));

    // Equal items over a different block hash alike.
    Frame rebuilt = frame_with({url_link("a"), url_link("b")});
    // Needed for the next line to mean anything: with a shared block, both frames could simply
    // read the same stored digest.
    ASSERT_NE(rebuilt.item_list().get(), plain.item_list().get());
    EXPECT_EQ(digest(plain), digest(rebuilt));

    EXPECT_NE(digest(plain), digest(frame_with({url_link("b"), url_link("a")})));
    Frame moved = rebuilt;
    // The list of `rebuilt` was hashed just above and is shared with this copy. The edit therefore
    // has to separate the lists and drop the stored digest, or `moved` would still hash like
    // `plain`.
    moved.items_mut()[1].first = at(9, 9);
    EXPECT_NE(digest(plain), digest(moved));
    Frame hard = rebuilt;
    // The items are untouched here, so the difference comes from the mode word after the list
    // digest.
    hard.set_kind(FrameMode::hard);
    EXPECT_NE(digest(plain), digest(hard));
}

TEST(FrameHash, PushingIntoASharedListLeavesTheOtherHolderAlone) {
    Frame first = frame_with({url_link("a")});
    // Taking the digest also stores it in the shared list, which sets up the check that the push
    // below does not carry it along.
    const Hash128 before = digest(first);
    Frame second = first;
    ASSERT_EQ(first.item_list().get(), second.item_list().get());
    // The push has to copy the list first because `first` still holds it; writing in place would
    // add the item to both frames.
    frame_push_item(second, at(0, 0), url_link("b"));
    EXPECT_NE(first.item_list().get(), second.item_list().get());
    EXPECT_EQ(first.item_count(), 1u);
    EXPECT_EQ(first.item_list()->cached(), frame_items_hash(first));
    EXPECT_FALSE(first.item_list()->cached().is_zero());
    // The new list starts without a stored digest, since the copied one would describe it without
    // "b".
    EXPECT_TRUE(second.item_list()->cached().is_zero());
    EXPECT_EQ(digest(first), before);
    EXPECT_NE(digest(second), before);
}

TEST(FrameHash, ColoursFeedTheirTagAndNormalisedComponents) {
    // The same grey in two colour spaces stays distinct.
    EXPECT_NE(digest(Color::luma(0.5f)), digest(Color::rgb(0.5f, 0.5f, 0.5f)));
    // A hue is reduced to one turn before hashing: 370 degrees becomes 10.
    EXPECT_EQ(digest(Color::oklch(0.5f, 0.1f, 370.0f)), digest(Color::oklch(0.5f, 0.1f, 10.0f)));
}

TEST(FrameHash, TilingsHashTheirBodyThroughItsCache) {
    Frame body = frame_with({url_link("a")});
    body.set_kind(FrameMode::hard);
    Tiling tiling = make_tiling(body, dims(1, 2), Smart<RelativePlacement>::automatic());
    Hasher128 first;
    hash_tiling(tiling, first);
    // Read after `hash_tiling`, which fills this cache as a side effect.
    const Hash128 cached = tiling.record->body.cached();
    Stream expected_body;
    // The body's own tag goes before the frame, so a tiling body does not share its digest with
    // the bare frame.
    expected_body.word(TilingBody::cached_hash_tag);
    hash_frame(body, expected_body.h);
    EXPECT_EQ(cached, expected_body.h.finish128());

    Tiling twin =
        make_tiling(frame_with({url_link("a")}), dims(1, 2), Smart<RelativePlacement>::automatic());
    // The twin is built from a soft frame and turned hard before its first hash. It then holds the
    // same values as `tiling` in a record of its own, so equality cannot come from sharing.
    twin.record.make_mut().body.get_mut().frame.set_kind(FrameMode::hard);
    Hasher128 second;
    hash_tiling(twin, second);
    // Finishing a hasher does not use it up, so `first` is read again for the last comparison.
    EXPECT_EQ(first.finish128(), second.finish128());
    Hasher128 spaced;
    // The body is the same, so the difference has to come from the size, 1 by 3 instead of 1 by 2.
    hash_tiling(make_tiling(body, dims(1, 3), Smart<RelativePlacement>::automatic()), spaced);
    EXPECT_NE(first.finish128(), spaced.finish128());
}

TEST(FrameHash, TextRunsDifferInRegionAndGlyphSpans) {
    EXPECT_NE(digest(run_of()), digest(run_of(Region{{'C', 'H'}})));
    // The first pair differs in the span of glyph 0, the second in the offset within the span of
    // glyph 1.
    EXPECT_NE(digest(run_of(std::nullopt, 0)), digest(run_of(std::nullopt, 1)));
    EXPECT_NE(digest(run_of(std::nullopt, 0, 3)), digest(run_of(std::nullopt, 0, 4)));
    // Two handles of one face of one file (loaded apart) hash alike.
    TextRun other = run_of();
    // Replaces only the font handle; file bytes and face index stay equal, and these are what the
    // stream takes in.
    other.font = *load_font_face(bytes_from_vector(font_test::dejavu_sans()), 0);
    EXPECT_EQ(digest(run_of()), digest(other));
}

TEST(FrameHash, ARunKeepsItsDigestAndACopyStartsWithoutOne) {
    const Rc<TextRun> run = make_rc<TextRun>(run_of());
    const Frame page = frame_with({FrameEntry(run)});
    // Hashing the page reaches the run through its shared handle and leaves the digest stored in
    // it.
    const Hash128 first = frame_items_hash(page);
    EXPECT_EQ(run->digest.load(), digest(*run));
    // A new page over the same run hashes as before.
    EXPECT_EQ(frame_items_hash(frame_with({FrameEntry(run)})), first);
    // A copy may change: it hashes its own glyphs.
    TextRun changed = *run;
    // A copy that kept the stored digest would go on reporting it after the edit on the next line.
    EXPECT_TRUE(changed.digest.load().is_zero());
    changed.glyphs[0].x_advance = 0.7;
    // `make_rc` copies the run once more and only that copy is hashed, so `changed` itself still
    // has no digest when it is edited again below.
    const Frame other = frame_with({FrameEntry(make_rc<TextRun>(changed))});
    EXPECT_NE(frame_items_hash(other), first);
    // Putting the advance back restores the first hash, so the digest depends on the glyphs and
    // not on which run object holds them.
    changed.glyphs[0].x_advance = run->glyphs[0].x_advance;
    EXPECT_EQ(frame_items_hash(frame_with({FrameEntry(make_rc<TextRun>(changed))})), first);
}

TEST(FrameHash, LongGlyphSlicesFeedEveryFieldInOrder) {
    // More glyphs than one block of the hasher's buffer, after a write that
    // leaves part of a word pending, with negative zero and a NaN among them;
    // the shifts stop before the last glyphs, which then feed zeros.
    TextRun run(font());
    // Every field varies with `i`, so a swapped or skipped field changes the digest. The span is 1
    // up to glyph 39, changes at 40, then at 42, 45 and so on up to 147, which makes 1 + 36 = 37
    // changes.
    for (uint16_t i = 0; i < 150; ++i)
        run.push_glyph(PlacedGlyph{.x_advance = 0.5 + i,
                                   .id = uint16_t(3 * i),
                                   .range_start = i,
                                   .range_end = uint16_t(i + 2),
                                   .span_offset = uint16_t(65535 - i)},
                       NodeSpan{i < 40 ? 1u : 0x10000u + (i / 3) * 977u},
                       i >= 120 ? GlyphShift{}
                                : GlyphShift{.x_offset = i % 7 == 0 ? -0.0 : 0.25 * i,
                                             .y_offset = i == 99 ? std::nan("") : -0.125 * i,
                                             .y_advance = 1.0 / (i + 1)});
    // Glyphs 120 to 149 were pushed with a zero shift, for which the list does not grow.
    ASSERT_EQ(run.shifts.size(), 120u);
    // The default span for the first 40, then a change every third glyph.
    ASSERT_EQ(run.span_changes.size(), 1u + (150 - 42) / 3);
    // Whole, and a slice across the end of the shifts.
    for (const auto& [first, count] : {std::pair<std::size_t, std::size_t>{0, 150}, {70, 73}}) {
        Hasher128 packed, one_by_one;
        // Three bytes do not fill a word, so the packed path has to handle input that is out of
        // step with the hasher's words.
        for (Hasher128* h : {&packed, &one_by_one}) h->write("abc", 3);
        // The slice hash has to equal feeding each glyph's fields one at a time. The second slice
        // covers glyphs 70 to 142 and so passes the end of the shifts at 120.
        hash_glyph_slice(run, first, count, packed);
        for (std::size_t i = first; i < first + count; ++i) {
            const PlacedGlyph& g = run.glyphs[i];
            // The offsets are worked out again from `i` instead of being read from the run, so a
            // shift stored wrongly would also show.
            const double x_offset = i >= 120 ? 0.0 : i % 7 == 0 ? -0.0 : 0.25 * double(i);
            const double y_offset = i >= 120 ? 0.0 : i == 99 ? std::nan("") : -0.125 * double(i);
            one_by_one.write_u16(g.id);
            one_by_one.write_f64(g.x_advance);
            one_by_one.write_f64(x_offset);
            // The vertical advance again goes before the vertical offset.
            one_by_one.write_f64(i >= 120 ? 0.0 : 1.0 / double(i + 1));
            one_by_one.write_f64(y_offset);
            one_by_one.write_u16(g.range_start);
            one_by_one.write_u16(g.range_end);
            one_by_one.write_u64(i < 40 ? 1u : 0x10000u + (i / 3) * 977u);
            one_by_one.write_u16(g.span_offset);
        }
        EXPECT_EQ(packed.finish128(), one_by_one.finish128()) << first;
    }
}

TEST(FrameHash, GlyphShiftsCountWhereverTheyAreKept) {
    // A run that keeps zero shifts for its glyphs is the run that keeps none,
    // in its hash and its glyph equality; any non-zero bit (a negative zero
    // too) makes another run.
    TextRun plain = run_of();
    // `run_of` gives its second glyph a shift, so the list has to be emptied before the run counts
    // as unshifted.
    plain.shifts.clear();
    TextRun zeros = plain;
    zeros.shifts.assign(2, GlyphShift{});
    EXPECT_EQ(digest(plain), digest(zeros));
    EXPECT_TRUE(plain.same_glyphs(zeros));
    EXPECT_TRUE(zeros.same_glyphs(plain));
    // One case per field. Negative zero compares equal to zero as a number, so the comparison has
    // to look at bits to tell the first case apart.
    for (const GlyphShift& shift : {GlyphShift{.x_offset = -0.0}, GlyphShift{.y_offset = 1e-300},
                                    GlyphShift{.y_advance = 2}}) {
        TextRun shifted = plain;
        // Setting a shift on glyph 1 of a run with an empty list makes the list grow to reach it.
        shifted.set_shift(1, shift);
        EXPECT_NE(digest(plain), digest(shifted));
        // Equality is tried with the shorter list on either side, since each side may be the one
        // that lacks entries.
        EXPECT_FALSE(plain.same_glyphs(shifted));
        EXPECT_FALSE(shifted.same_glyphs(zeros));
        EXPECT_TRUE(shifted.same_glyphs(shifted));
    }
    // Setting a zero shift past the list keeps no shift.
    plain.set_shift(1, GlyphShift{});
    EXPECT_TRUE(plain.shifts.empty());
}

TEST(FrameHash, RunsWithEmptyGlyphOrShiftListsCompare) {
    // Lists never filled have no storage: two runs without glyphs are the
    // same glyphs, and so are runs whose glyphs never had a shift.
    const TextRun empty(font()), other_empty(font());
    EXPECT_TRUE(empty.same_glyphs(other_empty));
    EXPECT_FALSE(empty.same_glyphs(run_of()));
    TextRun unshifted(font()), also_unshifted(font());
    for (TextRun* run : {&unshifted, &also_unshifted}) run->push_glyph(PlacedGlyph{.id = 36});
    ASSERT_TRUE(unshifted.shifts.empty());
    EXPECT_TRUE(unshifted.same_glyphs(also_unshifted));
    // From here one run has a shift list and the other has none, and both directions have to
    // notice.
    also_unshifted.set_shift(0, GlyphShift{.y_advance = 1});
    EXPECT_FALSE(unshifted.same_glyphs(also_unshifted));
    EXPECT_FALSE(also_unshifted.same_glyphs(unshifted));
}

TEST(FrameHash, GlyphSpansAreKeptWhereTheyChange) {
    TextRun run(font());
    const NodeSpan a{0x10005}, b{0x20007};
    // Changes fall at glyphs 2, 5, 6 and 7, hence four entries. The leading glyphs with the
    // default span need none, while returning to the default at glyph 6 does.
    for (NodeSpan span : {NodeSpan{}, NodeSpan{}, a, a, a, b, NodeSpan{}, b})
        run.push_glyph(PlacedGlyph{.x_advance = 0.5}, span);
    ASSERT_EQ(run.span_changes.size(), 4u);
    const uint64_t expected[] = {1, 1, a.bits, a.bits, a.bits, b.bits, 1, b.bits};
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(run.span(i).bits, expected[i]) << i;
    // A change that changes nothing, set by hand, is the same run.
    TextRun redundant = run;
    // The extra entry repeats span a at glyph 3, inside the stretch that starts at 2, and it is
    // inserted so that the list stays sorted by glyph.
    redundant.span_changes.insert(redundant.span_changes.begin() + 1, GlyphSpanChange{3, a});
    // Both equality and hash go by the span each glyph ends up with, not by how the changes are
    // listed.
    EXPECT_TRUE(run.same_glyphs(redundant));
    EXPECT_EQ(digest(run), digest(redundant));
    TextRun moved = run;
    // Entry 1 is the change to b at glyph 5, so moving it to 6 alters the span of one glyph
    // without altering the number of entries.
    moved.span_changes[1].first = 6;  // glyph 5 keeps span a
    EXPECT_FALSE(run.same_glyphs(moved));
    EXPECT_NE(digest(run), digest(moved));
    // Replaces the spans of all glyphs, whatever changes were listed before.
    run.set_spans(b);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(run.span(i).bits, b.bits);
}

TEST(FrameHash, LinkTargetsAndTagFormsDiffer) {
    // The three links share their size and position, so only the kind and value of the target can
    // separate them.
    const Frame url = frame_with({url_link("a")});
    const Frame position =
        frame_with({FrameEntry(LinkItem{PagePosition{1, at(0, 0)}, dims(3, 4)})});
    const Frame location = frame_with({FrameEntry(LinkItem{Location{1, 0}, dims(3, 4)})});
    EXPECT_NE(digest(url), digest(position));
    EXPECT_NE(digest(url), digest(location));
    EXPECT_NE(digest(position), digest(location));

    Content element = content_with_location(space_shared(), Location{0x55, 1});
    const TagFlags flags{true, true};
    // Both tags carry the same location and flags, and still the start and the end have to differ.
    EXPECT_NE(digest(frame_with({FrameEntry(Tag::start(element, flags))})),
              digest(frame_with({FrameEntry(Tag::end(Location{0x55, 1}, Hash128{}, flags))})));
}

TEST(FrameHash, ThreadsHashingOneFrameAgree) {
    // The page holds 20 groups of 10 runs, each run an object of its own, and nothing is hashed
    // before the threads start. They therefore begin with empty caches and may fill the same ones
    // at the same time.
    Frame page = Frame::hard(dims(100, 100));
    for (int g = 0; g < 20; ++g) {
        Frame group = Frame::hard(dims(10, 10));
        for (int i = 0; i < 10; ++i)
            frame_push_item(group, at(i, 0), FrameEntry(make_rc<TextRun>(run_of())));
        frame_push_item(page, at(0, g), FrameEntry(GroupEntry{std::move(group)}));
    }
    // Sized before the threads start, so each one writes to its own slot and the vector does not
    // move.
    std::vector<Hash128> results(8);
    std::vector<std::thread> threads;
    // `t` is captured by value because the loop goes on changing it while the threads run.
    for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] { results[t] = digest(page); });
    // The results may be read only after all threads have been joined.
    for (std::thread& thread : threads) thread.join();
    for (const Hash128& result : results) EXPECT_EQ(result, results[0]);
}

}  // namespace
}  // namespace quorel
