// The list and outline contexts of the tagger, and the element reads the
// contexts rely on. The grid context and the cells' border reads are in
// tag_contexts_test.cpp.
#include <gtest/gtest.h>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/context.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/model/quote.hpp"
#include "quorel/query/metadata.hpp"
#include "quorel/text/raw/raw.hpp"
#include "tags/context/list.hpp"
#include "tags/context/outline.hpp"
#include "tags/reads.hpp"
namespace quorel::pdf::tags {
namespace {

// The groups of a list's children, as kinds of standard tags ("LI", …) or
// the id of a plain group.
struct Tree {
    Groups groups;
    // Members are initialized in the order of their declaration, so `groups` has to stay above
    // `root`, whose initializer appends to it.
    GroupId root = append_group(groups, Group{});
    // The new group names the root as its parent but is not among its children, so whatever
    // children(root) returns was attached by the context under test.
    GroupId part() { return append_group(groups, Group{{}, GroupKind{}, {}, root, false}); }
    std::vector<GroupId> children(GroupId id) const {
        std::vector<GroupId> out;
        for (const GroupChild& child : groups.groups.get(id).children)
            out.push_back(std::get<GroupChild::Group>(child.value).id);
        return out;
    }
    // Gives nullopt for a plain group, which tells the wrappers a context makes from the parts a
    // test hands in. Peeking leaves the tag in the store for later reads.
    std::optional<StructureKind> tag(GroupId id) const {
        const auto* standard = groups.groups.get(id).kind.as<GroupKind::Standard>();
        if (!standard) return std::nullopt;
        return peek_tag(groups, standard->tag).kind;
    }
};

TEST(ListContext, ItemsGetTheirWrappers) {
    {
        Tree t;
        ListContext list;
        const GroupId l1 = t.part(), b1 = t.part(), l2 = t.part(), b2 = t.part();
        list_add_label(list, t.groups, t.root, l1);
        list_add_body(list, t.groups, t.root, b1);
        // The first item already has its body, so this label opens a second item.
        list_add_label(list, t.groups, t.root, l2);
        list_add_body(list, t.groups, t.root, b2);
        const auto items = t.children(t.root);
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(t.tag(items[0]), StructureKind::LI);
        // The label and body given are themselves the children of the LI; no further wrapper is
        // put around them.
        EXPECT_EQ(t.children(items[0]), (std::vector<GroupId>{l1, b1}));
        EXPECT_EQ(t.children(items[1]), (std::vector<GroupId>{l2, b2}));
    }
    {
        // Two labels: the first item gets an empty body; the last keeps only its label.
        Tree t;
        ListContext list;
        const GroupId l1 = t.part(), l2 = t.part();
        list_add_label(list, t.groups, t.root, l1);
        list_add_label(list, t.groups, t.root, l2);
        const auto items = t.children(t.root);
        ASSERT_EQ(items.size(), 2u);
        const auto first = t.children(items[0]);
        ASSERT_EQ(first.size(), 2u);
        EXPECT_EQ(first[0], l1);
        // This group was made by the context and is none of the test's parts, so it is recognized
        // by its tag.
        EXPECT_EQ(t.tag(first[1]), StructureKind::LBody);
        EXPECT_TRUE(t.children(first[1]).empty());
        EXPECT_EQ(t.children(items[1]), (std::vector<GroupId>{l2}));
    }
    {
        // A lone body and a lone bibliography entry get an empty label.
        Tree t;
        ListContext list;
        const GroupId body = t.part(), entry = t.part();
        list_add_body(list, t.groups, t.root, body);
        list_add_bib_entry(list, t.groups, t.root, entry);
        const auto items = t.children(t.root);
        ASSERT_EQ(items.size(), 2u);
        const auto first = t.children(items[0]);
        ASSERT_EQ(first.size(), 2u);
        EXPECT_EQ(t.tag(first[0]), StructureKind::Lbl);
        EXPECT_TRUE(t.children(first[0]).empty());
        // A body handed in is used as it is, while the bibliography entry below is put inside a
        // new LBody.
        EXPECT_EQ(first[1], body);
        const auto second = t.children(items[1]);
        ASSERT_EQ(second.size(), 2u);
        EXPECT_EQ(t.tag(second[0]), StructureKind::Lbl);
        EXPECT_EQ(t.tag(second[1]), StructureKind::LBody);
        EXPECT_EQ(t.children(second[1]), (std::vector<GroupId>{entry}));
    }
}

TEST(ListContext, ANestedListEndingABodyMovesAfterTheItem) {
    // The same nested list is tried as the last child of the body and then with marked content
    // after it.
    for (bool content_after : {false, true}) {
        Tree t;
        ListContext list;
        const GroupId body = t.part();
        const GroupId nested = append_group(
            t.groups, Group{{}, GroupKind{GroupKind::List{}}, NodeSpan::detached(), body, false});
        // append_group only recorded the body as parent; this adds the other half of the link, the
        // entry among the body's children.
        append_group_child(t.groups, body, nested);
        if (content_after)
            append_content_child(t.groups, t.groups.groups.get_mut(body).children, {}, {1});
        // The body must have its final children by now, since this call decides whether a list at
        // its end moves out.
        list_add_body(list, t.groups, t.root, body);
        const auto top = t.children(t.root);
        if (content_after) {
            EXPECT_EQ(top.size(), 1u);
            // The list is no longer last, so it stays: the body keeps both the list and the marked
            // content.
            EXPECT_EQ(t.groups.groups.get(body).children.size(), 2u);
            EXPECT_EQ(t.groups.groups.get(nested).parent, body);
        } else {
            ASSERT_EQ(top.size(), 2u);
            EXPECT_EQ(top[1], nested);
            EXPECT_TRUE(t.children(body).empty());
            // Moving changes both directions of the link: the list leaves the body's children,
            // follows the LI under the root, and has the root as its parent.
            EXPECT_EQ(t.groups.groups.get(nested).parent, t.root);
        }
    }
}

TEST(OutlineContext, DeeperLevelsNestAsSiblingsAfterTheirEntries) {
    Tree t;
    OutlineContext outline;
    std::vector<GroupId> e;
    // Level 1 goes to the root, the two 2s share a Toc and 3 gets a Toc inside that one. The next
    // 1 closes both, so the last 2 opens a new Toc instead of joining the first.
    for (uint64_t level : {1, 2, 2, 3, 1, 2}) {
        e.push_back(t.part());
        outline_add_entry_at(outline, t.groups, t.root, level, e.back());
    }
    const auto top = t.children(t.root);
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top[0], e[0]);
    EXPECT_EQ(t.tag(top[1]), StructureKind::Toc);
    EXPECT_EQ(top[2], e[4]);
    EXPECT_EQ(t.tag(top[3]), StructureKind::Toc);
    const auto a = t.children(top[1]);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0], e[1]);
    EXPECT_EQ(a[1], e[2]);
    // The Toc for level 3 is the third child, placed beside the level 2 entries and not inside the
    // one it follows.
    EXPECT_EQ(t.children(a[2]), (std::vector<GroupId>{e[3]}));
    EXPECT_EQ(t.children(top[3]), (std::vector<GroupId>{e[5]}));

    Tree skip;
    OutlineContext jump;
    const GroupId first = skip.part(), deep = skip.part();
    outline_add_entry_at(jump, skip.groups, skip.root, 1, first);
    // Going from level 1 to 3 opens two Tocs at once. The outer one has no entry of its own and
    // holds just the inner Toc with the deep entry.
    outline_add_entry_at(jump, skip.groups, skip.root, 3, deep);
    const auto outer = skip.children(skip.root);
    ASSERT_EQ(outer.size(), 2u);
    const auto inner = skip.children(outer[1]);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(skip.tag(inner[0]), StructureKind::Toc);
    EXPECT_EQ(skip.children(inner[0]), (std::vector<GroupId>{deep}));
}

