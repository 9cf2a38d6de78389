/*
 * Builds syntax trees by hand, without the parser, and checks three layers on top of each other.
 * SyntaxNode keeps length, node count and error state for its subtree, turns into an error in
 * place and can be copied cheaply without sharing later changes. Numbering then gives the nodes of
 * a tree ordered spans, and PositionedNode adds offsets, parents and siblings and finds a node
 * again by its span. A tree has to be numbered before it can be searched.
 */
#include <gtest/gtest.h>

#include "quorel/syntax/numbering.hpp"
#include "quorel/syntax/positioned_node.hpp"
#include "quorel/syntax/syntax_node.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel::syntax {
namespace {

SyntaxNode leaf(SyntaxKind k, std::string_view t) {
    return SyntaxNode::leaf(k, SharedString(t));
}

// Dereferences error_data() unchecked, so the node must already be an error.
std::vector<std::string> hints_of(const SyntaxNode& n) {
    std::vector<std::string> out;
    for (const auto& h : n.error_data()->hints) out.push_back(h.str());
    return out;
}

TEST(SyntaxKind, TableEnds) {
    EXPECT_EQ(kSyntaxKindCount, 134);
    EXPECT_EQ(kind_name(SyntaxKind::DestructAssignment), "DestructAssignment");
    EXPECT_EQ(message_name(SyntaxKind::DestructAssignment), "destructuring assignment expression");
    EXPECT_EQ(message_name(SyntaxKind::LeftParen), "opening paren");
    // Inserting a kind ahead of Ident shifts this value.
    EXPECT_EQ(static_cast<int>(SyntaxKind::Ident), 96);
    EXPECT_TRUE(is_keyword(SyntaxKind::Not) && is_keyword(SyntaxKind::As));
    EXPECT_FALSE(is_keyword(SyntaxKind::Code) || is_keyword(SyntaxKind::Arrow));
    EXPECT_TRUE(is_trivia(SyntaxKind::Parbreak) && !is_trivia(SyntaxKind::Linebreak));
}

TEST(SyntaxNode, InnerCounters) {
    auto empty = SyntaxNode::inner(SyntaxKind::Markup, {});
    EXPECT_EQ(empty.len(), 0u);
    EXPECT_EQ(empty.descendant_count(), 1u);
    EXPECT_FALSE(empty.has_errors());
    EXPECT_EQ(sizeof(SyntaxNode), 32u);

    // Length is 2 + 1 + 2 = 5 bytes. The count is also 5, because it includes the node itself:
    // Code, Ident, the error, Args and Int.
    auto inner = SyntaxNode::inner(
        SyntaxKind::Code,
        {leaf(SyntaxKind::Ident, "ab"), SyntaxNode::error(NodeError::make("bad"), "?"),
         SyntaxNode::inner(SyntaxKind::Args, {leaf(SyntaxKind::Int, "12")})});
    EXPECT_EQ(inner.len(), 5u);
    EXPECT_EQ(inner.descendant_count(), 5u);
    EXPECT_TRUE(inner.has_errors());
    EXPECT_EQ(inner.text().view(), "");
    EXPECT_EQ(inner.full_text(), "ab?12");
    ASSERT_EQ(inner.collect_errors().size(), 1u);
    EXPECT_EQ(inner.collect_errors()[0].message.view(), "bad");

    auto default_node = SyntaxNode();
    EXPECT_EQ(default_node.kind(), SyntaxKind::End);
    EXPECT_TRUE(default_node.span().is_detached());
}

TEST(SyntaxNode, ErrorConversions) {
    auto let = leaf(SyntaxKind::Let, "let");
    // Converts the node in place: the source text stays, and the old kind survives only in the
    // message.
    let.mark_expected("identifier");
    EXPECT_EQ(let.kind(), SyntaxKind::Error);
    EXPECT_EQ(let.text().view(), "let");
    EXPECT_EQ(let.error_data()->message.view(), "expected identifier, found keyword `let`");
    EXPECT_EQ(hints_of(let),
              std::vector<std::string>{
                  "keyword `let` is not allowed as an identifier; try `let_` instead"});

    // The keyword hint is also given when a pattern is expected; the closing paren below is no
    // keyword and gets none.
    auto none = leaf(SyntaxKind::None, "none");
    none.mark_expected("pattern");
    EXPECT_EQ(none.error_data()->message.view(), "expected pattern, found `none`");
    EXPECT_EQ(hints_of(none).size(), 1u);

    auto paren = leaf(SyntaxKind::RightParen, ")");
    paren.mark_expected("expression");
    EXPECT_EQ(paren.error_data()->message.view(), "expected expression, found closing paren");
    EXPECT_TRUE(hints_of(paren).empty());

    auto star = leaf(SyntaxKind::Star, "*");
    star.mark_unexpected();
    EXPECT_EQ(star.error_data()->message.view(), "unexpected star");

    // Converting an error again keeps its first message and hints.
    let.mark_unexpected();
    let.turn_into_error("other");
    EXPECT_EQ(let.error_data()->message.view(), "expected identifier, found keyword `let`");
    EXPECT_EQ(hints_of(let).size(), 1u);
    let.add_hint("second");
    EXPECT_EQ(hints_of(let).back(), "second");

    auto plain = leaf(SyntaxKind::Ident, "x");
    plain.add_hint("ignored");
    EXPECT_EQ(plain.kind(), SyntaxKind::Ident);

    EXPECT_THROW(let.change_kind(SyntaxKind::Ident), InternalError);
    // Repeats the call to read the message. Without an exception this block would pass silently,
    // which is why the check above comes first.
    try {
        let.change_kind(SyntaxKind::Ident);
    } catch (const InternalError& e) {
        EXPECT_STREQ(e.what(), "cannot convert error");
    }

    auto inner = SyntaxNode::inner(
        SyntaxKind::Args,
        {leaf(SyntaxKind::Ident, "a"), leaf(SyntaxKind::Comma, ","), leaf(SyntaxKind::Ident, "b")});
    // The children are dropped and their text is joined into a single leaf, so the length stays 3
    // while the count falls from 4 to 1.
    inner.turn_into_error("gone");
    EXPECT_EQ(inner.len(), 3u);
    EXPECT_EQ(inner.descendant_count(), 1u);
    EXPECT_EQ(inner.text().view(), "a,b");
}

TEST(SyntaxNode, CopyOnWriteKeepsOtherHolders) {
    auto tree = SyntaxNode::inner(
        SyntaxKind::Markup, {leaf(SyntaxKind::Text, "a"),
                             SyntaxNode::inner(SyntaxKind::Strong, {leaf(SyntaxKind::Star, "*")})});
    SyntaxNode copy = tree;
    auto span = *NodeSpan::from_number(FileId{9}, 1234);
    // Writing through the copy must separate it at every level. The innermost leaf is checked as
    // well, since duplicating only the root would let the new span show up in `tree`.
    copy.assign_span_to_all(span);
    EXPECT_EQ(copy.children()[1].children()[0].span(), span);
    EXPECT_EQ(copy.children()[1].upper_bound(), 1234u);
    EXPECT_TRUE(tree.span().is_detached());
    EXPECT_TRUE(tree.children()[1].children()[0].span().is_detached());
}

TEST(SyntaxNode, DeepTreeReleasesWithoutRecursion) {
    SyntaxNode node = leaf(SyntaxKind::Text, "x");
    for (int i = 0; i < 200000; ++i) {
        std::vector<SyntaxNode> kids;
        // Moved in through a vector because a braced initializer list would copy the node.
        kids.push_back(std::move(node));
        node = SyntaxNode::inner(SyntaxKind::Strong, std::move(kids));
    }
    EXPECT_EQ(node.descendant_count(), 200001u);
    // Drops a chain of 200000 nested nodes; releasing children recursively would take stack frames
    // for each level.
    node = SyntaxNode();  // must not overflow the stack
}

TEST(Numbering, StrideAndFind) {
    auto single = leaf(SyntaxKind::Text, "x");
    ASSERT_TRUE(number_tree(single, FileId{1}));
    // A single node gets the middle of the range from 2 to 2^47: (2 + 2^47) / 2 = 2^46 + 1.
    EXPECT_EQ(single.span().number(), 0x400000000001u);

    auto root = SyntaxNode::inner(
        SyntaxKind::Markup,
        {leaf(SyntaxKind::Text, "a"), leaf(SyntaxKind::Space, " "), leaf(SyntaxKind::Text, "b")});
    ASSERT_TRUE(number_tree(root, FileId{1}));
    // The divisor 8 is twice the four nodes of this tree, so the numbers used stay below 2 + 4 *
    // stride, about half of the range. The root takes the middle of the first stride, and the
    // children follow in increasing order.
    std::uint64_t stride = ((std::uint64_t{1} << 47) - 2) / 8;
    EXPECT_EQ(root.span().number(), 2 + stride / 2);
    std::uint64_t prev = root.span().number();
    for (const auto& child : root.children()) {
        EXPECT_GT(child.span().number(), prev);
        EXPECT_LT(child.span().number(), 2 + 4 * stride);
        prev = child.span().number();
    }

    // A nested tree: every node is found again by its span, with its offset.
    auto nested = SyntaxNode::inner(
        SyntaxKind::Markup,
        {leaf(SyntaxKind::Text, "ab"),
         SyntaxNode::inner(SyntaxKind::Strong,
                           {leaf(SyntaxKind::Star, "*"),
                            SyntaxNode::inner(SyntaxKind::Markup, {leaf(SyntaxKind::Text, "cd")}),
                            leaf(SyntaxKind::Star, "*")}),
         SyntaxNode::error(NodeError::make("e"), "!")});
    ASSERT_TRUE(number_tree(nested, FileId{2}));
    PositionedNode top(nested);
    std::vector<std::pair<const SyntaxNode*, std::size_t>> all;
    // An explicit stack collects every node with its offset. The order does not matter, as each
    // pair is looked up by itself.
    std::vector<PositionedNode> stack{top};
    while (!stack.empty()) {
        auto p = stack.back();
        stack.pop_back();
        // Stores pointers into `nested`, which must stay unchanged until the lookups are done.
        all.emplace_back(&p.node(), p.offset());
        for (auto& c : p.children()) stack.push_back(c);
    }
    for (auto [node, offset] : all) {
        auto found = top.find(node->span());
        ASSERT_TRUE(found);
        // Compares addresses, because the two stars have the same kind and text and only identity
        // tells them apart.
        EXPECT_EQ(&found->node(), node);
        EXPECT_EQ(found->offset(), offset);
    }
    EXPECT_FALSE(top.find(*NodeSpan::from_number(FileId{2}, 2)));  // below the root's number
    EXPECT_FALSE(top.find(NodeSpan::detached()));

    // Unnumberable when the interval is too small.
    auto big = nested;
    // The tree has eight nodes, more than the numbers between 2 and 5 can tell apart, so numbering
    // reports failure.
    EXPECT_FALSE(number_subtree(big, FileId{2}, 2, 5));
}

TEST(PositionedNode, Navigation) {
    auto tree = SyntaxNode::inner(
        SyntaxKind::Code,
        {leaf(SyntaxKind::Ident, "a"), leaf(SyntaxKind::Space, " "),
         SyntaxNode::inner(SyntaxKind::Args, {leaf(SyntaxKind::Space, " "),
                                              SyntaxNode::error(NodeError::make("e"), "?")}),
         leaf(SyntaxKind::Ident, "b"), leaf(SyntaxKind::LineComment, "//c")});
    PositionedNode root(tree);
    auto kids = root.children();
    EXPECT_FALSE(kids[0].prev_sibling());
    // Siblings skip trivia: the space at index 1 is passed over, while index() still counts it.
    EXPECT_EQ(kids[0].next_sibling()->index(), 2u);
    EXPECT_EQ(kids[0].next_sibling_kind(), SyntaxKind::Args);
    EXPECT_FALSE(kids[3].next_sibling());  // only a comment follows
    EXPECT_EQ(kids[3].prev_sibling()->offset(), 2u);
    EXPECT_FALSE(kids[2].leftmost_leaf());  // trivia and errors only
    EXPECT_EQ(kids[2].rightmost_leaf()->node().text().view(), "?");
    // The forward search ignores the error in Args and reaches `b`, but the backward search from
    // `b` stops at that error.
    EXPECT_EQ(kids[0].next_leaf()->node().text().view(), "b");
    EXPECT_EQ(kids[3].prev_leaf()->node().text().view(), "?");
    // Offsets add up the earlier siblings, trivia included: 1 + 1 + 2 = 4.
    EXPECT_EQ(kids[3].range(), (std::pair<std::size_t, std::size_t>(4, 5)));
    EXPECT_EQ(kids[3].parent_kind(), SyntaxKind::Code);
    EXPECT_FALSE(root.parent_kind());
}

}  // namespace
}  // namespace quorel::syntax
