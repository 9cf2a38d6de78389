// How the settable fields of math elements and rectangles meet their set
// rules: plain fields take the element's own value whole, folding fields
// merge it over the rules part by part. Materializing writes the chain's
// value into an element that has none and keeps an own value as given, so
// that show rules see what the call said; reads under the chain stay as
// they were.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "call_support.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/math/accent.hpp"
#include "quorel/math/cancel.hpp"
#include "quorel/math/matrix.hpp"
#include "quorel/math/stretch.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/visualize/shape_elements.hpp"

namespace quorel {
namespace {

using testing::Arg;
using testing::call_args;
using testing::Harness;
using testing::named;
using testing::pos;

Value text(std::string_view s) {
    return Value(text_content_from_string(SharedString(s)));
}

Value red() {
    return Value(Color::rgb(1.0f, 0.0f, 0.0f));
}

Value pt(double v) {
    return Value(Length::pt(v));
}

Value dict(std::vector<std::pair<std::string, Value>> pairs) {
    Dictionary d = dictionary_new();
    for (auto& [k, v] : pairs) dictionary_insert(d, SharedString(k), std::move(v));
    return Value(std::move(d));
}

struct Case {
    const char* name;
    const ElementRecord* record;
    std::vector<Arg> required;  // the positional arguments the element needs
    const char* field;
    std::optional<Value> rule;  // a set rule's value
    std::optional<Value> own;   // the element's own value
    std::string expected;       // the repr of the value read under the rule
    std::string stored;         // the repr of the own value after materializing under the rule
};

TEST(FieldFolding, OwnValuesOverSetRulesAndWhatMaterializingStores) {
    const Value half(Ratio::from(0.5));
    const Case cases[] = {
        // Plain relative lengths: the own value replaces the rule's whole.
        {"accent default",
         &AccentElem::record(),
         {pos(text("x")), pos(Value(SharedString("^")))},
         "size",
         {},
         {},
         "100% + 0pt",
         "100% + 0pt"},
        {"accent rule",
         &AccentElem::record(),
         {pos(text("x")), pos(Value(SharedString("^")))},
         "size",
         half,
         {},
         "50% + 0pt",
         "50% + 0pt"},
        {"accent own",
         &AccentElem::record(),
         {pos(text("x")), pos(Value(SharedString("^")))},
         "size",
         half,
         Value(Length::ems(2)),
         "0% + 2em",
         "0% + 2em"},
        {"stretch default",
         &StretchElem::record(),
         {pos(text("x"))},
         "size",
         {},
         {},
         "100% + 0pt",
         "100% + 0pt"},
        {"stretch own",
         &StretchElem::record(),
         {pos(text("x"))},
         "size",
         half,
         pt(3),
         "0% + 3pt",
         "0% + 3pt"},
        // The cancel stroke folds over a default of 0.5pt; an own stroke is
        // stored as given.
        {"cancel default",
         &CancelElem::record(),
         {pos(text("x"))},
         "stroke",
         {},
         {},
         "0.5pt",
         "0.5pt"},
        {"cancel rule",
         &CancelElem::record(),
         {pos(text("x"))},
         "stroke",
         red(),
         {},
         "0.5pt + rgb(\"#ff0000\")",
         "0.5pt + rgb(\"#ff0000\")"},
        {"cancel own",
         &CancelElem::record(),
         {pos(text("x"))},
         "stroke",
         red(),
         pt(2),
         "2pt + rgb(\"#ff0000\")",
         "2pt"},
        // Augmentations: the own lines, the strokes folded.
        {"mat default", &MatElem::record(), {}, "augment", {}, {}, "none", "none"},
        {"mat rule",
         &MatElem::record(),
         {},
         "augment",
         dict({{"vline", Value(int64_t{2})}, {"stroke", red()}}),
         {},
         "(hline: (), vline: (2,), stroke: rgb(\"#ff0000\"))",
         "(hline: (), vline: (2,), stroke: rgb(\"#ff0000\"))"},
        {"mat own line",
         &MatElem::record(),
         {},
         "augment",
         dict({{"stroke", red()}}),
         Value(int64_t{1}),
         "(hline: (), vline: (1,), stroke: rgb(\"#ff0000\"))",
         "1"},
        {"mat own none",
         &MatElem::record(),
         {},
         "augment",
         dict({{"stroke", red()}}),
         Value(NoneValue{}),
         "none",
         "none"},
        // Rectangle strokes: auto by default and over everything, else side
        // by side with the strokes folded.
        {"rect default", &RectElem::record(), {}, "stroke", {}, {}, "auto", "auto"},
        {"rect own auto",
         &RectElem::record(),
         {},
         "stroke",
         red(),
         Value(AutoValue{}),
         "auto",
         "auto"},
        {"rect sides",
         &RectElem::record(),
         {},
         "stroke",
         red(),
         dict({{"left", pt(2)}}),
         "(\n  left: 2pt + rgb(\"#ff0000\"),\n  top: rgb(\"#ff0000\"),\n  right: "
         "rgb(\"#ff0000\"),\n  bottom: "
         "rgb(\"#ff0000\"),\n)",
         "(left: 2pt)"},
        {"square rule",
         &SquareElem::record(),
         {},
         "stroke",
         dict({{"top", red()}}),
         {},
         "(top: rgb(\"#ff0000\"))",
         "(top: rgb(\"#ff0000\"))"},
        {"square sides",
         &SquareElem::record(),
         {},
         "stroke",
         dict({{"top", red()}}),
         dict({{"left", pt(2)}}),
         "(left: 2pt, top: rgb(\"#ff0000\"))",
         "(left: 2pt)"},
        // Corners, each from the own value where it sets one.
        {"rect corners",
         &RectElem::record(),
         {},
         "radius",
         dict({{"top-left", pt(1)}, {"bottom-right", pt(4)}}),
         dict({{"bottom-right", pt(3)}}),
         "(top-left: 0% + 1pt, bottom-right: 0% + 3pt)",
         "(bottom-right: 0% + 3pt)"},
        {"square corners",
         &SquareElem::record(),
         {},
         "radius",
         pt(1),
         dict({{"top-right", pt(2)}}),
         "(\n  top-left: 0% + 1pt,\n  top-right: 0% + 2pt,\n  bottom-right: 0% + 1pt,\n  "
         "bottom-left: 0% + 1pt,\n)",
         "(top-right: 0% + 2pt)"},
    };
    const StyleChain root;
    for (const Case& c : cases) {
        Harness h;
        std::vector<Arg> args = c.required;
        if (c.own) args.push_back(named(c.field, *c.own));
        Arguments list = call_args(std::move(args));
        auto element = c.record->construct(h.engine, list);
        if (!element) {
            ADD_FAILURE() << c.name << ": " << element.error()[0].message.str();
            continue;
        }
        Styles rule;
        if (c.rule) {
            Arguments set = call_args({named(c.field, *c.rule)});
            auto styles = c.record->set(h.engine, set);
            if (!styles) {
                ADD_FAILURE() << c.name << ": " << styles.error()[0].message.str();
                continue;
            }
            rule = *styles;
        }
        const StyleChain chain = root.chain(rule);
        const FieldId id = *c.record->field_id_by_name(c.field);
        const ElementFieldEntry& entry = c.record->fields[id];
        auto value = entry.get_with_styles(*element, chain);
        if (!value) {
            ADD_FAILURE() << c.name << ": no value";
            continue;
        }
        EXPECT_EQ(repr_value(*value).view(), c.expected) << c.name;

        Content materialized = *element;
        entry.materialize(materialized, chain);
        auto stored = entry.get(materialized);
        if (!stored) {
            ADD_FAILURE() << c.name << ": nothing stored";
            continue;
        }
        EXPECT_EQ(repr_value(*stored).view(), c.stored) << c.name;
        // The element read under the same chain is unchanged: a stored chain
        // value folds over that chain to itself.
        auto again = entry.get_with_styles(materialized, chain);
        ASSERT_TRUE(again) << c.name;
        EXPECT_EQ(repr_value(*again).view(), c.expected) << c.name;
        // The other holder keeps the element as it was made.
        EXPECT_EQ(entry.has(*element), c.own.has_value()) << c.name;
    }
}

}  // namespace
}  // namespace quorel
