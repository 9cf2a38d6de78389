/*
 * Checks how values turn into bytes, how bytes are indexed and sliced, and which byte sequences
 * decode as text. The plain functions report failures as strings, while the native_ entries take
 * an argument list from positional and report diagnostics with a span and a message. Contents are
 * compared through bytes_of.
 */
#include "quorel/foundations/bytes_ops.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorel/foundations/hash.hpp"

namespace quorel {
namespace {

// Argument k sits at 10k, far below 900 for these short lists, so an error on the whole list can
// be told from one on an argument.
const NodeSpan kListSpan = NodeSpan::from_range(syntax::FileId{1}, 900, 901);

Arguments positional(std::vector<Value> values) {
    SharedVector<ArgumentItem> items;
    for (std::size_t k = 0; k < values.size(); ++k) {
        NodeSpan span = NodeSpan::from_range(syntax::FileId{1}, 10 * k, 10 * k + 1);
        items.push_back({std::nullopt, values[k], span, span});
    }
    return Arguments::from_items(kListSpan, std::move(items));
}

Value int_array(std::vector<Value> items) {
    SharedVector<Value> storage;
    for (auto& item : items) storage.push_back(item);
    return Value(Array::from_items(std::move(storage)));
}

// Widens the bytes to int, so 0xF0 compares as 240.
std::vector<int> bytes_of(const Bytes& bytes) {
    auto data = bytes_data(bytes);
    return std::vector<int>(data.begin(), data.end());
}

TEST(Bytes, ConstructorTakesStringsArraysAndBytes) {
    auto hello = cast_to_bytes(Value(SharedString("Hi\U0001F600")));
    ASSERT_TRUE(hello);
    // The emoji takes four bytes in UTF-8, so three characters give six bytes.
    EXPECT_EQ(bytes_of(*hello), (std::vector<int>{'H', 'i', 0xF0, 0x9F, 0x98, 0x80}));
    auto four = cast_to_bytes(int_array(
        {Value(int64_t{123}), Value(int64_t{160}), Value(int64_t{22}), Value(int64_t{0})}));
    EXPECT_EQ(bytes_of(*four), (std::vector<int>{123, 160, 22, 0}));
    // 123 is the ASCII code of the left brace, so both routes must give equal bytes.
    EXPECT_TRUE(bytes_equal(*cast_to_bytes(Value(SharedString("{"))),
                            *cast_to_bytes(int_array({Value(int64_t{123})}))));
    // Casting bytes must share the storage, so the pointers are compared, not the contents.
    auto same = cast_to_bytes(Value(*four));
    EXPECT_EQ(same->source.get(), four->source.get());
    // The nearest integers outside the range on either side.
    for (int64_t bad : {256, -1})
        EXPECT_EQ(cast_to_bytes(int_array({Value(bad)})).error()[0],
                  "number must be between 0 and 255");
    EXPECT_EQ(cast_to_bytes(int_array({Value(SharedString("a"))})).error()[0],
              "expected integer, found string");
    auto none = native_bytes_construct(positional({Value(NoneValue{})}));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error()[0].message, "expected string, array, or bytes, found none");
    EXPECT_EQ(bytes_of(*cast_to_bytes(int_array({}))), std::vector<int>{});
}

TEST(Bytes, AtAndSliceOfFourBytes) {
    Bytes four = bytes_from_vector({10, 20, 30, 40});
    EXPECT_EQ(bytes_at(four, 3, {})->get<int64_t>(), 40);
    EXPECT_EQ(bytes_at(four, -1, {})->get<int64_t>(), 40);
    EXPECT_EQ(bytes_at(four, -4, {})->get<int64_t>(), 10);
    // The first index past each end: -4 still reaches byte 0, -5 does not. The message shows the
    // index as passed in.
    for (int64_t index : {4, -5}) {
        EXPECT_EQ(bytes_at(four, index, Value(int64_t{9}))->get<int64_t>(), 9);
        EXPECT_EQ(bytes_at(four, index, {}).error(),
                  "byte index out of bounds (index: " + std::to_string(index) +
                      ", len: 4) and no default value was specified");
    }
    // The arguments after the bytes are start, end and count. A start equal to the length gives an
    // empty slice, as does an end before the start; only positions beyond the length fail.
    EXPECT_EQ(bytes_of(*bytes_slice(four, 1, {}, {})), (std::vector<int>{20, 30, 40}));
    EXPECT_EQ(bytes_of(*bytes_slice(four, 4, {}, {})), std::vector<int>{});
    EXPECT_EQ(bytes_of(*bytes_slice(four, 0, {}, 2)), (std::vector<int>{10, 20}));
    EXPECT_EQ(bytes_of(*bytes_slice(four, 2, 1, {})), std::vector<int>{});
    EXPECT_EQ(bytes_of(*bytes_slice(four, -2, {}, {})), (std::vector<int>{30, 40}));
    EXPECT_EQ(bytes_slice(four, 5, {}, {}).error(), "byte index out of bounds (index: 5, len: 4)");
    EXPECT_EQ(bytes_slice(four, 0, 7, {}).error(), "byte index out of bounds (index: 7, len: 4)");

    // The error points at the whole list, not at the index argument.
    auto native = native_bytes_at(positional({Value(four), Value(int64_t{4})}));
    ASSERT_FALSE(native);
    EXPECT_EQ(native.error()[0].span, kListSpan);
    EXPECT_EQ(native_bytes_len(positional({Value(bytes_from_string("é"))}))->get<int64_t>(), 2);
    EXPECT_EQ(native_bytes_len(positional({})).error()[0].message, "missing argument: self");
}

TEST(Bytes, TextConversionValidates) {
    EXPECT_EQ(*bytes_to_string(bytes_from_string("héllo")), "héllo");
    // In order: a byte UTF-8 does not use, an overlong zero, the surrogate U+D800, a sequence cut
    // short, and U+110000, one past the last code point.
    for (std::vector<uint8_t> bad : {std::vector<uint8_t>{0xFF},
                                     {0xC0, 0x80},
                                     {0xED, 0xA0, 0x80},
                                     {0xE2, 0x82},
                                     {0xF4, 0x90, 0x80, 0x80}})
        EXPECT_EQ(bytes_to_string(bytes_from_vector(bad)).error(), "bytes are not valid utf-8");
}

}  // namespace
}  // namespace quorel
