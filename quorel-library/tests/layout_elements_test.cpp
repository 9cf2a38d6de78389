// The simple layout elements: records, constructors, set rules, folded
// reads, debug texts and hashes.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "element_args.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/align_element.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/layout/hide_element.hpp"
#include "quorel/layout/pad_element.hpp"
#include "quorel/layout/spacing_elements.hpp"
#include "quorel/layout/stack_element.hpp"
#include "quorel/layout/transform_elements.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel {
namespace {

using namespace element_tests;

Value pt(double n) {
    return Value(Length::from_abs(AbsoluteLength::pt(n)));
}
Value pct(double n) {
    return Value(Ratio::percent(n));
}
Value deg(double n) {
    return Value(Angle::deg(n));
}
// Debug texts show this content as TextElem { text: "X" }, and reprs show it as [X].
Value body() {
    return Value(text_content_from_string(SharedString("X")));
}
Value align_of(Alignment a) {
    return alignment_value(a);
}

// The debug text of the built element, or "error: " and the messages.
std::string construct(const ElementRecord& record, Arguments args) {
    // The constructor takes what it needs out of args and leaves the rest there. This helper does
    // not call finish_arguments, so a leftover argument does not show in its text; tests that care
    // about leftovers call construct and finish_arguments themselves.
    auto result = record.construct(no_engine(), args);
    if (!result) {
        std::string out = "error:";
        for (const Diagnostic& d : result.error()) {
            out += " " + d.message.str();
            for (const SharedString& hint : d.hints) out += " [" + hint.str() + "]";
        }
        return out;
    }
    std::string out;
    debug_content(*result, out);
    return out;
}

// Unlike construct above, this reports leftover arguments, because element_set_rule takes over the
// whole list and rejects what it has not used. Just the first message is returned, without hints.
// A rule that sets nothing gives "[]".
std::string set_rule(const ElementRecord& record, Arguments args) {
    auto result = element_set_rule(record, no_engine(), std::move(args));
    if (!result) return "error: " + result.error()[0].message.str();
    std::string out;
    debug_styles(*result, out);
    return out;
}

// An absent field reads "nothing", which keeps it apart from a field that holds the value none,
// whose repr is "none".
std::string repr_of(const std::optional<Value>& value) {
    return value ? repr_value(*value).str() : "nothing";
}

TEST(LayoutElements, RecordsAndFieldIds) {
    struct Row {
        const ElementRecord& record;
        std::string_view title;
        std::string_view debug_name;
        std::vector<std::pair<std::string_view, std::optional<FieldId>>> ids;
    };
    // An id is the field's slot in the record, and entries without an id still take up a slot. In
    // PadElem, x, y and rest fill slots 4 to 6, so body is 7; in ScaleElem, factor fills slot 0,
    // so x is 1. Adding or moving a field therefore shifts the ids after it.
    const Row rows[] = {
        {MoveElem::record(), "Move", "MoveElem", {{"dx", 0}, {"dy", 1}, {"body", 2}}},
        {RotateElem::record(),
         "Rotate",
         "RotateElem",
         {{"angle", 0}, {"origin", 1}, {"reflow", 2}, {"body", 3}}},
        {ScaleElem::record(),
         "Scale",
         "ScaleElem",
         {{"factor", std::nullopt}, {"x", 1}, {"y", 2}, {"origin", 3}, {"reflow", 4}, {"body", 5}}},
        {SkewElem::record(),
         "Skew",
         "SkewElem",
         {{"ax", 0}, {"ay", 1}, {"origin", 2}, {"reflow", 3}, {"body", 4}}},
        {AlignElem::record(), "Align", "AlignElem", {{"alignment", 0}, {"body", 1}}},
        {PadElem::record(),
         "Padding",
         "PadElem",
         {{"left", 0},
          {"top", 1},
          {"right", 2},
          {"bottom", 3},
          {"x", std::nullopt},
          {"y", std::nullopt},
          {"rest", std::nullopt},
          {"body", 7}}},
        {HElem::record(), "Spacing (H)", "HElem", {{"amount", 0}, {"weak", 1}}},
        {VElem::record(),
         "Spacing (V)",
         "VElem",
         {{"amount", 0}, {"weak", 1}, {"attach", std::nullopt}}},
        {StackElem::record(), "Stack", "StackElem", {{"dir", 0}, {"spacing", 1}, {"children", 2}}},
        {HideElem::record(), "Hide", "HideElem", {{"body", 0}, {"hidden", std::nullopt}}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.record.title, row.title);
        EXPECT_EQ(row.record.debug_name, row.debug_name);
        for (const auto& [name, id] : row.ids)
            EXPECT_EQ(row.record.field_id_by_name(name), id) << row.record.name << "." << name;
        // The label is 255 for every kind; its case and neighbours go to the table.
        EXPECT_EQ(element_field_id(row.record, "label"), FieldId{255});
        // Names are matched by exact case, so this spelling is not the label, and no field carries
        // it either.
        EXPECT_EQ(element_field_id(row.record, "Label"), std::nullopt);
        // The id one past the last slot must give no value instead of reading beyond the table.
        EXPECT_EQ(
            element_field_from_styles(row.record, FieldId(row.record.fields.size()), StyleChain{}),
            std::nullopt);
        // Records are told apart by address, and of the kinds in this table just HideElem bears
        // tags.
        bool tag_bearing = &row.record == &HideElem::record();
        EXPECT_EQ(element_has_capability(row.record, capability::tag_bearing), tag_bearing);
        EXPECT_FALSE(element_has_capability(row.record, capability::locatable));
    }
    EXPECT_EQ(ScaleElem::record().fields[0].name, "factor");
    // Comparing addresses shows that the scope is not rebuilt on each call.
    EXPECT_EQ(&element_scope(MoveElem::record()), &element_scope(MoveElem::record()));
}

TEST(LayoutElements, ConstructorParametersDescribeInputAndDefault) {
    struct Row {
        const ElementRecord& record;
        std::size_t slot;
        std::string_view name;
        std::vector<NativeTypeId> accepts;
        const char* default_repr;  // nullptr: no default
    };
    // The default belongs to the parameter, not to the built element: a pad made with just x and
    // left keeps top and bottom unset instead of storing zero, as the padding cases below show.
    // The factor has no default at all.
    const Row rows[] = {
        {PadElem::record(), 4, "x", {NativeTypeId::relative}, "0% + 0pt"},
        {PadElem::record(), 5, "y", {NativeTypeId::relative}, "0% + 0pt"},
        {PadElem::record(), 6, "rest", {NativeTypeId::relative}, "0% + 0pt"},
        {ScaleElem::record(),
         0,
         "factor",
         {NativeTypeId::ratio, NativeTypeId::length, NativeTypeId::auto_},
         nullptr},
    };
    for (const Row& row : rows) {
        const ElementFieldEntry& f = row.record.fields[row.slot];
        EXPECT_EQ(f.name, row.name);
        std::span<const NativeTypeId> accepts = f.input_info();
        EXPECT_EQ(std::vector<NativeTypeId>(accepts.begin(), accepts.end()), row.accepts)
            << row.name;
        if (row.default_repr) {
            // The default is a function pointer that may be null, so the ASSERT has to come before
            // the call on the next line.
            ASSERT_NE(f.default_value, nullptr) << row.name;
            EXPECT_EQ(repr_value(f.default_value()).str(), row.default_repr);
        } else {
            EXPECT_EQ(f.default_value, nullptr) << row.name;
        }
        // Still a parameter only: no flag, no id, never held.
        EXPECT_FALSE(f.positional || f.variadic || f.required || f.settable || f.synthesized);
        EXPECT_EQ(row.record.field_id_by_name(row.name), std::nullopt);
    }
}

TEST(LayoutElements, TransformConstructors) {
    struct Case {
        const ElementRecord& record;
        Arguments args;
        const char* outcome;
    };
    // The scale factor fills both axes and a named axis then overrides its own, so 50% with x:
    // 200% gives x 200% and y 50%. A positional argument that does not fit the factor is not
    // consumed: the integer 2 stays first in line and is then taken for the body, which is why the
    // message asks for content. Skew takes no positional angles, so its 30 degrees end up as the
    // body in the same way.
    const Case cases[] = {
        {RotateElem::record(), args_of({pos(deg(30)), named("body", body())}),
         "error: the argument `body` is positional [try removing `body:`]"},
        {RotateElem::record(), args_of({pos(deg(30))}), "error: missing argument: body"},
        {SkewElem::record(), args_of({pos(deg(30)), pos(body())}),
         "error: expected content, found angle"},
        {ScaleElem::record(), args_of({pos(pct(50)), named("x", pct(200)), pos(body())}),
         "ScaleElem { x: Some(Custom(Ratio(200.0%))), y: Some(Custom(Ratio(50.0%))), origin: None, "
         "reflow: None, body: TextElem { text: \"X\" } }"},
        {ScaleElem::record(), args_of({pos(Value(int64_t{2})), pos(body())}),
         "error: expected content, found integer"},
        {ScaleElem::record(),
         args_of({named("x", Value(AutoValue{})), named("y", Value(AutoValue{})), pos(body())}),
         "ScaleElem { x: Some(Auto), y: Some(Auto), origin: None, reflow: None, body: TextElem { "
         "text: \"X\" } }"},
        {ScaleElem::record(), args_of({named("x", Value(int64_t{1})), pos(body())}),
         "error: expected ratio, length, or auto, found integer"},
        {MoveElem::record(), args_of({named("dx", pt(4)), named("dy", pt(6)), pos(body())}),
         "MoveElem { dx: Some(4.0pt), dy: Some(6.0pt), body: TextElem { text: \"X\" } }"},
        {MoveElem::record(), args_of({named("dx", Value(Fraction::from(1))), pos(body())}),
         "error: expected relative length, found fraction"},
        {MoveElem::record(), args_of({named("dx", pt(4))}), "error: missing argument: body"},
    };
    // The cases are const and construct takes its arguments by value, so each run uses up a copy.
    for (const Case& c : cases) EXPECT_EQ(construct(c.record, c.args), c.outcome) << c.outcome;
    // The angle is found wherever it stands among the positional arguments.
    EXPECT_EQ(construct(RotateElem::record(), args_of({pos(body()), pos(deg(30))})),
              "RotateElem { angle: Some(" + Angle::deg(30).debug() +
                  "), origin: None, reflow: None, body: TextElem { text: \"X\" } }");
}

// For arguments that are meant to succeed: value() is taken without looking at the error first.
// Expected failures go through set_rule, or through construct in the case of elements.
Styles styles_of(const ElementRecord& record, Arguments args) {
    return element_set_rule(record, no_engine(), std::move(args)).value();
}
Content built(const ElementRecord& record, Arguments args) {
    return record.construct(no_engine(), args).value();
}

TEST(LayoutElements, AlignmentFoldsPerAxis) {
    const ElementFieldEntry& field = AlignElem::record().fields[0];
    StyleChain root;
    Styles bottom =
        styles_of(AlignElem::record(), args_of({pos(align_of(Alignment::v(VAlignment::Bottom)))}));
    StyleChain under_bottom = root.chain(bottom);
    Content centered =
        built(AlignElem::record(),
              args_of({pos(align_of(Alignment::h(HAlignment::Center))), pos(body())}));
    // The element stores just the horizontal part. The vertical part comes from the set rule if
    // there is one, else from the default, which is top. A plain get sees what is stored and
    // nothing more, hence "center" alone.
    EXPECT_EQ(repr_of(field.get_with_styles(centered, under_bottom)), "center + bottom");
    EXPECT_EQ(repr_of(field.get_with_styles(centered, root)), "center + top");
    EXPECT_EQ(repr_of(field.get(centered)), "center");

    Styles horizon =
        styles_of(AlignElem::record(), args_of({pos(align_of(Alignment::v(VAlignment::Horizon)))}));
    Styles right =
        styles_of(AlignElem::record(), args_of({pos(align_of(Alignment::h(HAlignment::Right)))}));
    StyleChain a = root.chain(horizon);
    StyleChain b = a.chain(right);
    // The inner rule sets the horizontal axis and the outer one the vertical, and neither wipes
    // out the other.
    EXPECT_EQ(repr_of(element_field_from_styles(AlignElem::record(), 0, b)), "right + horizon");
    // Field 1 is the body, which no set rule can supply, so the styles have nothing to give.
    EXPECT_EQ(repr_of(element_field_from_styles(AlignElem::record(), 1, b)), "nothing");

    // The body may come first; a set rule takes no body; an empty one pushes nothing.
    EXPECT_EQ(construct(AlignElem::record(),
                        args_of({pos(body()), pos(align_of(Alignment::h(HAlignment::Right)))})),
              "AlignElem { alignment: Some(H(Right)), body: TextElem { text: \"X\" } }");
    EXPECT_EQ(set_rule(AlignElem::record(),
                       args_of({pos(align_of(Alignment::h(HAlignment::Center))), pos(body(), 12)})),
              "error: unexpected argument");
    EXPECT_EQ(set_rule(AlignElem::record(), args_of({})), "[]");

    // The origins of the transforms fold the same way.
    Styles origin = styles_of(RotateElem::record(),
                              args_of({named("origin", align_of(Alignment::v(VAlignment::Top)))}));
    StyleChain rotated = root.chain(origin);
    Content left =
        built(RotateElem::record(),
              args_of({named("origin", align_of(Alignment::h(HAlignment::Left))), pos(body())}));
    EXPECT_EQ(repr_of(RotateElem::record().fields[1].get_with_styles(left, rotated)), "left + top");
    // The missing axis falls back to the transforms' own default, horizon, where an alignment
    // would fall back to top.
    EXPECT_EQ(repr_of(RotateElem::record().fields[1].get_with_styles(left, root)),
              "left + horizon");
}

TEST(LayoutElements, PaddingResolvesShorthands) {
    struct Case {
        Arguments args;
        const char* outcome;
    };
    // The most specific argument wins: a side over its axis, an axis over the rest. With x: 5pt
    // and left: 2pt, left is 2pt, right is 5pt, and top and bottom stay unset. The positional
    // amount stands for the rest, but a named rest beats it, so 5pt with rest: 10pt gives 10pt all
    // round. When a name is repeated, the last one counts.
    const Case cases[] = {
        {args_of({pos(pt(10)), pos(body())}),
         "PadElem { left: Some(10.0pt), top: Some(10.0pt), right: Some(10.0pt), bottom: "
         "Some(10.0pt), body: TextElem { text: \"X\" } }"},
        {args_of({pos(body()), pos(pt(10))}),
         "PadElem { left: Some(10.0pt), top: Some(10.0pt), right: Some(10.0pt), bottom: "
         "Some(10.0pt), body: TextElem { text: \"X\" } }"},
        {args_of({pos(pt(5)), named("rest", pt(10)), pos(body())}),
         "PadElem { left: Some(10.0pt), top: Some(10.0pt), right: Some(10.0pt), bottom: "
         "Some(10.0pt), body: TextElem { text: \"X\" } }"},
        {args_of({named("x", pt(5)), named("left", pt(2)), pos(body())}),
         "PadElem { left: Some(2.0pt), top: None, right: Some(5.0pt), bottom: None, body: TextElem "
         "{ text: \"X\" } }"},
        {args_of({named("rest", pt(3)), named("y", pt(1)), pos(body())}),
         "PadElem { left: Some(3.0pt), top: Some(1.0pt), right: Some(3.0pt), bottom: Some(1.0pt), "
         "body: TextElem { text: \"X\" } }"},
        {args_of({named("left", pt(1)), named("left", pt(2)), pos(body())}),
         "PadElem { left: Some(2.0pt), top: None, right: None, bottom: None, body: TextElem { "
         "text: \"X\" } }"},
        {args_of({named("left", Value(SharedString("a"))), pos(body())}),
         "error: expected relative length, found string"},
        {args_of({pos(pt(10))}), "error: missing argument: body"},
        // Every occurrence is cast, not only the last.
        {args_of({named("left", Value(SharedString("a"))), named("left", pt(1)), pos(body())}),
         "error: expected relative length, found string"},
    };
    for (const Case& c : cases) EXPECT_EQ(construct(PadElem::record(), c.args), c.outcome);
    // The shorthands are resolved before anything is pushed, so the styles hold the sides and axes
    // and no entry for x of the pad or factor of the scale.
    EXPECT_EQ(set_rule(PadElem::record(), args_of({named("x", pt(4))})),
              "[Set(pad.left: 4.0pt), Set(pad.right: 4.0pt)]");
    EXPECT_EQ(set_rule(ScaleElem::record(), args_of({pos(pct(50))})),
              "[Set(scale.x: Custom(Ratio(50.0%))), Set(scale.y: Custom(Ratio(50.0%)))]");
    EXPECT_EQ(set_rule(RotateElem::record(),
                       args_of({pos(deg(45)), named("origin", Value(SharedString("a")))})),
              "error: expected alignment, found string");
}

TEST(LayoutElements, SpacingAmountsAndAttach) {
    struct Case {
        Value amount;
        const char* repr;
    };
    // The amount is reduced to its simplest form for the repr: 0% and 28.35pt both drop the part
    // that is zero, and a full zero reads "0pt". Both parts appear just when neither is zero, as
    // in 10% + 2pt.
    const Case cases[] = {
        {pct(0), "0pt"},
        {pt(28.35), "28.35pt"},
        {pct(30), "30%"},
        {Value(Relative{Ratio::percent(10), Length::from_abs(AbsoluteLength::pt(2))}), "10% + 2pt"},
        {Value(Fraction::from(1)), "1fr"},
    };
    for (const Case& c : cases) {
        Content h = built(HElem::record(), args_of({pos(c.amount)}));
        EXPECT_EQ(repr_of(HElem::record().fields[0].get(h)), c.repr);
    }
    EXPECT_EQ(construct(HElem::record(), args_of({pos(Value(int64_t{2}))})),
              "error: expected relative length or fraction, found integer");
    EXPECT_EQ(construct(HElem::record(), args_of({})), "error: missing argument: amount");
    EXPECT_EQ(construct(VElem::record(), args_of({named("amount", pt(1))})),
              "error: the argument `amount` is positional [try removing `amount:`]");
    // The constructor stores attach as false by itself, so it counts as set even though no
    // argument named it.
    EXPECT_EQ(construct(VElem::record(), args_of({pos(pt(1)), named("weak", Value(true))})),
              "VElem { amount: Rel(1.0pt), weak: Some(true), attach: Some(false) }");
    // `attach` is no argument: the final check rejects it.
    Arguments attach = args_of({pos(pt(1)), named("attach", Value(true))});
    // Construction succeeds and leaves the unknown name in the list, so the list has to be passed
    // on to finish_arguments for the error to appear.
    ASSERT_TRUE(VElem::record().construct(no_engine(), attach));
    EXPECT_EQ(finish_arguments(std::move(attach)).error()[0].message.view(),
              "unexpected argument: attach");
    EXPECT_EQ(set_rule(HElem::record(), args_of({})), "[]");
    // A set rule on VElem pushes internal: false even with no arguments, whereas HElem above
    // pushes nothing. It comes after the settings that were given.
    EXPECT_EQ(set_rule(VElem::record(), args_of({})), "[Set(v.internal: false)]");
    EXPECT_EQ(set_rule(VElem::record(), args_of({named("weak", Value(true))})),
              "[Set(v.weak: true), Set(v.internal: false)]");

    const Content& shared = HElem::shared();
    // The shared spacing is one object, so repeated calls give the same address.
    EXPECT_EQ(&shared, &HElem::shared());
    std::string text;
    debug_content(shared, text);
    EXPECT_EQ(text, "HElem { amount: Rel(0.0pt), weak: Some(true) }");
}

TEST(LayoutElements, StackChildren) {
    Content stack =
        built(StackElem::record(),
              args_of({pos(body()), pos(Value(Length::from_em(EmLength::from(1)))), pos(body())}));
    EXPECT_EQ(repr_of(StackElem::record().fields[2].get(stack)), "([X], 1em, [X])");
    Content blocks =
        built(StackElem::record(),
              args_of({pos(Value(SharedString("a"))), pos(Value(NoneValue{})), pos(body())}));
    const StackElem* fields = content_as<StackElem>(blocks);
    ASSERT_EQ(fields->children.size(), 3u);
    // Alternative 1 of the child is content. The string and none were both converted to it, so
    // they count as children just as the body does; reordering the alternatives would break this
    // check.
    for (const StackChild& child : fields->children) EXPECT_EQ(child.child.index(), 1u);

    // The spans 21 and 22 mark the two arguments, which lets the checks below tie each error to
    // its own. Both must be reported in argument order, so reading the children may not stop at
    // the first bad one.
    Arguments bad = args_of({pos(Value(int64_t{1}), 21), pos(Value(2.5), 22)});
    auto failed = StackElem::record().construct(no_engine(), bad);
    ASSERT_FALSE(failed);
    ASSERT_EQ(failed.error().size(), 2u);
    EXPECT_EQ(failed.error()[0].message.view(),
              "expected relative length, fraction, or content, found integer");
    EXPECT_EQ(failed.error()[0].span.bits, 21u);
    EXPECT_EQ(failed.error()[1].message.view(),
              "expected relative length, fraction, or content, found float");
    EXPECT_EQ(failed.error()[1].span.bits, 22u);
    EXPECT_EQ(construct(StackElem::record(),
                        args_of({named("dir", Value(SharedString("ltr"))), pos(body())})),
              "error: expected direction, found string");
    // Children are variadic, so unlike a missing body an empty list is no error.
    EXPECT_EQ(construct(StackElem::record(), args_of({})),
              "StackElem { dir: None, spacing: None, children: [] }");
    Content none_spacing =
        built(StackElem::record(), args_of({named("spacing", Value(NoneValue{})), pos(body())}));
    Styles spaced = styles_of(StackElem::record(), args_of({named("spacing", pt(3))}));
    StyleChain root;
    StyleChain chain = root.chain(spaced);
    // An explicit none is a set value and hides the 3pt of the set rule. The direction is set
    // neither on the element nor in the styles, so it shows its default, ttb.
    EXPECT_EQ(repr_of(StackElem::record().fields[1].get_with_styles(none_spacing, chain)), "none");
    EXPECT_EQ(repr_of(StackElem::record().fields[0].get_with_styles(none_spacing, chain)), "ttb");
}

TEST(LayoutElements, HideTakesOnlyItsBody) {
    EXPECT_EQ(construct(HideElem::record(), args_of({})), "error: missing argument: body");
    Arguments two = args_of({pos(body()), pos(body(), 13)});
    // The constructor takes the first body and leaves the second, which carries span 13. The final
    // check then reports it at that span.
    ASSERT_TRUE(HideElem::record().construct(no_engine(), two));
    auto rest = finish_arguments(std::move(two));
    EXPECT_EQ(rest.error()[0].message.view(), "unexpected argument");
    EXPECT_EQ(rest.error()[0].span.bits, 13u);
    // The body belongs to the constructor alone, so for a set rule it is a leftover.
    EXPECT_EQ(set_rule(HideElem::record(), args_of({pos(body())})), "error: unexpected argument");
    EXPECT_EQ(set_rule(HideElem::record(), args_of({})), "[]");
}

TEST(LayoutElements, HashesFollowTheStoredFields) {
    auto hash_of = [](const Content& c) { return c.record()->hash(c); };
    // The three differ in the last field, attach: false, true and unset. Unset must not hash like
    // false, because an unset field can still be read from elsewhere while a set one is fixed.
    VElem a{Spacing::rel(Relative{}), Settable<bool>(), Settable<bool>(false)};
    VElem b{Spacing::rel(Relative{}), Settable<bool>(), Settable<bool>(true)};
    VElem c{Spacing::rel(Relative{}), Settable<bool>(), Settable<bool>()};
    EXPECT_NE(hash_of(make_content(a)), hash_of(make_content(b)));
    EXPECT_NE(hash_of(make_content(a)), hash_of(make_content(c)));
    // Two separate contents with equal fields must hash alike, so the hash may not depend on the
    // object's address.
    EXPECT_EQ(hash_of(make_content(a)), hash_of(make_content(VElem(a))));
    // A ratio and a fraction of the same number hash apart.
    HElem rel{Spacing::rel(Relative{Ratio::from(1), Length()}), {}};
    HElem fr{Spacing::fr(Fraction::from(1)), {}};
    EXPECT_NE(hash_of(make_content(rel)), hash_of(make_content(fr)));
    // An unset origin and the default origin differ.
    RotateElem unset{};
    RotateElem given{};
    // Storing the default value outright makes the field set. It then no longer takes an origin
    // from set rules, so the two elements can lay out differently and must hash apart.
    given.origin = kTransformOrigin;
    EXPECT_NE(hash_of(make_content(unset)), hash_of(make_content(given)));
}

}  // namespace
}  // namespace quorel