TEST(Reads, FieldsDefaultWhenUnset) {
    QuoteElem quote;
    quote.body = empty_content();
    EXPECT_FALSE(quote_block(make_content(quote)));
    quote.block.set(true);
    // The content is built anew from the changed quote, so this reads the field as set.
    EXPECT_TRUE(quote_block(make_content(quote)));
    EXPECT_FALSE(raw_block(make_content(RawElem{})));
    // Another element kind reads the default.
    EXPECT_FALSE(raw_block(make_content(quote)));
    EXPECT_FALSE(figure_alt(make_content(quote)));
}

TEST(Reads, ContextIsFoundThroughContentAndArraysOnly) {
    const Content context = make_content(ContextElem{});
    StrongElem strong;
    strong.body = context;
    EXPECT_TRUE(contains_context(make_content(strong)));
    // The context is two steps down here: in the body of the second item of the sequence.
    EXPECT_TRUE(contains_context(sequence_from_items({empty_content(), make_content(strong)})));

    Dictionary dict = dictionary_new();
    dictionary_insert(dict, "body", Value(context));
    // The same context inside a dictionary is not found, even under a key named like a content
    // field.
    EXPECT_FALSE(contains_context(make_content(MetadataElem{MetadataValue{Value(dict)}})));
    // Two arrays, one in the other, show that the search goes on into nested arrays and does not
    // stop at the first level.
    const Array nested = Array::from_items(
        SharedVector<Value>{Value(Array::from_items(SharedVector<Value>{Value(context)}))});
    EXPECT_TRUE(contains_context(make_content(MetadataElem{MetadataValue{Value(nested)}})));
    // Emptying the body of the same element shows that the earlier hits came from the context and
    // not from the strong element.
    strong.body = empty_content();
    EXPECT_FALSE(contains_context(make_content(strong)));
}

}  // namespace
}  // namespace quorel::pdf::tags
