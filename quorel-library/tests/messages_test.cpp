/*
 * Pins the exact wording of diagnostics, down to quotes, plurals and the order of hints, and
 * checks the conversion between floats and bytes. Most cases call a message builder and compare
 * its text with a literal; those that throw are caught and compared by what(). Messages with hints
 * are first flattened into a list of strings, the message in front and its hints behind it, so a
 * missing or extra hint fails as well. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "quorel/foundations/messages.hpp"

namespace quorel {
namespace {

// Copies the views into strings that no longer depend on the message list, keeping their order.
std::vector<std::string> texts(const HintedMessage& list) {
    std::vector<std::string> out;
    for (const auto& text : list) out.emplace_back(text.view());
    return out;
}

TEST(Messages, PlainTexts) {
    // The position in this list is the field id: the mismatch test below passes 1 and expects
    // "numbering".
    const std::string_view fields[] = {"body", "numbering"};
    // The first key contains a quote on purpose. It comes out as "a"b", which shows that keys are
    // wrapped in quotes but not escaped.
    const std::string_view keys[] = {"a\"b", "c"};
    Type integer(NativeTypeId::int_);
    Type relative(NativeTypeId::relative);
    // The messages are all built while the table is initialized, before the first comparison runs.
    struct Case {
        SharedString got;
        const char* want;
    } cases[] = {
        {cannot_mutate_constant("calc"), "cannot mutate a constant: calc"},
        {shadowed_global_hint("text"),
         "use `std.text` to access the shadowed standard library function"},
        {missing_field_message("heading", "\"foo\"", MissingField::no_such_field),
         "heading does not have field \"foo\""},
        {missing_field_message("heading", "\"body\"", MissingField::not_available),
         "field \"body\" in heading is not known at this point"},
        {missing_field_no_default("heading", "\"foo\"", MissingField::no_such_field),
         "heading does not have field \"foo\" and no default was specified"},
        {missing_field_no_default("heading", "\"body\"", MissingField::not_available),
         "field \"body\" in heading is not known at this point and no default was specified"},
        {dict_missing_key_message("\"a\""), "dictionary does not contain key \"a\""},
        {dict_missing_key_no_default("\"a\""),
         "dictionary does not contain key \"a\" and no default value was specified"},
        {arguments_missing_key("\"key\""),
         "arguments do not contain key \"key\" and no default value was specified"},
        {arguments_missing_key(int64_t{3}),
         "arguments do not contain key 3 and no default value was specified"},
        {string_index_out_of_bounds(-7, 3), "string index out of bounds (index: -7, len: 3)"},
        {string_not_char_boundary(1), "string index 1 is not a character boundary"},
        {string_index_no_default(5, 3),
         "no default value was specified and string index out of bounds (index: 5, len: 3)"},
        {byte_index_out_of_bounds(4, 4), "byte index out of bounds (index: 4, len: 4)"},
        {byte_index_no_default(4, 4),
         "byte index out of bounds (index: 4, len: 4) and no default value was specified"},
        {array_index_out_of_bounds(2, 0), "array index out of bounds (index: 2, len: 0)"},
        {array_index_no_default(2, 0),
         "array index out of bounds (index: 2, len: 0) and no default value was specified"},
        {unexpected_keys(keys, std::span<const std::string_view>(fields)),
         "unexpected keys \"a\"b\" and \"c\", valid keys are \"body\" and \"numbering\""},
        {unexpected_keys(std::span(keys, 1), std::nullopt), "unexpected key \"a\"b\""},
        {missing_value_field(integer, "foo"), "integer does not contain field \"foo\""},
        {fieldless_type(relative), "cannot access fields on type relative length"},
    };
    // The text is compared on its own, so a failure prints both strings, and these identify the
    // case.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);

    // The call must not return. If it does, the line after it records the failure, as an uncaught
    // success would otherwise pass unnoticed.
    try {
        style_property_type_mismatch("heading", 1, fields, "Int(3)");
        ADD_FAILURE();
    } catch (const InternalError& e) {
        // The field id is turned into its name: id 1 selects the second entry, which gives
        // "heading.numbering". The value's debug text is appended as passed.
        EXPECT_STREQ(e.what(),
                     "attempted to read a value of a different type than was written "
                     "heading.numbering: Int(3)");
    }
    // The label has a reserved id that is no position in the field list, so its name must be found
    // without indexing the two entries.
    try {
        style_property_type_mismatch("heading", label_field_id, fields, "None");
        ADD_FAILURE();
    } catch (const InternalError& e) {
        EXPECT_STREQ(
            e.what(),
            "attempted to read a value of a different type than was written heading.label: None");
    }
    // Overflow of the count is reported by the same exception type; only the type is checked here,
    // not the text.
    EXPECT_THROW(content_refcount_overflow(), InternalError);
}

TEST(Messages, HintedTexts) {
    using V = std::vector<std::string>;
    // Exactly one hint is expected, and it must follow the message.
    EXPECT_EQ(texts(decimal_float_mix_error()),
              (V{"cannot apply this operation to a decimal and a float",
                 "if loss of precision is acceptable, explicitly cast the decimal to a float with "
                 "`float(value)`"}));
    EXPECT_EQ(
        texts(citation_in_isolation_error()),
        (V{"cannot format citation in isolation",
           "check whether this citation is measured without being inserted into the document"}));
}

TEST(Messages, UnknownVariables) {
    using V = std::vector<std::string>;
    // Without a hyphen there is nothing to suggest, so the list holds the message alone.
    EXPECT_EQ(texts(unknown_variable_hints("ab")), V{"unknown variable: ab"});
    EXPECT_EQ(
        texts(unknown_variable_hints("a-b")),
        (V{"unknown variable: a-b",
           "if you meant to use subtraction, try adding spaces around the minus sign: `a - b`"}));
    // Two hyphens switch the hint to the plural "signs", and each of them gets its spaces: a-b-c
    // becomes a - b - c.
    EXPECT_EQ(texts(unknown_variable_hints("a-b-c")),
              (V{"unknown variable: a-b-c",
                 "if you meant to use subtraction, try adding spaces around the minus signs: "
                 "`a - b - c`"}));

    // The flag is true here and in the next case, but the word `true` gets the hint for literals:
    // that check takes precedence over the one for names that exist outside math.
    EXPECT_EQ(texts(unknown_variable_math_hints("true", true)),
              (V{"unknown variable: true",
                 "if you meant to use a literal, try adding a hash before it: `#true`"}));
    EXPECT_EQ(
        texts(unknown_variable_math_hints("text", true)),
        (V{"unknown variable: text",
           "`text` is not available directly in math, try adding a hash before it: `#text`"}));
    // With the flag false there are two hints, first the spaced letters and then the quoted text;
    // the second opens with "or" and so depends on this order.
    EXPECT_EQ(texts(unknown_variable_math_hints("xy", false)),
              (V{"unknown variable: xy",
                 "if you meant to display multiple letters as is, try adding spaces between each "
                 "letter: `x y`",
                 "or if you meant to display this as text, try placing it in quotes: `\"xy\"`"}));
    // Letters are characters, not bytes.
    EXPECT_EQ(texts(unknown_variable_math_hints("\xCE\xB1\xCE\xB2", false))[1],
              "if you meant to display multiple letters as is, try adding spaces between each "
              "letter: `\xCE\xB1 \xCE\xB2`");
}

TEST(Messages, FloatsAndBytes) {
    // The two arrays hold the same eight bytes in opposite order, so each checks one byte order
    // against the same number.
    const uint8_t one_be[] = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
    const uint8_t one_le[] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    const uint8_t half_single_be[] = {0x3F, 0, 0, 0};
    EXPECT_EQ(float_from_bytes(one_be, Endian::big).value(), 1.0);
    EXPECT_EQ(float_from_bytes(one_le, Endian::little).value(), 1.0);
    // Four bytes are read as a single and widened. The value 0.5 is exact in both widths, so plain
    // equality is enough.
    EXPECT_EQ(float_from_bytes(half_single_be, Endian::big).value(), 0.5);
    // The length alone decides the error; the content of the bytes plays no part.
    const uint8_t five[5] = {};
    EXPECT_EQ(float_from_bytes(five, Endian::little).error(), "bytes must have a length of 4 or 8");

    // Writing is checked against the arrays used for reading, so both directions must agree on the
    // layout.
    EXPECT_EQ(float_to_bytes(1.0, Endian::big, 8).value(),
              std::vector<uint8_t>(one_be, one_be + 8));
    EXPECT_EQ(float_to_bytes(0.5, Endian::big, 4).value(),
              std::vector<uint8_t>(half_single_be, half_single_be + 4));
    // An unsupported size is returned as an error, with wording of its own that differs from the
    // one for reading.
    EXPECT_EQ(float_to_bytes(1.0, Endian::big, 2).error(), "size must be either 4 or 8");
    // Narrowing to single precision loses precision silently.
    auto narrowed = float_to_bytes(0.1, Endian::little, 4).value();
    // The value 0.1 has no exact binary form, so reading back gives the double nearest to nothing
    // but 0.1f itself; comparing with 0.1 would fail.
    EXPECT_EQ(float_from_bytes(narrowed, Endian::little).value(), static_cast<double>(0.1f));
}

}  // namespace
}  // namespace quorel
