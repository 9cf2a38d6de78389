/*
 * Checks the helpers that build error texts: a message followed by its hints, and a sentence
 * listing unexpected keys. The hint helpers take a result and hand a success through unchanged, so
 * they can be chained.
 */
#include <gtest/gtest.h>

#include <array>

#include "quorel/layout/context.hpp"
#include "quorel/layout/errors.hpp"

namespace quorel {
namespace {

std::vector<std::string> texts(const HintedTexts& t) {
    return std::vector<std::string>(t.begin(), t.end());
}

TEST(Errors, ContextErrorCarriesItsTwoHintsInOrder) {
    EXPECT_EQ(
        texts(context_error()),
        (std::vector<std::string>{
            "can only be used when context is known", "try wrapping this in a `context` expression",
            "the `context` expression should wrap everything that depends on this function"}));
    EXPECT_EQ(require_context(std::optional<int>(3)), 3);
    auto missing = require_context(std::optional<int>());
    ASSERT_FALSE(missing.has_value());
    // Three entries: the message itself comes first and counts along with the two hints.
    EXPECT_EQ(missing.error().size(), 3u);
}

TEST(Errors, MessageToHintedAndAppend) {
    std::expected<int, SharedString> ok = 7;
    EXPECT_EQ(message_to_hinted_error(ok, "a hint that is long enough to live on the heap"), 7);

    std::expected<int, SharedString> failed = std::unexpected(SharedString("bad"));
    // The plain message becomes the first entry and each hint goes on the end, giving bad, h1, h2.
    auto hinted = append_hint(message_to_hinted_error(failed, "h1"), "h2");
    ASSERT_FALSE(hinted.has_value());
    EXPECT_EQ(texts(hinted.error()), (std::vector<std::string>{"bad", "h1", "h2"}));
    EXPECT_EQ(append_hint(std::expected<int, HintedTexts>(1), "h"), 1);
}

TEST(Errors, UnexpectedKeysMessage) {
    const std::array<std::string_view, 2> valid = {"left", "right"};
    const std::array<std::string_view, 1> one = {"foo"};
    const std::array<std::string_view, 2> two = {"foo", "bar"};
    const std::array<std::string_view, 3> three = {"a", "b", "c"};
    // The wording follows the count: one key takes the singular, two are joined by "and", and
    // three also get commas, including one before "and".
    EXPECT_EQ(unexpected_keys_message(one, valid),
              R"(unexpected key "foo", valid keys are "left" and "right")");
    EXPECT_EQ(unexpected_keys_message(two), R"(unexpected keys "foo" and "bar")");
    EXPECT_EQ(unexpected_keys_message(three, three),
              R"(unexpected keys "a", "b", and "c", valid keys are "a", "b", and "c")");
    // Without unexpected keys there is no message at all, even when valid keys are given.
    EXPECT_EQ(unexpected_keys_message({}, valid), std::nullopt);
}

}  // namespace
}  // namespace quorel
