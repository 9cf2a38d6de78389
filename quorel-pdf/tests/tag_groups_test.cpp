// The tagger's group store, typed id vectors and figure tags.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/model/figure.hpp"
#include "quorel/utils/internal_error.hpp"
#include "tags/context/figure.hpp"
#include "tags/groups.hpp"
#include "tags/util/idvec.hpp"

namespace quorel::pdf::tags {
namespace {

// The concept turns the question whether `v.get(id)` compiles into a bool, so that a rejected id
// type can be asserted on instead of breaking the build.
template <class V, class I>
concept IndexableBy = requires(const V& v, I id) {
    v.get(id);
};

TEST(IdVec, IdsArePositionsAndTypedPerVector) {
    IdVec<int, GroupId> v;
    // The returned id is the item's zero-based position: 7, 8 and 9 get the ids 0, 1 and 2.
    EXPECT_EQ(v.push(7), GroupId{0});
    EXPECT_EQ(v.push(8), GroupId{1});
    EXPECT_EQ(v.push(9), GroupId{2});
    EXPECT_EQ(v.get(GroupId{1}), 8);
    v.get_mut(GroupId{1}) = 5;
    EXPECT_EQ(v.items()[1], 5);
    static_assert(IndexableBy<IdVec<int, GroupId>, GroupId>);
    // Neither another vector's id type nor a bare integer converts to GroupId here, so mixing up
    // group and tag ids fails at compile time.
    static_assert(!IndexableBy<IdVec<int, GroupId>, TagId>);
    static_assert(!IndexableBy<IdVec<int, GroupId>, uint32_t>);
    // Three items make 0 to 2 the valid ids. 3 is the first one past the end, and the largest
    // uint32_t checks the far end of the range.
    EXPECT_THROW(v.get(GroupId{3}), InternalError);
    EXPECT_THROW(v.get_mut(GroupId{std::numeric_limits<uint32_t>::max()}), InternalError);
}

// A vector shared with a reading thread moves its items to a larger buffer
// only under the reader's lock (appending past its capacity, reserving), not
// for every append; a copy is shared with no one.
TEST(IdVec, ASharedVectorMovesItsItemsOnlyUnderTheLock) {
    struct Counting final : GrowthLock {
        // `held` returns to 0 only if every lock has its unlock; `taken` never falls, so it counts
        // the moves to a larger buffer.
        int held = 0, taken = 0;
        void lock() override {
            ++held;
            ++taken;
        }
        void unlock() override { --held; }
    };
    // Declared before the vector, the lock is destroyed after it and so outlives the pointer given
    // to share().
    Counting lock;
    IdVec<int, GroupId> v;
    v.share(&lock);
    for (int i = 0; i < 1000; ++i) v.push(i);
    EXPECT_GT(lock.taken, 0);
    // The bound only rules out locking on each of the 1000 pushes; it leaves the exact growth
    // factor open.
    EXPECT_LT(lock.taken, 100);
    EXPECT_EQ(lock.held, 0);
    const int growths = lock.taken;
    IdVec<int, GroupId> copy = v;
    // The copy already holds 1000 items, so these get the ids 1000 to 1999.
    for (int i = 0; i < 1000; ++i) copy.emplace(i);
    EXPECT_EQ(lock.taken, growths);
    // Reserving moves the items once, however many there are, so the count rises by exactly one.
    v.reserve(4000);
    EXPECT_EQ(lock.taken, growths + 1);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(v.get(GroupId::from_index(std::size_t(i))), i);
        EXPECT_EQ(copy.get(GroupId::from_index(std::size_t(1000 + i))), i);
    }
    // The copy has an item at 1000 but `v` must not: appending to the copy leaves the source at
    // 1000 items, with 999 as its last id.
    EXPECT_THROW(v.get(GroupId{1000}), InternalError);
    // A null lock ends the sharing, so the larger reserve that follows leaves the count alone.
    v.share(nullptr);
    v.reserve(8000);
    EXPECT_EQ(lock.taken, growths + 1);
}

Groups with_root() {
    Groups groups;
    // The root must be appended first: that gives it id 0, which the tests below write out as
    // GroupId{0} when they name a parent.
    append_group(groups, Group{{}, GroupKind{GroupKind::Root{}}, NodeSpan::detached(), {}, false});
    return groups;
}

TEST(Groups, ALocationKeepsItsFirstGroup) {
    Groups groups = with_root();
    const Location location{12, 34};
    const GroupId first = add_located_group(groups, location, GroupId{0}, NodeSpan::detached(),
                                            GroupKind{GroupKind::Par{}});
    EXPECT_FALSE(groups.located_groups.at(location).ambiguous);
    for (int i = 0; i < 2; ++i)
        add_located_group(groups, location, GroupId{0}, NodeSpan::detached(),
                          GroupKind{GroupKind::Par{}});
    // Repeated calls still make new groups, so there is the root plus three. Only the entry for
    // the location stays with the first group and turns ambiguous.
    EXPECT_EQ(groups.groups.size(), 4u);
    EXPECT_EQ(groups.located_groups.at(location).group, first);
    EXPECT_TRUE(groups.located_groups.at(location).ambiguous);
}

ResolvedTextAttrs strong() {
    ResolvedTextAttrs attrs;
    attrs.strong = 1;
    return attrs;
}

// A text child holds just the id of a piece, and the marked content ids are in
// `groups.text_pieces`. Any other kind of child counts as 0, so it cannot pass for merged text.
std::size_t text_ids(const Groups& groups, const GroupChild& child) {
    const auto* text = std::get_if<GroupChild::Text>(&child.value);
    return text ? groups.text_pieces.get(text->piece).ids.size() : 0;
}

TEST(Groups, TextWithEqualAttributesMerges) {
    Groups groups;
    GroupChildren merged;
    append_content_child(groups, merged, strong(), {1});
    // The attributes equal those of the last child, so id 2 joins its piece: one child with two
    // ids.
    append_content_child(groups, merged, strong(), {2});
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(text_ids(groups, merged[0]), 2u);

    GroupChildren split;
    append_content_child(groups, split, strong(), {1});
    append_content_child(groups, split, ResolvedTextAttrs{}, {2});
    // Only the last child is a candidate for merging. The plain text in between keeps id 3 from
    // joining id 1, although both are strong.
    append_content_child(groups, split, strong(), {3});
    ASSERT_EQ(split.size(), 3u);
    // Text with default attributes is stored as bare marked content, without a text piece.
    EXPECT_TRUE(std::holds_alternative<GroupChild::MarkedContent>(split[1].value));

    // Plain text never merges; a NaN equals nothing, itself included.
    GroupChildren plain;
    append_content_child(groups, plain, ResolvedTextAttrs{}, {1});
    append_content_child(groups, plain, ResolvedTextAttrs{}, {2});
    EXPECT_EQ(plain.size(), 2u);
    ResolvedTextAttrs nan;
    // The state must be set for the thickness to be compared at all; unset, the NaN would be
    // ignored and the two texts would merge.
    nan.decoration_state = 1;
    nan.decoration_thickness = std::nanf("");
    GroupChildren nans;
    append_content_child(groups, nans, nan, {1});
    append_content_child(groups, nans, nan, {2});
    EXPECT_EQ(nans.size(), 2u);

    // Fields that only a set marker makes meaningful are not compared unset.
    ResolvedTextAttrs a = strong(), b = strong();
    b.script_size = 9;
    b.decoration_thickness = 3;
    EXPECT_TRUE(text_attrs_equal(a, b));
}

// The group refers to its tag by id, so the tag is appended first. The group names the root as its
// parent but is not put among the root's children.
GroupId push_standard(Groups& groups, StructureKind kind) {
    const TagId tag = append_tag(groups, StructureTag{kind, 1, std::nullopt, {}});
    return append_group(groups, Group{{},
                                      GroupKind{GroupKind::Standard{std::nullopt, tag}},
                                      NodeSpan::detached(),
                                      GroupId{0},
                                      false});
}

TEST(Groups, ContinuingAStandardGroupCopiesItsTag) {
    Groups groups = with_root();
    const GroupId p = push_standard(groups, StructureKind::P);
    const GroupId next = continue_group(groups, p, GroupId{0});
    // This reference points into the group store, so it is read before the table is appended
    // below, which may move the groups.
    const Group& continuation = groups.groups.get(next);
    // The original was made with this flag false; continuing sets it on the new group.
    EXPECT_TRUE(continuation.omit_when_empty);
    EXPECT_EQ(continuation.parent, GroupId{0});
    // Not yet a child of its parent: it is attached when it closes.
    EXPECT_TRUE(groups.groups.get(GroupId{0}).children.empty());
    const TagId original = groups.groups.get(p).kind.as<GroupKind::Standard>()->tag;
    const TagId copy = continuation.kind.as<GroupKind::Standard>()->tag;
    // Each group needs a tag of its own because take_tag gives a tag out only once: with a shared
    // id, the second take would throw as the last one here does.
    EXPECT_NE(original, copy);
    EXPECT_EQ(take_tag(groups, original).kind, StructureKind::P);
    EXPECT_EQ(take_tag(groups, copy).kind, StructureKind::P);
    EXPECT_THROW(take_tag(groups, original), InternalError);

    const GroupId table = append_group(
        groups, Group{{}, GroupKind{GroupKind::Table{}}, NodeSpan::detached(), GroupId{0}, false});
    // Tables cannot be continued; they also have no split class in the next test.
    EXPECT_THROW(continue_group(groups, table, GroupId{0}), InternalError);
}

TEST(Groups, SplitClassesByKind) {
    Groups groups = with_root();
    auto standard = [&](StructureKind kind) {
        // The kind is returned by value, so each case keeps its copy even when later pushes move
        // the groups. The tag it names stays in `groups`, where split_class can look it up.
        return groups.groups.get(push_standard(groups, kind)).kind;
    };
    // The four standard groups differ only in their tag, yet expect different results, so the
    // class has to come from the tag's kind as well as the group's.
    const struct {
        GroupKind kind;
        std::optional<SplitClass> expected;
    } cases[] = {
        {GroupKind{GroupKind::Artifact{}}, SplitClass{2, 1}},
        {GroupKind{GroupKind::Link{}}, SplitClass{1, 1}},
        {GroupKind{GroupKind::Par{}}, SplitClass{1, 0}},
        {GroupKind{GroupKind::TextAttr{}}, SplitClass{2, 2}},
        {standard(StructureKind::P), SplitClass{1, 0}},
        {standard(StructureKind::Code), SplitClass{1, 1}},
        {standard(StructureKind::Em), SplitClass{2, 1}},
        {standard(StructureKind::Heading), std::nullopt},
        {GroupKind{GroupKind::Table{}}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(split_class(groups, c.kind), c.expected) << "kind " << c.kind.index();
}

TEST(Groups, StructureKindNamesFollowTheKinds) {
    EXPECT_EQ(structure_kind_name(StructureKind::Part), "part (Part)");
    EXPECT_EQ(structure_kind_name(StructureKind::TH), "table header cell (TH)");
    // The parentheses hold the PDF tag, which may differ from the kind: a date time is written as
    // a Span.
    EXPECT_EQ(structure_kind_name(StructureKind::DateTime), "date time (Span)");
    EXPECT_EQ(structure_kind_name(StructureKind::Em), "emph (Em/Span)");
}

TEST(Groups, ChildTagGroupsJoinTheirParentAtOnce) {
    Groups groups = with_root();
    // This makes the tag and the group and links it into the parent's children in one call, where
    // append_group leaves the linking to its caller.
    const GroupId li = push_child_tag_group(groups, GroupId{0}, StructureKind::LI);
    // Only a tag is made here, no group, which is why the root still has a single child below.
    const TagId td = push_cell_tag(groups, {{pdfw::AttrName::RowSpan, 2.0}});
    EXPECT_EQ(peek_tag(groups, td).kind, StructureKind::TD);
    const auto& children = groups.groups.get(GroupId{0}).children;
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(std::get<GroupChild::Group>(children[0].value).id, li);
    EXPECT_TRUE(groups.groups.get(li).span.is_detached());
}

Content figure_with_alt(std::optional<std::string> alt) {
    FigureElem figure;
    // The outer optional says whether a text was given. Without one the field stays unset, rather
    // than being set to an empty optional.
    if (alt) figure.alt.set(std::optional<SharedString>(SharedString(*alt)));
    return make_content(std::move(figure));
}

// The pointer leads into the tag's own attributes, so it is valid only while the tag lives
// unchanged. It is null when the name is absent.
const pdfw::AttrValue* attr(const StructureTag& tag, pdfw::AttrName name) {
    for (const pdfw::Attribute& a : tag.attributes)
        if (a.name == name) return &a.value;
    return nullptr;
}

TEST(FigureTags, OutcomeAndCaptionsDecide) {
    FigureContext figure{figure_with_alt("Chart"), {}, GroupId{1}, FigureOutcome::AsFigure};
    std::optional<StructureTag> tag = figure_structure_tag(figure);
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->kind, StructureKind::Figure);
    ASSERT_TRUE(attr(*tag, pdfw::AttrName::Alt));
    EXPECT_EQ(std::get<std::string>(*attr(*tag, pdfw::AttrName::Alt)), "Chart");
    ASSERT_TRUE(attr(*tag, pdfw::AttrName::Placement));
    EXPECT_EQ(std::get<pdfw::NameValue>(*attr(*tag, pdfw::AttrName::Placement)).name, "Block");

    FigureContext plain{figure_with_alt(std::nullopt), {}, GroupId{1}};
    // With no outcome given, a figure is a division: a Div that still has its placement but no
    // alternative text.
    EXPECT_EQ(plain.outcome, FigureOutcome::AsDivision);
    tag = figure_structure_tag(plain);
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->kind, StructureKind::Div);
    EXPECT_FALSE(attr(*tag, pdfw::AttrName::Alt));
    EXPECT_TRUE(attr(*tag, pdfw::AttrName::Placement));

    plain.outcome = FigureOutcome::AsContent;
    EXPECT_FALSE(figure_structure_tag(plain));

    EXPECT_FALSE(figure_wrapper_structure_tag(plain));
    // The wrapper depends on the captions, not the outcome: the figure is still AsContent, and one
    // caption is enough to give it a Div without attributes.
    plain.captions.push_back(GroupId{2});
    tag = figure_wrapper_structure_tag(plain);
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->kind, StructureKind::Div);
    EXPECT_TRUE(tag->attributes.empty());
}

}  // namespace
}  // namespace quorel::pdf::tags
