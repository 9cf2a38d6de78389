#include "quorel/layout/frame.hpp"
#include "quorel/layout/frame_room.hpp"
#include "quorel/layout/frame_tags_or_parents.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>

#include "font_support.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/regions.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/model/bibliography.hpp"
#include "quorel/model/cite.hpp"
#include "quorel/model/figure.hpp"
#include "quorel/model/footnote_elements.hpp"
#include "quorel/model/heading.hpp"
#include "quorel/model/link.hpp"
#include "quorel/model/outline.hpp"
#include "quorel/model/par_line_marker.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/query/counter.hpp"
#include "quorel/query/metadata.hpp"
#include "quorel/query/state.hpp"
#include "quorel/text/text_run.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel {
namespace {

AbsoluteLength pt(double n) {
    return AbsoluteLength::pt(n);
}
Point at(double x, double y) {
    return {pt(x), pt(y)};
}
Dimensions dims(double w, double h) {
    return {pt(w), pt(h)};
}

FrameEntry text_entry() {
    static const Font font = font_test::load(font_test::dejavu_sans());
    return FrameEntry(make_rc<TextRun>(font));
}

// A frame of `n` text items at (i pt, 0).
Frame with_items(FrameMode mode, std::size_t n) {
    Frame frame =
        mode == FrameMode::soft ? frame_new_soft(dims(10, 10)) : frame_new_hard(dims(10, 10));
    for (std::size_t i = 0; i < n; ++i) frame_push_item(frame, at(double(i), 0), text_entry());
    return frame;
}

TEST(Frame, PushingAChildInlinesSmallSoftFramesOnly) {
    struct Case {
        FrameMode mode;
        std::size_t child_items;
        std::size_t added;
        bool group;
    };
    const Case cases[] = {
        {FrameMode::soft, 0, 0, false}, {FrameMode::soft, 5, 5, false},
        {FrameMode::soft, 6, 1, true},  {FrameMode::hard, 0, 1, true},
        {FrameMode::hard, 2, 1, true},
    };
    for (const Case& c : cases) {
        Frame parent = with_items(FrameMode::soft, 1);
        frame_push_frame(parent, at(3, 4), with_items(c.mode, c.child_items));
        ASSERT_EQ(parent.item_count(), 1 + c.added) << c.child_items;
        if (c.added == 0) continue;
        const FrameItem& pushed = parent.items()[1];
        EXPECT_EQ(pushed.first, at(3, 4));
        EXPECT_EQ(pushed.second.kind() == FrameEntry::Kind::group, c.group);
        if (c.group) {
            const GroupEntry& group = *pushed.second.group();
            EXPECT_EQ(group.frame.kind(), c.mode);
            EXPECT_TRUE(group.transform.is_identity());
            EXPECT_FALSE(group.clip || group.label || group.parent);
        } else {
            // Inlined items move by the position, in their order.
            for (std::size_t i = 0; i < c.added; ++i)
                EXPECT_EQ(parent.items()[1 + i].first, at(3 + double(i), 4));
        }
    }
    // A soft child of any size goes into an empty parent item by item.
    Frame empty = frame_new_soft(dims(50, 50));
    frame_push_frame(empty, at(1, 1), with_items(FrameMode::soft, 8));
    EXPECT_EQ(empty.item_count(), 8u);
    EXPECT_EQ(empty.items()[7].first, at(8, 1));
}

TEST(Frame, ChildListsAreSharedMovedOrCopied) {
    // At the origin into an empty parent: the very same list.
    Frame child = with_items(FrameMode::soft, 7);
    Frame parent = frame_new_soft(dims(20, 20));
    frame_push_frame(parent, Point::zero(), child);
    EXPECT_TRUE(ptr_eq(parent.item_list(), child.item_list()));
    EXPECT_EQ(child.item_list().use_count(), 2u);

    // Elsewhere: a uniquely owned child gives up its items (the run handles
    // are moved, not counted up), a shared one is copied.
    Frame unique = with_items(FrameMode::soft, 2);
    Rc<TextRun> run = std::get<Rc<TextRun>>(unique.items()[0].second.repr());
    EXPECT_EQ(run.use_count(), 2u);
    Frame target = with_items(FrameMode::soft, 1);
    frame_push_frame(target, at(1, 0), std::move(unique));
    EXPECT_EQ(run.use_count(), 2u);
    EXPECT_EQ(target.item_count(), 3u);

    Frame shared = with_items(FrameMode::soft, 2);
    Frame keep = shared;
    Frame other = with_items(FrameMode::soft, 1);
    frame_push_frame(other, at(1, 0), shared);
    EXPECT_EQ(keep.item_count(), 2u);
    EXPECT_EQ(keep.items()[0].first, at(0, 0));  // the original did not move
    EXPECT_EQ(other.items()[1].first, at(1, 0));
    EXPECT_FALSE(ptr_eq(other.item_list(), keep.item_list()));

    // A parent and child sharing one list: the parent copies, then takes the rest.
    Frame self = with_items(FrameMode::soft, 3);
    frame_push_frame(self, at(0, 5), self);
    EXPECT_EQ(self.item_count(), 6u);
    EXPECT_EQ(self.items()[3].first, at(0, 5));
}

TEST(Frame, ChangesResetTheCachedHashAndLeaveCopiesAlone) {
    Frame frame = with_items(FrameMode::soft, 2);
    Frame copy = frame;
    frame_push_item(frame, at(9, 9), text_entry());
    EXPECT_EQ(copy.item_count(), 2u);
    EXPECT_EQ(frame.item_count(), 3u);
    EXPECT_FALSE(ptr_eq(frame.item_list(), copy.item_list()));
    EXPECT_TRUE(frame.item_list()->cached().is_zero());
}

TEST(Frame, TrimmingGivesBackTheUnusedRoomOfAListNoOneShares) {
    // Nine items pushed one by one leave room for sixteen.
    Frame frame = with_items(FrameMode::soft, 9);
    ASSERT_GT(frame.item_list()->get().capacity() - 9, frame.item_list()->get().capacity() / 4);
    const FrameItemList* list = frame.item_list().get();
    const uint64_t summary = frame_tag_kinds(frame);
    frame_trim_room(frame);
    EXPECT_EQ(frame.item_list().get(), list);
    EXPECT_EQ(frame.item_list()->get().capacity(), 9u);
    ASSERT_EQ(frame.item_count(), 9u);
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(frame.items()[i].first, at(double(i), 0));
    // The summary is of the items, not of the room: it stays.
    EXPECT_TRUE(frame.item_list()->holds_cached());
    EXPECT_EQ(frame_tag_kinds(frame), summary);

    // A list another frame holds keeps its room; so does one nearly full, and
    // a frame without items gets no list.
    Frame shared = with_items(FrameMode::soft, 9);
    const Frame keep = shared;
    frame_trim_room(shared);
    EXPECT_EQ(keep.item_list()->get().capacity(), 16u);
    Frame full = with_items(FrameMode::soft, 7);
    frame_trim_room(full);
    EXPECT_EQ(full.item_list()->get().capacity(), 8u);
    Frame empty = frame_new_soft(dims(1, 1));
    frame_trim_room(empty);
    EXPECT_FALSE(empty.item_list());
}

TEST(Frame, TagSummaryFollowsGroupsAndForgetsWrites) {
    // A kind's bit comes from a hash of its name, so two kinds may share
    // one: the second kind is whichever of two candidates has a bit apart.
    const ElementRecord* space = &SpaceElem::record();
    const bool linebreak_apart =
        frame_tag_kind_bit(&LinebreakElem::record()) != frame_tag_kind_bit(space);
    const Content other = linebreak_apart ? linebreak_shared() : parbreak_shared();
    const ElementRecord* linebreak = &other.element();
    ASSERT_NE(frame_tag_kind_bit(space), frame_tag_kind_bit(linebreak));
    Frame tagless = with_items(FrameMode::soft, 2);
    EXPECT_FALSE(frame_holds_tags(tagless));
    EXPECT_FALSE(frame_holds_tags(frame_new_soft(dims(1, 1))));

    // A start tag two groups down shows at the top, for its kind only.
    Frame inner = with_items(FrameMode::hard, 1);
    frame_push_item(inner, at(0, 0), FrameEntry(Tag::start(space_shared(), {})));
    Frame middle = frame_new_hard(dims(10, 10));
    frame_push_frame(middle, at(1, 1), inner);
    Frame top = with_items(FrameMode::soft, 1);
    frame_push_frame(top, at(2, 2), middle);
    ASSERT_EQ(top.items()[1].second.kind(), FrameEntry::Kind::group);
    EXPECT_TRUE(frame_holds_tags(top));
    EXPECT_TRUE(frame_may_hold_start(top, space));
    EXPECT_FALSE(frame_may_hold_start(top, linebreak));

    // A write forgets the summary; a copy taken before keeps its own.
    Frame before = top;
    frame_push_item(top, at(3, 3), FrameEntry(Tag::start(other, {})));
    EXPECT_TRUE(frame_may_hold_start(top, linebreak));
    EXPECT_FALSE(frame_may_hold_start(before, linebreak));
    Frame ends = with_items(FrameMode::soft, 1);
    EXPECT_FALSE(frame_holds_tags(ends));
    frame_push_item(ends, at(0, 0), FrameEntry(Tag::end(Location{}, Hash128{}, {})));
    EXPECT_TRUE(frame_holds_tags(ends));
    EXPECT_FALSE(frame_may_hold_start(ends, space));
}

TEST(Frame, KindsLookedForHaveBitsApartFromTheKindsDocumentsTag) {
    // Layout rules frames out by these kinds' bits: one shared with a kind
    // that most documents tag would have those frames walked every time.
    const std::array<const ElementRecord*, 3> looked_for{
        &FootnoteElem::record(), &CounterUpdateElem::record(), &ParLineMarkerElem::record()};
    const std::array<const ElementRecord*, 12> tagged{
        &HeadingElem::record(),  &FigureElem::record(),        &FigureCaptionElem::record(),
        &EquationElem::record(), &FootnoteEntryElem::record(), &OutlineEntryElem::record(),
        &LinkElem::record(),     &CiteElem::record(),          &BibliographyElem::record(),
        &MetadataElem::record(), &StateUpdateElem::record(),   &ParElem::record()};
    for (const ElementRecord* kind : looked_for) {
        const uint64_t bit = frame_tag_kind_bit(kind);
        EXPECT_EQ(std::popcount(bit), 1) << kind->name;
        EXPECT_EQ(bit & (kTagsKnown | kTagsAny), 0u) << kind->name;
        // Asked again (the second answer is the one kept), the same bit.
        EXPECT_EQ(frame_tag_kind_bit(kind), bit) << kind->name;
        for (const ElementRecord* other : looked_for) {
            if (other != kind) {
                EXPECT_NE(frame_tag_kind_bit(other), bit) << kind->name;
            }
        }
        for (const ElementRecord* other : tagged) {
            EXPECT_NE(frame_tag_kind_bit(other), bit) << kind->name << " and " << other->name;
        }
    }
}

TEST(Frame, GroupsWithALogicalParentShowInTheSummaryWithoutTags) {
    Frame tagless = with_items(FrameMode::soft, 2);
    EXPECT_FALSE(frame_holds_tags_or_parents(tagless));
    // A parented group two groups down, holding no tag, shows at the top
    // without making the frame hold tags.
    Frame parented = with_items(FrameMode::hard, 1);
    frame_set_parent(parented, Location{7, 1}, 1);
    Frame middle = frame_new_hard(dims(10, 10));
    frame_push_frame(middle, at(1, 1), parented);
    Frame top = with_items(FrameMode::soft, 1);
    frame_push_frame(top, at(2, 2), middle);
    EXPECT_TRUE(frame_holds_tags_or_parents(top));
    EXPECT_FALSE(frame_holds_tags(top));
    Frame tagged = with_items(FrameMode::soft, 1);
    frame_push_item(tagged, at(0, 0), FrameEntry(Tag::start(space_shared(), {})));
    EXPECT_TRUE(frame_holds_tags_or_parents(tagged));
}

TEST(Frame, WrappingNestsGroupsAndKeepsTheOuterSizeAndBaseline) {
    // Nothing to wrap: nothing changes, whatever the operation.
    Frame empty = frame_new_hard(dims(10, 20));
    frame_transform(empty, Transform::scale(Ratio::from(2.0), Ratio::from(2.0)));
    frame_clip(empty, Curve{});
    frame_label(empty, Label{InternedName::intern("a")});
    frame_set_parent(empty, Location{1, 2}, 1);
    EXPECT_EQ(empty.kind(), FrameMode::hard);
    EXPECT_FALSE(empty.has_items());

    Frame hard = with_items(FrameMode::hard, 1);
    hard.set_size(dims(10, 20));
    hard.set_baseline(pt(7));
    frame_label(hard, Label{InternedName::intern("a")});
    EXPECT_EQ(hard.kind(), FrameMode::soft);
    EXPECT_EQ(hard.size(), dims(10, 20));
    EXPECT_EQ(hard.baseline(), pt(7));
    ASSERT_EQ(hard.item_count(), 1u);
    EXPECT_EQ(hard.items()[0].first, Point::zero());
    const GroupEntry& labelled = *hard.items()[0].second.group();
    EXPECT_EQ(labelled.frame.kind(), FrameMode::hard);
    EXPECT_EQ(labelled.frame.baseline(), pt(7));
    EXPECT_EQ(labelled.label->name, InternedName::intern("a"));

    // A transform around the labelled frame is a second group.
    Transform turn = Transform::rotate(Angle::deg(90));
    frame_transform(hard, turn);
    const GroupEntry& outer = *hard.items()[0].second.group();
    EXPECT_EQ(outer.transform, turn);
    EXPECT_FALSE(outer.label);
    const GroupEntry& inner = *outer.frame.items()[0].second.group();
    EXPECT_TRUE(inner.label);
    EXPECT_TRUE(inner.transform.is_identity());

    Frame parented = with_items(FrameMode::soft, 1);
    frame_set_parent(parented, Location{5, 6}, 1);
    EXPECT_EQ(parented.items()[0].second.group()->parent, (FrameParent{Location{5, 6}, 1}));
}

TEST(Frame, ResizeShiftsByTheAlignedExtraSpace) {
    Frame frame = with_items(FrameMode::soft, 2);
    frame.set_baseline(pt(4));
    EXPECT_EQ(frame_resize(frame, dims(20, 10), FixedAlignment::Center, FixedAlignment::End),
              at(5, 0));
    EXPECT_EQ(frame.size(), dims(20, 10));
    EXPECT_EQ(frame.items()[0].first, at(5, 0));
    EXPECT_EQ(frame.items()[1].first, at(6, 0));
    EXPECT_EQ(frame.baseline(), pt(4));
    EXPECT_EQ(frame_resize(frame, dims(20, 16), FixedAlignment::End, FixedAlignment::End),
              at(0, 6));
    EXPECT_EQ(frame.baseline(), pt(10));

    // The same size changes nothing and keeps the list shared.
    Frame copy = frame;
    EXPECT_EQ(frame_resize(frame, frame.size(), FixedAlignment::End, FixedAlignment::End),
              Point::zero());
    EXPECT_TRUE(ptr_eq(frame.item_list(), copy.item_list()));
}

TEST(Frame, TranslateMovesBaselineAndItems) {
    Frame frame = with_items(FrameMode::soft, 2);
    Frame copy = frame;
    frame_translate(frame, Point::zero());
    EXPECT_TRUE(ptr_eq(frame.item_list(), copy.item_list()));

    frame.set_baseline(pt(1));
    frame_translate(frame, at(2, 3));
    EXPECT_EQ(frame.baseline(), pt(4));
    EXPECT_EQ(frame.items()[1].first, at(3, 3));
    EXPECT_EQ(copy.items()[1].first, at(1, 0));
}

TEST(Frame, UnboundedSizesAndFragmentCountsAreInternalErrors) {
    const AbsoluteLength inf = AbsoluteLength::inf();
    auto message_of = [](auto&& action) -> std::string {
        try {
            action();
        } catch (const InternalError& error) {
            return error.what();
        }
        return "";
    };
    const std::string finite = "assertion failed: size.is_finite()";
    EXPECT_EQ(message_of([&] { frame_new_soft({inf, pt(1)}); }), finite);
    EXPECT_EQ(message_of([&] { frame_new_hard({pt(1), -inf}); }), finite);
    Frame frame = with_items(FrameMode::soft, 1);
    EXPECT_EQ(message_of([&] {
                  frame_resize(frame, {inf, pt(1)}, FixedAlignment::Start, FixedAlignment::Start);
              }),
              finite);

    const std::string one = "expected exactly one frame";
    EXPECT_EQ(message_of([] { fragment_into_frame(Fragment{}); }), one);
    Fragment two = fragment_from_frame(frame_new_soft(dims(1, 1)));
    two.push_back(frame_new_soft(dims(2, 2)));
    EXPECT_EQ(message_of([&] { fragment_into_frame(std::move(two)); }), one);
    EXPECT_EQ(fragment_into_frame(fragment_from_frame(frame_new_soft(dims(3, 3)))).size(),
              dims(3, 3));
}

}  // namespace
}  // namespace quorel
