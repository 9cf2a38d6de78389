// Link destinations and linked content.
#include "quorel/model/link.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/utils/interned_name.hpp"

namespace quorel {
namespace {

// Takes the pairs by value so that each value can be moved into the dictionary; the keys are
// copied into shared strings.
Dictionary dict(std::vector<std::pair<const char*, Value>> pairs) {
    Dictionary d = dictionary_new();
    for (auto& [key, value] : pairs) dictionary_insert(d, SharedString(key), std::move(value));
    return d;
}

// Reduces a result to "ok" or its first message, so a case that wrongly succeeds fails with a
// readable difference.
std::string error_of(const HintedMessageResult<PagePosition>& result) {
    return result ? "ok" : result.error()[0].str();
}

TEST(LinkDest, PositionDictionaries) {
    auto position = cast_dictionary_to_position(dict(
        {{"page", Value(int64_t{1})}, {"x", Value(Length::pt(10))}, {"y", Value(Length::pt(20))}}));
    ASSERT_TRUE(position);
    EXPECT_EQ(position->page, 1u);
    EXPECT_NEAR(position->point.x.to_pt(), 10, 1e-9);
    EXPECT_NEAR(position->point.y.to_pt(), 20, 1e-9);

    const Value x = Value(Length::pt(1));
    // All three required keys are present and valid here, so the extra one alone causes the error.
    EXPECT_EQ(error_of(cast_dictionary_to_position(
                  dict({{"page", Value(int64_t{1})}, {"x", x}, {"y", x}, {"z", x}}))),
              "unexpected key \"z\", valid keys are \"page\", \"x\", and \"y\"");
    EXPECT_EQ(error_of(cast_dictionary_to_position(dict({{"page", Value(int64_t{1})}, {"x", x}}))),
              "dictionary does not contain key \"y\"");
    // Pages count from 1, so zero is refused instead of being read as a first page.
    EXPECT_EQ(error_of(cast_dictionary_to_position(
                  dict({{"page", Value(int64_t{0})}, {"x", x}, {"y", x}}))),
              "number must be positive");
    // Coordinates must be plain lengths. A relative length is refused by type, since a position
    // has no size that the 50% could refer to.
    Relative relative = Relative::from_ratio(Ratio::from(0.5));
    EXPECT_EQ(error_of(cast_dictionary_to_position(
                  dict({{"page", Value(int64_t{1})}, {"x", Value(relative)}, {"y", x}}))),
              "expected length, found relative length");
}

TEST(LinkDest, EqualityComparesTheKindFirst) {
    // The label has the same text as the URL, so a comparison by text alone would wrongly call
    // them equal.
    const LinkDest url{LinkTarget(LinkUrl{SharedString("https://a")})};
    const LinkDest same{LinkTarget(LinkUrl{SharedString("https://a")})};
    const LinkDest label{Label{InternedName::intern("https://a")}};
    EXPECT_TRUE(link_dests_equal(url, same));
    EXPECT_FALSE(link_dests_equal(url, label));
    EXPECT_TRUE(link_dests_equal(label, label));
}

TEST(LinkedContent, AMarkerWithTheAltSpanAndTarget) {
    Content text = text_content_from_string(SharedString("x"));
    const NodeSpan span = NodeSpan::from_range(syntax::FileId{1}, 3, 4);
    // The span is set before linking because the marker is expected to take it over from its body.
    text.set_span(span);
    const Location outer{1, 2};
    Content linked = content_linked(text, LinkTarget(outer), SharedString("page 1"));
    // Linked content has two layers: an outer styled element whose styles carry the target, and
    // inside it a marker with the alternative text and the body.
    const StyledElem* styled = content_as<StyledElem>(linked);
    ASSERT_NE(styled, nullptr);
    const LinkMarkerElem* marker = content_as<LinkMarkerElem>(styled->child);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->alt.get().view(), "page 1");
    EXPECT_EQ(styled->child.span(), span);
    EXPECT_TRUE(content_eq(marker->body, text));
    const StyleChain root;
    // The target is found only through a chain that includes the outer element's styles, so code
    // that unwraps the marker must apply them first.
    StyleChain chain = root.chain(styled->styles);
    ASSERT_TRUE(active_link_target(chain));
    EXPECT_EQ(std::get<Location>(*active_link_target(chain)), outer);

    // Linked content inside linked content reads the inner target.
    Content inner =
        content_linked(text, LinkTarget(LinkUrl{SharedString("https://b")}), std::nullopt);
    // Chains the inner styles onto the outer ones, as nesting in a document would. The outer
    // location is still in the chain but is hidden by the nearer URL.
    StyleChain nested = chain.chain(content_as<StyledElem>(inner)->styles);
    EXPECT_EQ(std::get<LinkUrl>(*active_link_target(nested)).url.view(), "https://b");
    // Passing no alternative text leaves the field unset, which differs from setting it to an
    // empty string.
    EXPECT_FALSE(content_as<LinkMarkerElem>(content_as<StyledElem>(inner)->child)->alt.is_set());
}

}  // namespace
}  // namespace quorel
