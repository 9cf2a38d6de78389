/*
 * Checks how values are cast to typed arguments and how refusals are worded, word for word. It
 * begins with descriptions of accepted input and the messages made from them, goes on to wrappers
 * for auto and none and to the casts built on these, and ends with the type and label
 * constructors, which read whole argument lists. Casts hand back a value or an error without a
 * place; the readers of arguments add the span. The helpers at the top build values and flatten
 * errors into strings, so that a test compares a message together with its hints.
 */
#include "quorel/foundations/cast.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/label_ops.hpp"
#include "quorel/foundations/selector.hpp"
#include "quorel/foundations/type_function.hpp"
#include "quorel/layout/geometry_scope.hpp"

namespace quorel {
namespace {

using Id = NativeTypeId;

// The parameter type settles the kind, so a plain literal such as 12 can be passed and still
// becomes an int64_t value.
Value integer(int64_t v) {
    return Value(v);
}
Value text(std::string_view s) {
    return Value(SharedString(s));
}
// Lengths are stored in raw units, 127 to the point. points(1) therefore reads back as 127.0 and
// points(2) as 254.0 in the assertions below, with the em part at zero.
Value points(double pt) {
    return Value(Length{AbsoluteLength::raw(pt * 127.0), EmLength::from(0.0)});
}
// Hands on the pointer and length of the view, so callers here pass string literals, whose
// characters stay alive as long as the program runs.
Value symbol(std::string_view s) {
    return Value(Symbol{StaticSymbolText{s.data(), s.size()}});
}

// The message comes first and its hints follow. Comparing the whole list therefore also proves
// that a message without hints has none.
std::vector<std::string> strings(const HintedMessage& message) {
    std::vector<std::string> out;
    for (const auto& s : message) out.push_back(s.str());
    return out;
}
// A cast that succeeds by mistake is recorded as a failure and gives an empty list, so the error
// of a successful result is never read and the test can go on.
template <class T>
std::vector<std::string> error_text(const HintedMessageResult<T>& result) {
    EXPECT_FALSE(result.has_value());
    return result ? std::vector<std::string>{} : strings(result.error());
}
// The counterpart for results that carry one plain message and no hints.
template <class T>
std::string message_of(const MessageResult<T>& result) {
    EXPECT_FALSE(result.has_value());
    return result ? std::string() : result.error().str();
}

// The type names of a description, as messages list them.
std::vector<std::string> listed(const AcceptedInput& input) {
    // Collects the short type names, so an integer entry appears as "int" here where a message
    // writes "integer". Entries that are not types show up as "?".
    std::vector<std::string> out;
    walk_accepted_input(input, [&](const AcceptedInput& entry) {
        out.push_back(entry.kind() == AcceptedInput::Kind::Type ? std::string(entry.type().name)
                                                                : "?");
    });
    return out;
}

TEST(CastError, MessagesAndHints) {
    // Two string values, each with its documentation. The messages below quote the values and
    // leave the documentation out.
    const AcceptedInput choices = union_of_accepted_inputs(AcceptedInput::of_string("a", "first"),
                                                           AcceptedInput::of_string("b", "second"));
    struct Case {
        AcceptedInput input;
        Value found;
        std::vector<std::string> expected;
    };
    // The rows fix the list grammar: two names are joined by "or", three take commas as well. The
    // unit hint repeats the number found, so 12 suggests 12pt and -3 suggests -3pt. The label hint
    // offers the `<intro>` form for "intro", but for "a b", which contains a space, it offers the
    // call form alone.
    const Case cases[] = {
        {accepted_types({Id::int_}), text("x"), {"expected integer, found string"}},
        {accepted_types({Id::str, Id::function}),
         Value(true),
         {"expected string or function, found boolean"}},
        {accepted_types({Id::length, Id::ratio, Id::fraction}),
         text("x"),
         {"expected length, ratio, or fraction, found string"}},
        // A listed value of the found type: no ", found" and no hint.
        {choices, text("c"), {"expected \"a\" or \"b\""}},
        {choices, integer(1), {"expected \"a\" or \"b\", found integer"}},
        {AcceptedInput::empty_union(), integer(1), {"expected nothing, found integer"}},
        {AcceptedInput::any(), integer(1), {"expected anything, found integer"}},
        {accepted_types({Id::length, Id::auto_}),
         integer(12),
         {"expected length or auto, found integer", "a length needs a unit - did you mean 12pt?"}},
        {accepted_types({Id::length}),
         integer(-3),
         {"expected length, found integer", "a length needs a unit - did you mean -3pt?"}},
        // Whole-word matches only: "relative length" is no "length".
        {accepted_types({Id::relative}), integer(3), {"expected relative length, found integer"}},
        {accepted_types({Id::label}),
         text("intro"),
         {"expected label, found string", "use `<intro>` or `label(\"intro\")` to create a label"}},
        {accepted_types({Id::label}),
         text("a b"),
         {"expected label, found string", "use `label(\"a b\")` to create a label"}},
        {accepted_types({Id::label}),
         text(""),
         {"expected label, found string", "use `label(\"\")` to create a label"}},
        {union_of_accepted_inputs(AcceptedInput::of_string("label", ""),
                                  AcceptedInput::of_type(Id::int_)),
         integer(1),
         {"expected \"label\" or integer, found integer"}},
        {accepted_types({Id::float_}),
         Value(Decimal::from_i64(1)),
         {"expected float, found decimal",
          "if loss of precision is acceptable, explicitly cast the decimal to a float with "
          "`float(value)`"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(strings(describe_cast_error(c.input, c.found)), c.expected);
}

TEST(CastError, CombiningKeepsFirstOrderAndDropsRepeatsInUnions) {
    auto type = [](Id id) { return AcceptedInput::of_type(id); };
    // Two plain entries both stay, even when equal.
    AcceptedInput twice = union_of_accepted_inputs(type(Id::int_), type(Id::int_));
    // Neither side is a union yet at this point, so there is nothing to search for repeats and
    // both entries are kept.
    EXPECT_EQ(listed(twice), (std::vector<std::string>{"int", "int"}));
    // A union does not take an entry it holds, on either side.
    EXPECT_EQ(listed(union_of_accepted_inputs(twice, type(Id::int_))), listed(twice));
    AcceptedInput pair = union_of_accepted_inputs(type(Id::str), type(Id::int_));
    // The single entry stands on the left and the union on the right already holds it, so the
    // result is the union as it was: str, int.
    EXPECT_EQ(listed(union_of_accepted_inputs(type(Id::str), pair)), listed(pair));
    // bool is new to the union and was given first, so it goes in front: bool, str, int.
    EXPECT_EQ(listed(union_of_accepted_inputs(type(Id::bool_), pair)),
              (std::vector<std::string>{"bool", "str", "int"}));
    // Joining str, int with int, auto adds the second union's entries one by one. Its int is
    // already held and is dropped, auto is appended, and the result is str, int, auto.
    AcceptedInput other = union_of_accepted_inputs(type(Id::int_), type(Id::auto_));
    EXPECT_EQ(listed(union_of_accepted_inputs(pair, other)),
              (std::vector<std::string>{"str", "int", "auto"}));
    // Value entries differ by documentation too.
    EXPECT_FALSE(accepted_inputs_equal(AcceptedInput::of_string("a", "x"),
                                       AcceptedInput::of_string("a", "y")));
    EXPECT_TRUE(accepted_inputs_equal(AcceptedInput::of_string("a", "x"),
                                      AcceptedInput::of_string("a", "x")));
}

TEST(Castable, WrappersListAlternativesInTheirOrder) {
    EXPECT_EQ(error_text(Castable<Smart<Length>>::cast_from_value(Value(Ratio::from(0.5)))),
              (std::vector<std::string>{"expected length or auto, found ratio"}));
    EXPECT_EQ(error_text(cast_auto_or_bool(integer(1))),
              (std::vector<std::string>{"expected boolean or auto, found integer"}));
    EXPECT_EQ(error_text(cast_optional_point(Value(AutoValue{}))),
              (std::vector<std::string>{"expected array or none, found auto"}));
    // The order follows the nesting from the inside out: the point's array, then auto from Smart,
    // then none from the optional around it. The next check nests the two the other way round and
    // lists none before auto.
    EXPECT_EQ(error_text(cast_optional_smart_point(points(1))),
              (std::vector<std::string>{"expected array, auto, or none, found length"}));
    EXPECT_EQ(error_text(Castable<Smart<std::optional<Length>>>::cast_from_value(text("x"))),
              (std::vector<std::string>{"expected length, none, or auto, found string"}));
    EXPECT_EQ(error_text(cast_optional_positive_int(text("x"))),
              (std::vector<std::string>{"expected integer or none, found string"}));
    // Accepted kinds reach the inner cast, whose error passes unchanged.
    EXPECT_EQ(error_text(cast_optional_positive_int(integer(0))),
              (std::vector<std::string>{"number must be positive"}));
    // A negative integer has an accepted kind, so the complaint is about its range and does not
    // list types.
    EXPECT_EQ(error_text(cast_auto_or_count(integer(-1))),
              (std::vector<std::string>{"number must be at least zero"}));

    EXPECT_TRUE(cast_auto_or_length(Value(AutoValue{}))->is_auto());
    // Uses both parts of a length to show that the em part survives the cast through Smart.
    Length with_em{AbsoluteLength::raw(127.0), EmLength::from(2.0)};
    auto length = cast_auto_or_length(Value(with_em));
    // custom is filled when the value is not auto, so it has to be tested before the length inside
    // is read.
    ASSERT_TRUE(length && length->custom);
    EXPECT_EQ(length->custom->em.get(), 2.0);
    // Zero is a valid count, whereas the cast to a positive integer above refuses it.
    EXPECT_EQ(cast_auto_or_count(integer(0))->custom, 0u);
    // Two levels are at work: the cast itself succeeds, and the optional it returns is empty
    // because the value was none.
    EXPECT_FALSE(cast_optional_positive_int(Value(NoneValue{}))->has_value());
    auto control = cast_optional_smart_point(Value(AutoValue{}));
    // For an optional Smart, auto is a present value that holds auto, while none is the empty
    // optional. Callers have to keep the two apart.
    ASSERT_TRUE(control && control->has_value());
    EXPECT_TRUE((*control)->is_auto());
    EXPECT_FALSE(cast_optional_smart_point(Value(NoneValue{}))->has_value());
}

TEST(Castable, ReadersReportAtTheValue) {
    SharedVector<ArgumentItem> items;
    // The item has a span of its own while the list around it is detached, so the place found in
    // the diagnostic can have come only from the item.
    const NodeSpan at = NodeSpan::from_range(syntax::FileId{1}, 10, 11);
    items.push_back({SharedString("size"), integer(12), at, at});
    Arguments args = Arguments::from_items(NodeSpan::detached(), std::move(items));
    // The cast error is turned into a diagnostic on the way: its first line becomes the message,
    // the remaining one becomes a hint, and the span of the offending item is attached.
    auto read = take_named<Castable<Smart<Length>>>(args, "size");
    ASSERT_FALSE(read);
    const Diagnostic& d = read.error()[0];
    EXPECT_EQ(d.message.view(), "expected length or auto, found integer");
    ASSERT_EQ(d.hints.size(), 1u);
    EXPECT_EQ(d.hints[0].view(), "a length needs a unit - did you mean 12pt?");
    EXPECT_EQ(d.span.bits, at.bits);
}

// One pair cast per item type: the count is judged first, then each item in
// turn.
TEST(SharedCasts, AxesPairs) {
    auto pair = [](Value a, Value b) { return Value(array_from_pair(std::move(a), std::move(b))); };
    // Builds arrays with other than two items, which the pair helper above cannot do.
    auto items = [](std::initializer_list<Value> values) {
        SharedVector<Value> list;
        for (const Value& v : values) list.push_back(v);
        return Value(Array::from_items(std::move(list)));
    };
    // The message and its hint, shared by the arrays of a wrong length below.
    const std::vector<std::string> count = {
        "array must contain exactly two items",
        "the first item determines the value for the X axis and the second item the value for "
        "the Y axis"};
    const Value half = Value(Ratio::from(0.5));

    // Each item is cast on its own, so a length and a ratio can stand side by side. The length
    // fills the length part of x and the ratio fills the ratio part of y.
    auto rel = cast_axes_pair<Relative>(pair(points(1), half));
    ASSERT_TRUE(rel);
    EXPECT_EQ(rel->x.length.abs.to_raw(), 127.0);
    EXPECT_EQ(rel->y.ratio.get(), 0.5);
    // Both items are wrong, yet a single message comes back: casting ends at the first item that
    // fails.
    EXPECT_EQ(error_text(cast_axes_pair<Relative>(pair(text("a"), text("b")))),
              (std::vector<std::string>{"expected relative length, found string"}));
    // Here the first item is fine and the second fails, so a good x does not hide a bad y.
    EXPECT_EQ(error_text(cast_axes_pair<Ratio>(pair(half, points(1)))),
              (std::vector<std::string>{"expected ratio, found length"}));
    EXPECT_EQ(error_text(cast_axes_pair<Length>(pair(points(1), half))),
              (std::vector<std::string>{"expected length, found ratio"}));
    EXPECT_EQ(cast_axes_pair<Length>(pair(points(1), points(2)))->y.abs.to_raw(), 254.0);
    // The last array holds three strings, none of them a length. The complaint is still about the
    // count, because that is judged before an item is cast.
    for (const Value& wrong :
         {items({}), items({points(1)}), items({text("a"), text("b"), text("c")})})
        EXPECT_EQ(error_text(cast_axes_pair<Length>(wrong)), count);
    EXPECT_EQ(error_text(cast_axes_pair<Ratio>(points(1))),
              (std::vector<std::string>{"expected array, found length"}));
}

TEST(SharedCasts, IntegersStringsAndFunctions) {
    EXPECT_EQ(error_text(cast_non_negative_int(integer(-1))),
              (std::vector<std::string>{"number must be at least zero"}));
    EXPECT_EQ(*cast_non_negative_int(integer(0)), 0u);
    // A float is refused even when it is a whole number; the cast does not convert it.
    EXPECT_EQ(error_text(cast_non_negative_int(Value(2.0))),
              (std::vector<std::string>{"expected integer, found float"}));
    EXPECT_EQ(error_text(cast_positive_int(integer(0))),
              (std::vector<std::string>{"number must be positive"}));
    // 1 << 32 is 4294967296, one more than the largest unsigned 32-bit number, 4294967295. It must
    // be refused and not wrap round to 0.
    EXPECT_EQ(error_text(cast_non_negative_u32(integer(int64_t{1} << 32))),
              (std::vector<std::string>{"number too large"}));
    // A symbol is accepted where a string is wanted and gives its own text.
    EXPECT_EQ(cast_value_to_str(symbol("→"))->view(), "→");
    EXPECT_EQ(error_text(cast_value_to_str(integer(1))),
              (std::vector<std::string>{"expected string, found integer"}));
    EXPECT_EQ(error_text(cast_to_function(text("f"))),
              (std::vector<std::string>{"expected function, found string"}));
    EXPECT_EQ(error_text(cast_to_function(Value(Type(Id::relative)))),
              (std::vector<std::string>{"type relative length does not have a constructor"}));
    EXPECT_EQ(error_text(cast_to_function(symbol("x"))),
              (std::vector<std::string>{"symbol x is not callable"}));
    // A type can stand for a function when it has a constructor, and the cast then yields that
    // constructor. Comparing record addresses shows that it is the very same function and not a
    // wrapper around it.
    auto constructor = cast_to_function(Value(Type(Id::label)));
    ASSERT_TRUE(constructor);
    EXPECT_EQ(std::get<const NativeFuncRecord*>(constructor->repr), &label_constructor_record());
}

TEST(SharedCasts, Supplement) {
    EXPECT_TRUE(cast_auto_or_supplement(Value(AutoValue{}))->is_auto());
    // An explicit none differs from auto: custom is set, and the optional inside it is empty.
    auto none = cast_auto_or_supplement(Value(NoneValue{}));
    ASSERT_TRUE(none && none->custom);
    EXPECT_FALSE(none->custom->has_value());
    EXPECT_EQ(
        error_text(cast_auto_or_supplement(integer(1))),
        (std::vector<std::string>{"expected content, function, none, or auto, found integer"}));
    // A type passes as a possible function, so it is not refused with the list of accepted kinds.
    // The error comes from the search for its constructor.
    EXPECT_EQ(error_text(cast_auto_or_supplement(Value(Type(Id::relative)))),
              (std::vector<std::string>{"type relative length does not have a constructor"}));
    // A colour where content is wanted names the colour.
    EXPECT_EQ(error_text(Castable<Content>::cast_from_value(Value(Color{}))),
              (std::vector<std::string>{"expected content, found color"}));
}

TEST(SharedCasts, LengthDebugText) {
    // Parts that are zero are left out, but a length that is zero throughout still prints as
    // "0pt". With both parts present the points come first: 127 raw units and 2em give "1pt +
    // 2em".
    EXPECT_EQ(length_debug_text(Length{AbsoluteLength::raw(0.0), EmLength::from(0.0)}), "0pt");
    EXPECT_EQ(length_debug_text(Length{AbsoluteLength::raw(0.0), EmLength::from(2.0)}), "2em");
    EXPECT_EQ(length_debug_text(Length{AbsoluteLength::raw(127.0), EmLength::from(2.0)}),
              "1pt + 2em");
}

TEST(SharedCasts, NamedChoicesCompareExactly) {
    EXPECT_EQ(*cast_eval_mode(text("math")), EvalMode::math);
    // Letter case counts: "Math" is not taken for "math", nor is "NFC" for "nfc" below.
    EXPECT_EQ(error_text(cast_eval_mode(text("Math"))),
              (std::vector<std::string>{"expected \"markup\", \"math\", or \"code\""}));
    EXPECT_EQ(*Castable<NormalizationForm>::cast_from_value(text("nfkd")), NormalizationForm::nfkd);
    EXPECT_EQ(error_text(Castable<NormalizationForm>::cast_from_value(text("NFC"))),
              (std::vector<std::string>{"expected \"nfc\", \"nfd\", \"nfkc\", or \"nfkd\""}));
    // The choice arrives inside custom, since the cast also accepts auto. The refusal below lists
    // auto after the strings.
    EXPECT_EQ(*cast_auto_or_scaling(text("pixelated"))->custom, ImageScalingHint::pixelated);
    EXPECT_EQ(error_text(cast_auto_or_scaling(text("Smooth"))),
              (std::vector<std::string>{"expected \"smooth\", \"pixelated\", or auto"}));
}

TEST(SharedCasts, Geometry) {
    const Length pt2{AbsoluteLength::raw(254.0), EmLength::from(0.0)};
    // A plain length or ratio becomes a relative length whose other part is zero, so 2pt gives 254
    // raw units and ratio 0.
    auto from_length = cast_relative_length(Value(pt2));
    ASSERT_TRUE(from_length);
    EXPECT_EQ(from_length->length.abs.to_raw(), 254.0);
    EXPECT_EQ(from_length->ratio.get(), 0.0);
    auto from_ratio = cast_relative_length(Value(Ratio::from(0.5)));
    EXPECT_EQ(from_ratio->ratio.get(), 0.5);
    EXPECT_EQ(from_ratio->length.abs.to_raw(), 0.0);
    EXPECT_EQ(error_text(cast_relative_length(text("a"))),
              (std::vector<std::string>{"expected relative length, found string"}));

    SharedVector<Value> three_items;
    for (double pt : {1.0, 2.0, 3.0}) three_items.push_back(points(pt));
    auto three = Value(Array::from_items(std::move(three_items)));
    EXPECT_EQ(error_text(cast_optional_point(three)),
              (std::vector<std::string>{"array must contain exactly two items",
                                        "the first item determines the value for the X axis and "
                                        "the second item the value for the Y axis"}));
    auto point = cast_optional_point(Value(array_from_pair(points(1), Value(Ratio::from(0.5)))));
    // The first test asks whether the cast succeeded, the second whether the optional holds a
    // point; none would pass the first and fail the second.
    ASSERT_TRUE(point && *point);
    EXPECT_EQ((*point)->x.length.abs.to_raw(), 127.0);
    EXPECT_EQ((*point)->y.ratio.get(), 0.5);

    using H = HAlignment;
    using V = VAlignment;
    // Exactly the four physical alignments have a side.
    EXPECT_EQ(*side_from_alignment(Alignment::h(H::Left)), Side::Left);
    EXPECT_EQ(*side_from_alignment(Alignment::h(H::Right)), Side::Right);
    EXPECT_EQ(*side_from_alignment(Alignment::v(V::Top)), Side::Top);
    EXPECT_EQ(*side_from_alignment(Alignment::v(V::Bottom)), Side::Bottom);
    // The conversion is given the alignment alone and no text direction, so Start and End cannot
    // be resolved. Centred ones have no side, and a combination such as left and top would name
    // two.
    for (Alignment other : {Alignment::h(H::Start), Alignment::h(H::End), Alignment::h(H::Center),
                            Alignment::v(V::Horizon), Alignment::both(H::Left, V::Top)})
        EXPECT_EQ(message_of(side_from_alignment(other)),
                  "cannot convert this alignment to a side");

    // Takes the ratio first and the length in points second, so rel(0.5, 1) is 50% + 1pt.
    auto rel = [](double ratio, double pt) {
        return Relative{Ratio::from(ratio),
                        Length{AbsoluteLength::raw(pt * 127.0), EmLength::from(0.0)}};
    };
    // Both limits want a ratio above zero and differ in the sign allowed for the length: the
    // minimum takes zero or less, the maximum zero or more. So 1pt fails the first and -1pt fails
    // the second.
    EXPECT_TRUE(check_spacing_limit_min(rel(0.8, 0)));
    EXPECT_EQ(message_of(check_spacing_limit_min(rel(0, 0))), "ratio must be positive");
    EXPECT_EQ(message_of(check_spacing_limit_min(rel(1, 1))), "length must be negative or zero");
    EXPECT_EQ(message_of(check_spacing_limit_max(rel(1, -1))), "length must be positive or zero");
    // Both parts are wrong here, and the ratio is the one reported, so it is checked before the
    // length.
    EXPECT_EQ(message_of(check_spacing_limit_max(rel(0, -1))), "ratio must be positive");

    EXPECT_EQ(compare_relative_lengths(rel(0.5, 0), rel(0.6, 0)), std::partial_ordering::less);
    EXPECT_EQ(compare_relative_lengths(rel(0, 1), rel(0, 2)), std::partial_ordering::less);
    // Half of an unknown whole plus 1pt may be more or less than 2pt, so no order is given.
    // Callers have to handle an unordered result as well as less and greater.
    EXPECT_EQ(compare_relative_lengths(rel(0.5, 1), rel(0, 2)), std::partial_ordering::unordered);
    // An em depends on the font size, so 1em and 2pt cannot be ordered either.
    Relative em{Ratio::from(0.0), Length{AbsoluteLength::raw(0.0), EmLength::from(1.0)}};
    EXPECT_EQ(compare_relative_lengths(em, rel(0, 2)), std::partial_ordering::unordered);
}

TEST(SharedCasts, FeatureTags) {
    // Packs four characters into 32 bits with the first in the highest byte. The array type
    // demands exactly four characters plus the terminator, so expected tags have to be written
    // with their padding spaces.
    auto tag = [](const char(&s)[5]) {
        return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
               (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
    };
    EXPECT_EQ(font_feature_tag("liga"), tag("liga"));
    // Short names are filled up with spaces on the right, and longer ones are cut after four
    // characters, so "kerning" becomes the same tag as "kern".
    EXPECT_EQ(font_feature_tag("ss1"), tag("ss1 "));
    EXPECT_EQ(font_feature_tag("ab"), tag("ab  "));
    EXPECT_EQ(font_feature_tag("kerning"), tag("kern"));
    EXPECT_EQ(font_feature_tag(""), 0u);
    // A tag given without a number gets the value 1.
    auto item = feature_tag_of_item(text("smcp"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->tag, tag("smcp"));
    EXPECT_EQ(item->value, 1u);
    std::vector<std::pair<SharedString, Value>> entries;
    // Entries bring their own number. They keep their order in the result and follow the same
    // padding rule, so "ab" becomes "ab" with two spaces.
    entries.emplace_back(SharedString("kern"), integer(0));
    entries.emplace_back(SharedString("ab"), integer(3));
    auto features = font_features_from_entries(entries);
    ASSERT_TRUE(features);
    ASSERT_EQ(features->size(), 2u);
    EXPECT_EQ((*features)[0].tag, tag("kern"));
    EXPECT_EQ((*features)[1].tag, tag("ab  "));
    EXPECT_EQ((*features)[1].value, 3u);
    // One bad number fails the whole list, although the two entries before it are valid.
    entries.emplace_back(SharedString("liga"), integer(-1));
    EXPECT_EQ(error_text(font_features_from_entries(entries)),
              (std::vector<std::string>{"number must be at least zero"}));
    EXPECT_EQ(error_text(feature_tag_of_item(integer(1))),
              (std::vector<std::string>{"expected string, found integer"}));
}

TEST(SharedCasts, SidesAndLocations) {
    using H = HAlignment;
    // The value is cast to an alignment first and then to a side. Hence the two kinds of error
    // below: one for an alignment without a side, one for a value that is no alignment.
    EXPECT_EQ(*cast_side(alignment_value(Alignment::v(VAlignment::Bottom))), Side::Bottom);
    EXPECT_EQ(error_text(cast_side(alignment_value(Alignment::h(H::Start)))),
              (std::vector<std::string>{"cannot convert this alignment to a side"}));
    EXPECT_EQ(error_text(cast_side(integer(1))),
              (std::vector<std::string>{"expected alignment, found integer"}));

    // Sends a location into a value and back, and the result must equal the one it started from.
    const Location here{7, 9};
    auto location = cast_to_location(location_into_value(here));
    ASSERT_TRUE(location);
    EXPECT_EQ(*location, here);
    // Another dynamic value is no location either.
    EXPECT_EQ(error_text(cast_to_location(alignment_value(Alignment::h(H::Left)))),
              (std::vector<std::string>{"expected location, found alignment"}));
}

// Builds an argument list with the positional items in front and the named ones behind; an item
// without a name is positional. The items share one span, and the list has a wider one of its own.
Arguments positional(std::vector<Value> values,
                     std::vector<std::pair<std::string, Value>> named = {}) {
    SharedVector<ArgumentItem> items;
    const NodeSpan at = NodeSpan::from_range(syntax::FileId{1}, 1, 2);
    for (auto& v : values) items.push_back({std::nullopt, v, at, at});
    for (auto& [name, v] : named) items.push_back({SharedString(name), v, at, at});
    return Arguments::from_items(NodeSpan::from_range(syntax::FileId{1}, 0, 9), std::move(items));
}
// Gives the message of the first diagnostic. An unexpected success is recorded as a failure and
// yields an empty text.
std::string first_error(const DiagResult<Value>& result) {
    EXPECT_FALSE(result);
    return result ? std::string() : result.error()[0].message.str();
}

TEST(TypeAndLabel, Constructors) {
    auto type_of = [](Value v) {
        return construct_type(positional({std::move(v)}))->get<Type>().name();
    };
    EXPECT_EQ(type_of(integer(12)), "int");
    EXPECT_EQ(type_of(Value(14.7)), "float");
    EXPECT_EQ(type_of(text("hello")), "str");
    EXPECT_EQ(type_of(Value(NoneValue{})), "none");
    // A type is itself a value, so asking for the type of `int` gives "type".
    EXPECT_EQ(type_of(Value(Type(Id::int_))), "type");
    // An alignment reports a type name of its own, just as the built-in kinds do.
    EXPECT_EQ(type_of(alignment_value(Alignment::h(HAlignment::Left))), "alignment");
    EXPECT_EQ(first_error(construct_type(positional({}))), "missing argument: value");
    // Passing the value by name gets a message of its own instead of "missing argument", which
    // would mislead when the name is there.
    EXPECT_EQ(first_error(construct_type(positional({}, {{"value", integer(1)}}))),
              "the argument `value` is positional");
    EXPECT_EQ(first_error(construct_type(positional({integer(1), integer(2)}))),
              "unexpected argument");

    auto label = construct_label(positional({text("intro")}));
    ASSERT_TRUE(label);
    // Label names are interned, so the label must hold the same interned name that the text gives
    // when interned directly.
    EXPECT_EQ(label->get<Label>().name, InternedName::intern("intro"));
    auto long_name = construct_label(positional({text("a label with a long name")}));
    // Spaces and length are no obstacle for the constructor, and its result agrees with that of
    // label_from_text for the same text.
    EXPECT_EQ(long_name->get<Label>().name,
              label_from_text(SharedString("a label with a long name"))->name);
    EXPECT_EQ(first_error(construct_label(positional({text("")}))), "label name must not be empty");
    // Extra arguments are refused before the name is looked at.
    EXPECT_EQ(first_error(construct_label(positional({text("")}, {{"x", integer(1)}}))),
              "unexpected argument: x");
    EXPECT_EQ(first_error(construct_label(positional({integer(1)}))),
              "expected string, found integer");
}

}  // namespace
}  // namespace quorel
