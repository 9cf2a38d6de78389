// The math elements inside equations: their casts, the three states of
// optional content, folded and plain style reads, internal fields and the
// accent functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_support.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/math/accent.hpp"
#include "quorel/math/attach.hpp"
#include "quorel/math/cancel.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/math/frac.hpp"
#include "quorel/math/lr.hpp"
#include "quorel/math/root.hpp"
#include "quorel/math/stretch.hpp"
#include "quorel/math/underover.hpp"
#include "quorel/symbols/symbol_scope.hpp"
#include "quorel/symbols/symbol_table.hpp"
#include "quorel/text/deco.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel {
namespace {

using testing::Arg;
using testing::call_args;
using testing::Harness;
using testing::named;
using testing::pos;

// The path has to name an entry of the symbol table, because the lookup result is dereferenced
// without a check.
Symbol table_symbol(std::string_view path) {
    return lookup_symbol_path(sym_table(), path)->symbol;
}

// Wraps the string as text content, so that it passes casts that take content; a bare string value
// is a different kind.
Value text(std::string_view s) {
    return Value(text_content_from_string(SharedString(s)));
}

// Calls the record's constructor directly with a fresh harness, without going through a function
// call. The result is returned as it is, so a test can look at either the content or the
// diagnostics.
DiagResult<Content> construct(const ElementRecord& record, std::vector<Arg> args,
                              Arguments* rest = nullptr) {
    Harness h;
    Arguments list = call_args(std::move(args));
    auto out = record.construct(h.engine, list);
    // Copied after the constructor ran, so it holds only the arguments that were not taken. It is
    // filled on failure too, and it overwrites what an earlier call left there.
    if (rest) *rest = list;
    return out;
}
// Runs the record's set rule and hands back the bare styles. A failing rule throws its first
// message, which ends the test, so callers need not unwrap a result.
Styles set_rule(const ElementRecord& record, std::vector<Arg> args) {
    Harness h;
    Arguments list = call_args(std::move(args));
    auto out = record.set(h.engine, list);
    if (!out) throw std::runtime_error(out.error()[0].message.str());
    return *out;
}
// Gives "ok" for a success and otherwise the first diagnostic alone; tests that care about several
// errors read the result themselves.
std::string message(const DiagResult<Content>& result) {
    return result ? "ok" : result.error()[0].message.str();
}

// Chains are views: the root they hang from must outlive them.
const StyleChain kRoot;

// Hashes through the element's own record, so fields that equality passes over can still make a
// difference, as the fraction flags below do.
Hash128 hash_of(const Content& content) {
    return content.record()->hash(content);
}

// The value of a field read through its table entry under `chain`.
Value styled(const Content& content, std::string_view field, const StyleChain& chain) {
    // The name has to resolve to a field id. Internal fields such as `num_deparenthesized` have
    // none and cannot be read this way.
    const ElementRecord& record = *content.record();
    FieldId id = *record.field_id_by_name(field);
    return *record.fields[id].get_with_styles(content, chain);
}

// Each record listed has to offer math layout and none of the five other capabilities checked. A
// math element that gains one of those, or a local name, fails here under its own name through the
// trace.
TEST(MathElements, AnswerTheMathMarkerAndNothingElse) {
    const ElementRecord* records[] = {&LrElem::record(),
                                      &MidElem::record(),
                                      &AttachElem::record(),
                                      &StretchElem::record(),
                                      &ScriptsElem::record(),
                                      &LimitsElem::record(),
                                      &AccentElem::record(),
                                      &math::UnderlineElem::record(),
                                      &math::OverlineElem::record(),
                                      &UnderbraceElem::record(),
                                      &OverbraceElem::record(),
                                      &UnderbracketElem::record(),
                                      &OverbracketElem::record(),
                                      &UnderparenElem::record(),
                                      &OverparenElem::record(),
                                      &UndershellElem::record(),
                                      &OvershellElem::record(),
                                      &CancelElem::record(),
                                      &FracElem::record(),
                                      &BinomElem::record(),
                                      &RootElem::record(),
                                      &PrimesElem::record()};
    for (const ElementRecord* record : records) {
        SCOPED_TRACE(record->name);
        EXPECT_TRUE(element_has_capability(*record, capability::math_layout));
        for (CapabilityId other :
             {capability::locatable, capability::tag_bearing, capability::synthesize,
              capability::show_set, capability::plain_text})
            EXPECT_FALSE(element_has_capability(*record, other));
        EXPECT_EQ(record->local_name, nullptr);
    }
    // The math lines are not the text decorations of the same debug name.
    EXPECT_EQ(math::UnderlineElem::record().debug_name, "UnderlineElem");
    // The debug name is shared, so only the address of the record tells the two apart. Within this
    // namespace the bare name means the text decoration, which is why the math one is qualified.
    EXPECT_NE(&math::UnderlineElem::record(), &UnderlineElem::record());
}

// The lookup matches the text as a whole: "^" gives a mark, while "^^" gives nothing.
TEST(Accent, NormalisesWholeTextsOnly) {
    struct Case {
        std::string_view text;
        char32_t mark;  // 0: nothing
    };
    // Several spellings lead to one mark: "^", U+02C6 and U+0302 all give U+0302. A double arrow
    // followed by the text variation selector U+FE0E is accepted, but not one followed by the
    // emoji selector U+FE0F, nor the selector by itself.
    const Case cases[] = {
        {"^", U'\u0302'},
        {"\u02C6", U'\u0302'},
        {"\u0302", U'\u0302'},
        {"-", U'\u0305'},
        {"\u2212", U'\u0305'},
        {".", U'\u0307'},
        {"\u22C5", U'\u0307'},
        {"\u2218", U'\u030A'},
        {"\u27F6", U'\u20D7'},
        {"\u2194", U'\u20E1'},
        {"\u2194\uFE0E", U'\u20E1'},
        {"\u21BC", U'\u20D0'},
        {"\u20DB", U'\u20DB'},
        // Texts that only begin or end like a known one, and other characters.
        {"^^", 0},
        {"\u2194\uFE0F", 0},
        {"\uFE0E", 0},
        {"a", 0},
        {"", 0},
        {"\u2192\u2192", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        auto mark = to_combining_accent(c.text);
        if (c.mark == 0) {
            EXPECT_FALSE(mark.has_value());
        } else {
            // Must stop the test here, since the next line dereferences the optional.
            ASSERT_TRUE(mark.has_value());
            EXPECT_EQ(*mark, c.mark);
        }
    }
    // Below marks go under the base; the table's marks all go over it.
    EXPECT_TRUE(accent_is_bottom(Accent{U'\u0323'}));
    EXPECT_TRUE(accent_is_bottom(Accent{U'\u0332'}));
    // The last entry is a plain letter: a character that is no combining mark counts as going over
    // the base.
    for (char32_t over : {U'\u0302', U'\u0305', U'\u20D7', U'\u20E1', U'a'})
        EXPECT_FALSE(accent_is_bottom(Accent{over}));
}

// The left arrow is normalised to its combining form U+20D6, while U+1D400 has no such form and is
// kept as it is. That character takes four bytes in UTF-8, so the check for a single character has
// to count code points, and the way back to a string has to give the same four bytes.
TEST(Accent, CastTakesOneCharacterOrASymbolElement) {
    const Value symbol_elem(make_content(SymbolElem{SharedString("\u2190")}));
    EXPECT_EQ(cast_accent(symbol_elem)->c, U'\u20D6');
    const Value two_chars(make_content(SymbolElem{SharedString("ab")}));
    EXPECT_EQ(cast_accent(two_chars).error()[0].str(), "expected a single-codepoint symbol");
    EXPECT_EQ(cast_accent(Value(SharedString("\U0001D400")))->c, U'\U0001D400');
    EXPECT_EQ(accent_into_value(Accent{U'\U0001D400'}).get<SharedString>().view(), "\U0001D400");
}

TEST(AccentFunctions, BuildTheAccentWithFieldsLeftUnset) {
    Harness h;
    // Every function is reached from a symbol of its text and applies its
    // own mark; a named argument may come first.
    const std::pair<std::string_view, char32_t> symbols[] = {
        {"arrow.r", U'\u20D7'},  {"arrow.l.r", U'\u20E1'},  {"dot.op", U'\u0307'},
        {"tilde.op", U'\u0303'}, {"harpoon.lt", U'\u20D0'}, {"dot.triple", U'\u20DB'}};
    // Each path is followed from the symbol to its native function and on to the element that the
    // call builds, so a symbol tied to the wrong function shows up as a wrong mark.
    for (auto [name, mark] : symbols) {
        SCOPED_TRACE(std::string(name));
        auto function = symbol_native_function(table_symbol(name));
        ASSERT_TRUE(function.has_value());
        auto out = h.call(*function, {named("dotless", Value(false)), pos(text("x"))});
        ASSERT_TRUE(out) << out.error()[0].message.str();
        const AccentElem* accent = content_as<AccentElem>(out->get<Content>());
        ASSERT_NE(accent, nullptr);
        EXPECT_EQ(accent->accent.c, mark);
        // The size was not passed and must stay unset instead of holding a default, or a set rule
        // could no longer reach it.
        EXPECT_FALSE(accent->size.is_set());
        EXPECT_FALSE(accent->dotless.get());
    }
    // The count is fixed, so adding or removing an accent function means changing it here.
    EXPECT_EQ(accent_function_records().size(), 19u);
    // Compares addresses: looking up a record's name has to lead back to that very record, which
    // also requires the names to be distinct.
    for (const NativeFuncRecord& record : accent_function_records())
        EXPECT_EQ(accent_function_record(record.name), &record);
    auto missing = h.call(*accent_function_record("grave"), {named("size", Value(Ratio::one()))});
    EXPECT_EQ(missing.error()[0].message.str(), "missing argument: base");
    // A set rule reaches what the functions leave unset.
    Content built = h.call(*accent_function_record("hat"), {pos(text("x"))})->get<Content>();
    // The rule sets the size alone. The size therefore reads as 2.0 from the chain, while
    // `dotless`, set neither on the element nor in the rule, falls back to true.
    Styles styles = set_rule(AccentElem::record(), {named("size", Value(Ratio::from(2.0)))});
    const StyleChain chain = kRoot.chain(styles);
    EXPECT_EQ(accent_size(*content_as<AccentElem>(built), chain).ratio.get(), 2.0);
    EXPECT_TRUE(accent_dotless(*content_as<AccentElem>(built), chain));
}

// For values known to be strokes; a failed cast is not handled.
Stroke stroke_of(const Value& value) {
    return *Castable<Stroke>::cast_from_value(value);
}

// Follows a stroke through its layers: the element's own parts come first, then inner rules, then
// outer ones, and the 0.5pt default thickness fills in only when none of them gives one.
TEST(Cancel, ReadsDefaultsAndFoldsTheStroke) {
    Content bare = *construct(CancelElem::record(), {pos(text("x"))});
    const CancelElem& fields = *content_as<CancelElem>(bare);
    const StyleChain empty;
    // The default length is 100% plus 3pt, with both parts held in one relative length.
    const Relative length = cancel_length(fields, empty);
    EXPECT_EQ(length.ratio.get(), 1.0);
    EXPECT_EQ(length.length, Length::pt(3.0));
    EXPECT_FALSE(cancel_inverted(fields, empty));
    EXPECT_FALSE(cancel_cross(fields, empty));
    EXPECT_TRUE(cancel_angle(fields, empty).is_auto());
    Stroke plain = cancel_stroke(fields, empty);
    EXPECT_EQ(*plain.thickness.custom, Length::pt(0.5));
    EXPECT_TRUE(plain.paint.is_auto());
    // The values read above are defaults supplied on reading; the element itself holds none of
    // these fields.
    for (std::string_view name : {"length", "inverted", "cross", "angle", "stroke"})
        EXPECT_FALSE(bare.record()->fields[*bare.record()->field_id_by_name(name)].has(bare))
            << name;

    // A red rule under the element's own 2pt: a red 2pt line. Only a paint
    // in the rule keeps the default thickness.
    const Value red(Color::rgb(1.0f, 0.0f, 0.0f));
    Styles rule = set_rule(CancelElem::record(), {named("stroke", red)});
    const StyleChain chain = empty.chain(rule);
    Content thick =
        *construct(CancelElem::record(), {pos(text("x")), named("stroke", Value(Length::pt(2.0)))});
    // The element gives a thickness but no paint, and the rule a paint but no thickness, so the
    // fold takes 2pt from the one and red from the other.
    Stroke folded = stroke_of(styled(thick, "stroke", chain));
    EXPECT_EQ(*folded.thickness.custom, Length::pt(2.0));
    ASSERT_FALSE(folded.paint.is_auto());
    EXPECT_TRUE(paints_equal(*folded.paint.custom, Paint(Color::rgb(1.0f, 0.0f, 0.0f))));
    Stroke painted = cancel_stroke(fields, chain);
    EXPECT_EQ(*painted.thickness.custom, Length::pt(0.5));
    EXPECT_FALSE(painted.paint.is_auto());
    // `get` gives the element's own stroke alone.
    Stroke own = stroke_of(*thick.record()->fields[5].get(thick));
    // Red lives only in the chain and must not show up here. The field is fetched by its position
    // in the record, 5 for the stroke, so reordering the fields breaks this read.
    EXPECT_TRUE(own.paint.is_auto());

    // Inner rules fold over outer ones, part by part.
    Styles outer = set_rule(CancelElem::record(), {named("stroke", Value(Length::pt(4.0)))});
    const StyleChain outer_chain = empty.chain(outer);
    // The red rule is the inner one and says nothing about thickness, so the outer rule's 4pt
    // shows through it and the 0.5pt default is not used.
    const StyleChain both = outer_chain.chain(rule);
    Stroke layered = cancel_stroke(fields, both);
    EXPECT_EQ(*layered.thickness.custom, Length::pt(4.0));
    EXPECT_FALSE(layered.paint.is_auto());
}

// An angle stays an angle and a callable symbol becomes a function; neither is turned into the
// other.
TEST(Cancel, AngleKeepsItsKind) {
    Harness h;
    auto angle = cast_cancel_angle(Value(Angle::deg(45.0)));
    ASSERT_TRUE(angle);
    EXPECT_EQ(std::get<Angle>(*angle->custom), Angle::deg(45.0));
    // A callable symbol becomes its function; the element reads it back.
    Content turned = *construct(CancelElem::record(),
                                {pos(text("x")), named("angle", Value(table_symbol("arrow.r")))});
    // Position 4 is the angle in the record's field order.
    Value read = *turned.record()->fields[4].get(turned);
    ASSERT_TRUE(read.is<Function>());
    // Compares record pointers, so the symbol has to yield the same native function that a lookup
    // of "arrow" returns, not merely an equal one.
    EXPECT_EQ(std::get<const NativeFuncRecord*>(read.get<Function>().repr),
              accent_function_record("arrow"));
    EXPECT_EQ(cast_cancel_angle(Value(table_symbol("alpha"))).error()[0].str(),
              "symbol \u03B1 is not callable");
}

// An optional content field has three states: unset, explicitly none, and content. Equality and
// hash tell the first two apart, yet without any rule both read as none.
TEST(Attach, TellsUnsetFromNone) {
    Content bare = *construct(AttachElem::record(), {pos(text("x"))});
    Content none =
        *construct(AttachElem::record(), {pos(text("x")), named("t", Value(NoneValue{}))});
    EXPECT_FALSE(content_eq(bare, none));
    EXPECT_NE(hash_of(bare), hash_of(none));
    EXPECT_TRUE(styled(bare, "t", kRoot).is<NoneValue>());
    EXPECT_TRUE(styled(none, "t", kRoot).is<NoneValue>());

    // A rule fills what is unset, never what is none; its properties come in
    // field order, whatever the order of the arguments.
    Styles rule = set_rule(AttachElem::record(), {named("tr", text("a")), named("t", text("c"))});
    ASSERT_EQ(rule.entries.size(), 2u);
    // The ids have to come out ascending, 1 and then 5.
    EXPECT_EQ(rule.entries[0].property()->field, 1);
    EXPECT_EQ(rule.entries[1].property()->field, 5);
    const StyleChain chain = kRoot.chain(rule);
    EXPECT_TRUE(attach_corners(*content_as<AttachElem>(bare), chain).t.has_value());
    // An explicit none holds out against the rule's value for `t`. On the next line the same
    // element still takes `tr` from the rule, because each field is decided by itself.
    EXPECT_FALSE(attach_corners(*content_as<AttachElem>(none), chain).t.has_value());
    EXPECT_TRUE(attach_corners(*content_as<AttachElem>(none), chain).tr.has_value());

    EXPECT_EQ(
        message(construct(AttachElem::record(), {pos(text("x")), named("b", Value(int64_t{1}))})),
        "expected content or none, found integer");
    // Required arguments such as the body are not settable, so a set rule given one yields no
    // property.
    EXPECT_TRUE(set_rule(ScriptsElem::record(), {pos(text("x"))}).entries.empty());
    EXPECT_TRUE(set_rule(PrimesElem::record(), {pos(Value(int64_t{2}))}).entries.empty());
    Content limits = *construct(LimitsElem::record(), {pos(text("x"))});
    EXPECT_TRUE(limits_inline(*content_as<LimitsElem>(limits), kRoot));
}

// When the base is itself an attachment, possibly inside an equation, the outer scripts move onto
// it where it has room. Here `b` and the explicit none in `tl` move in, while `t` is set on both
// sides, so "2" stays inside and "3" outside.
TEST(Attach, MergesANestedBaseThroughEquations) {
    Content inner = *construct(AttachElem::record(),
                               {pos(text("x")), named("t", text("2")), named("tr", text("i"))});
    Content wrapped = *construct(EquationElem::record(), {pos(Value(inner))});
    Content outer =
        *construct(AttachElem::record(), {pos(Value(wrapped)), named("b", text("1")),
                                          named("t", text("3")), named("tl", Value(NoneValue{}))});
    std::optional<Content> merged = merge_attach_base(outer);
    ASSERT_TRUE(merged.has_value());
    const AttachElem& m = *content_as<AttachElem>(*merged);
    const AttachElem* in = content_as<AttachElem>(m.base);
    ASSERT_NE(in, nullptr) << "the equation wrapper is dropped";
    // What the inner one leaves unset moves in, none included; what both set
    // stays outside.
    EXPECT_TRUE(in->b.is_set());
    EXPECT_TRUE(in->tl.is_set() && !in->tl.get().has_value());
    EXPECT_TRUE(in->tr.is_set());
    EXPECT_TRUE(content_eq(*in->t.get(), text("2").get<Content>()));
    EXPECT_FALSE(m.b.is_set());
    EXPECT_FALSE(m.tl.is_set());
    EXPECT_TRUE(content_eq(*m.t.get(), text("3").get<Content>()));
    // Corners that neither side set remain unset, and `tr`, which only the inner element has, does
    // not move outwards.
    EXPECT_FALSE(in->bl.is_set() || in->br.is_set() || m.tr.is_set());
    // The elements given are left as they were.
    EXPECT_TRUE(content_as<AttachElem>(outer)->b.is_set());
    EXPECT_FALSE(content_as<AttachElem>(inner)->b.is_set());

    // Nothing is merged when the base is not an attachment, or when the content is not an
    // attachment at all.
    EXPECT_FALSE(merge_attach_base(inner).has_value());
    EXPECT_FALSE(merge_attach_base(text("x").get<Content>()).has_value());
}

TEST(Fraction, InternalFlagsAreHashedButNotCompared) {
    Content called = *construct(FracElem::record(), {pos(text("a")), pos(text("b"))});
    // The copy must become independent once its fields are changed; the check on `called` below
    // would fail if the two still shared them.
    Content marked = called;
    content_fields_mut<FracElem>(marked).num_deparenthesized.set(true);
    content_fields_mut<FracElem>(marked).denom_deparenthesized.set(false);
    EXPECT_FALSE(content_as<FracElem>(called)->num_deparenthesized.is_set());
    EXPECT_TRUE(content_eq(called, marked));
    // Contents that compare equal can thus differ in hash, so a differing hash here is no proof
    // that they are unequal.
    EXPECT_NE(hash_of(called), hash_of(marked));
    std::string debug;
    debug_content(marked, debug);
    EXPECT_TRUE(
        debug.ends_with("style: None, num_deparenthesized: Some(true), "
                        "denom_deparenthesized: Some(false) }"))
        << debug;
    // The flags show up in debug output but have no field id by name, so lookups by name cannot
    // reach them.
    EXPECT_FALSE(FracElem::record().field_id_by_name("num_deparenthesized").has_value());

    Styles rule = set_rule(FracElem::record(), {named("style", Value(SharedString("skewed")))});
    const StyleChain chain = kRoot.chain(rule);
    EXPECT_EQ(frac_style(*content_as<FracElem>(called), chain), FracStyle::Skewed);
    Content own = *construct(
        FracElem::record(),
        {pos(text("a")), pos(text("b")), named("style", Value(SharedString("horizontal")))});
    // The style does not fold: the element's own value replaces the rule's entirely.
    EXPECT_EQ(frac_style(*content_as<FracElem>(own), chain), FracStyle::Horizontal);
    EXPECT_TRUE(set_rule(BinomElem::record(), {pos(text("n")), pos(text("k"))}).entries.empty());
}

// The first argument is the upper part and the rest are lower entries. Both bad entries are cast
// before the failure is returned, giving two diagnostics in argument order.
TEST(Binom, LowerEntriesFailTogether) {
    auto result =
        construct(BinomElem::record(), {pos(text("n")), pos(Value(int64_t{1})), pos(Value(2.5))});
    ASSERT_FALSE(result);
    ASSERT_EQ(result.error().size(), 2u);
    EXPECT_EQ(result.error()[0].message.str(), "expected content, found integer");
    EXPECT_EQ(result.error()[1].message.str(), "expected content, found float");
    // Argument positions count from zero, so 2 is the float, and each error points at its own
    // argument.
    EXPECT_EQ(result.error()[1].span, testing::arg_span(2));
    auto missing = construct(BinomElem::record(), {pos(text("n"))});
    // With no lower entry there is no argument to point at, so the span is that of the whole call.
    EXPECT_EQ(missing.error()[0].span, testing::kCallSpan);
    EXPECT_TRUE(missing.error()[0].hints.empty());
}

// The integer and the boolean each give an error although a valid argument stands between them, so
// casting does not stop at the first failure.
TEST(Lr, JoinsArgumentsAndReportsEveryCastError) {
    auto result =
        construct(LrElem::record(), {pos(Value(int64_t{1})), pos(text("a")), pos(Value(true))});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().size(), 2u);
    Content one = *construct(LrElem::record(), {pos(text("a"))});
    // A single argument becomes the body directly, without a sequence around it.
    EXPECT_EQ(content_as<LrElem>(one)->body.element().name, "text");
    // A rule's size reaches an lr without its own.
    Styles rule = set_rule(LrElem::record(), {named("size", Value(Ratio::from(1.5)))});
    EXPECT_EQ(lr_size(*content_as<LrElem>(one), kRoot.chain(rule)).ratio.get(), 1.5);
    EXPECT_EQ(lr_size(*content_as<LrElem>(one), kRoot).ratio.get(), 1.0);
}

TEST(OptionalContent, PositionalSettableFieldSkipsOtherKinds) {
    // A root: an integer is skipped by the index and fails as the radicand.
    Arguments rest;
    // The index takes only content or none, so it passes over the 3. The radicand then takes the
    // first positional argument left, which is that same 3, and fails on it.
    auto root = construct(RootElem::record(), {pos(Value(int64_t{3})), pos(text("x"))}, &rest);
    EXPECT_EQ(message(root), "expected content, found integer");
    // An overbrace leaves an integer for the caller to reject.
    auto brace =
        construct(OverbraceElem::record(), {pos(text("x")), pos(Value(int64_t{1}))}, &rest);
    ASSERT_TRUE(brace);
    EXPECT_FALSE(content_as<OverbraceElem>(*brace)->annotation.is_set());
    EXPECT_EQ(rest.items().size(), 1u);

    // A rule's positional index or annotation applies where the element
    // leaves it unset, and not where it gives none.
    Styles index_rule = set_rule(RootElem::record(), {pos(text("3"))});
    ASSERT_EQ(index_rule.entries.size(), 1u);
    const StyleChain chain = kRoot.chain(index_rule);
    Harness h;
    // The square root function leaves the index unset instead of none, so the rule's "3" reaches
    // it; the explicit none in `plain` keeps the rule out.
    Content sqrt = h.call(math_sqrt_record(), {pos(text("x"))})->get<Content>();
    EXPECT_TRUE(root_index(*content_as<RootElem>(sqrt), chain).has_value());
    Content plain = *construct(RootElem::record(), {pos(Value(NoneValue{})), pos(text("x"))});
    EXPECT_FALSE(root_index(*content_as<RootElem>(plain), chain).has_value());
    // A missing index must add no property at all; a property of none would hide the rules outside
    // it.
    EXPECT_TRUE(set_rule(RootElem::record(), {}).entries.empty());

    Styles annotation = set_rule(UnderbraceElem::record(), {pos(text("n"))});
    Content under = *construct(UnderbraceElem::record(), {pos(text("x"))});
    EXPECT_TRUE(
        math_annotation(*content_as<UnderbraceElem>(under), kRoot.chain(annotation)).has_value());
    // Another kind's rule does not.
    EXPECT_FALSE(math_annotation(*content_as<UnderbraceElem>(under),
                                 kRoot.chain(set_rule(OverbraceElem::record(), {pos(text("n"))})))
                     .has_value());
    // This element has no annotation, so a positional argument sets nothing.
    EXPECT_TRUE(set_rule(math::UnderlineElem::record(), {pos(text("n"))}).entries.empty());
}

// The default is 100%. A plain length from a rule is accepted as a relative length, so 3em arrives
// in its length part.
TEST(Stretch, SizeComesFromTheRule) {
    Content bare = *construct(StretchElem::record(), {pos(text("x"))});
    EXPECT_EQ(stretch_size(*content_as<StretchElem>(bare), kRoot).ratio.get(), 1.0);
    Styles rule = set_rule(StretchElem::record(), {named("size", Value(Length::ems(3.0)))});
    const Relative size = stretch_size(*content_as<StretchElem>(bare), kRoot.chain(rule));
    EXPECT_EQ(size.length, Length::ems(3.0));
    EXPECT_EQ(message(construct(StretchElem::record(), {pos(text("x")), named("size", text("x"))})),
              "expected relative length, found content");
}

}  // namespace
}  // namespace quorel
