// Per-cell settings: casts of the four settings and of track size lists,
// folds, the lookup for one cell (values, arrays, functions) and their boxed
// style values.
#include "quorel/layout/grid/cellwise.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "call_support.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/layout/grid/grid_field_types.hpp"
#include "quorel/layout/sides_fields.hpp"
#include "quorel/layout/track_sizings.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel {
namespace {

using testing::Harness;

constexpr FieldId kTextSize = element_field_id<TextElem>("size");
const Color kRed = Color::rgb(1.0f, 0.0f, 0.0f);
const Color kBlue = Color::rgb(0.0f, 0.0f, 1.0f);
const NodeSpan kFuncSpan = NodeSpan::from_range(syntax::FileId{1}, 40, 47);

Value pt(double n) {
    return Value(Length::pt(n));
}
Value array(std::vector<Value> items) {
    SharedVector<Value> v;
    for (Value& item : items) v.push_back(std::move(item));
    return Value(Array::from_items(std::move(v)));
}
Value dict(std::vector<std::pair<std::string, Value>> pairs) {
    Dictionary d = dictionary_new();
    for (auto& [key, value] : pairs) dictionary_insert(d, SharedString(key), std::move(value));
    return Value(std::move(d));
}
// The repr on one line, however long.
std::string repr(const Value& v) {
    std::string text(repr_value(v).view());
    auto replace = [&](std::string_view from, std::string_view to) {
        for (std::size_t at; (at = text.find(from)) != std::string::npos;)
            text.replace(at, from.size(), to);
    };
    replace(",\n)", ")");
    replace("(\n  ", "(");
    replace("\n  ", " ");
    return text;
}
template <class T>
std::string error_of(const HintedMessageResult<T>& result) {
    if (result) return "<no error>";
    return std::string(result.error()[0].view());
}
Function func_of(const NativeFuncRecord& record) {
    return Function{FunctionRepr(&record), kFuncSpan};
}

// --- Native functions standing in for the user's -------------------------------

struct CallSeen {
    int calls = 0;
    std::vector<Value> args;
    std::vector<NodeSpan> spans;
    NodeSpan list_span = NodeSpan::detached();
    bool styles = false;
    bool location = false;
};
CallSeen seen;

// Records its call; gives back whatever `answer` makes of (x, y).
template <Value (*answer)(const Value& x, const Value& y)>
DiagResult<Value> recording(PassContext&, const Context& context, Arguments& args) {
    seen.calls += 1;
    seen.args.clear();
    seen.spans.clear();
    for (const ArgumentItem& item : args.items()) {
        seen.args.push_back(item.value);
        seen.spans.push_back(item.value_span);
        seen.spans.push_back(item.span);
    }
    seen.list_span = args.span;
    seen.styles = context.styles.has_value();
    seen.location = context.location.has_value();
    Value x = args.items()[0].value, y = args.items()[1].value;
    args.items_mut().clear();
    return answer(x, y);
}

Value center_first_row(const Value&, const Value& y) {
    bool first = y.get<int64_t>() == 0;
    return alignment_value(Alignment::h(first ? HAlignment::Center : HAlignment::Left));
}
Value one_point(const Value&, const Value&) {
    return pt(1);
}
Value one_em(const Value&, const Value&) {
    return Value(Length::ems(1));
}
Value no_fill(const Value&, const Value&) {
    return Value(NoneValue{});
}

const NativeFuncRecord kCenterFirstRow{.name = "center-first-row",
                                       .call = &recording<&center_first_row>};
const NativeFuncRecord kOnePoint{.name = "one-point", .call = &recording<&one_point>};
const NativeFuncRecord kOneEm{.name = "one-em", .call = &recording<&one_em>};
const NativeFuncRecord kNoFill{.name = "no-fill", .call = &recording<&no_fill>};
const NativeFuncRecord kFails{
    .name = "fails", .call = [](PassContext&, const Context&, Arguments&) -> DiagResult<Value> {
        return hinted_error_at_span(kFuncSpan, hinted_message_from_text(SharedString("boom")));
    }};

// --- Casts -----------------------------------------------------------------------------

TEST(Cellwise, CastErrorsNameTheSettingOrTheItem) {
    EXPECT_EQ(error_of(cast_cellwise_fill(array({Value(kRed), Value(int64_t(5))}))),
              "expected color, gradient, tiling, or none, found integer");
    EXPECT_EQ(error_of(cast_cellwise_fill(Value(AutoValue{}))),
              "expected color, gradient, tiling, none, array, or function, found auto");
    EXPECT_EQ(error_of(cast_cellwise_inset(Value(int64_t(1)))),
              "expected relative length, dictionary, array, or function, found integer");
    EXPECT_EQ(error_of(cast_cellwise_inset(array({pt(1), Value(NoneValue{})}))),
              "expected relative length or dictionary, found none");
    EXPECT_EQ(error_of(cast_cellwise_align(array({Value(int64_t(1))}))),
              "expected alignment or auto, found integer");
    EXPECT_EQ(error_of(cast_cellwise_align(Value(NoneValue{}))),
              "expected alignment, auto, array, or function, found none");
    EXPECT_EQ(error_of(cast_cellwise_stroke(Value(AutoValue{}))),
              "expected length, color, gradient, tiling, dictionary, stroke, none, array, or "
              "function, found auto");
    EXPECT_EQ(error_of(cast_cellwise_stroke(array({pt(1), Value(AutoValue{})}))),
              "expected length, color, gradient, tiling, dictionary, stroke, or none, found auto");
}

TEST(Cellwise, CastForms) {
    // A function is kept, never called.
    seen = {};
    auto fill = cast_cellwise_fill(Value(func_of(kNoFill)));
    ASSERT_TRUE(fill);
    ASSERT_TRUE(fill->as_func());
    EXPECT_EQ(fill->as_func()->span, kFuncSpan);
    EXPECT_EQ(seen.calls, 0);

    auto align = cast_cellwise_align(Value(AutoValue{}));
    ASSERT_TRUE(align && align->as_value());
    EXPECT_TRUE(align->as_value()->is_auto());
    auto aligns = cast_cellwise_align(
        array({alignment_value(Alignment::h(HAlignment::Left)), Value(AutoValue{})}));
    ASSERT_TRUE(aligns && aligns->as_array());
    EXPECT_EQ(aligns->as_array()->size(), 2u);

    auto inset = cast_cellwise_inset(dict({{"x", pt(2)}}));
    ASSERT_TRUE(inset && inset->as_value());
    EXPECT_EQ(repr(cellwise_into_value(*inset)), "(left: 0% + 2pt, right: 0% + 2pt)");

    auto stroke = cast_cellwise_stroke(dict({{"top", pt(1)}}));
    ASSERT_TRUE(stroke && stroke->as_value());
    auto made = cast_cellwise_stroke(stroke_into_value(Stroke{}));
    ASSERT_TRUE(made && made->as_value());
    auto empty = cast_cellwise_stroke(array({}));
    ASSERT_TRUE(empty && empty->as_array());
    EXPECT_TRUE(empty->as_array()->empty());

    // Reading back: a value as itself, a function as itself, an array item by item.
    EXPECT_EQ(
        repr(cellwise_into_value(*cast_cellwise_fill(array({Value(kRed), Value(NoneValue{})})))),
        "(rgb(\"#ff0000\"), none)");
    EXPECT_EQ(repr(cellwise_into_value(*fill)), "no-fill");
    EXPECT_EQ(repr(cellwise_into_value(*cast_cellwise_stroke(pt(2)))), "2pt");
}

TEST(TrackSizings, Casts) {
    struct Case {
        Value input;
        const char* want;  // the tracks, or the error
    };
    std::vector<Case> cases;
    cases.push_back({Value(int64_t(3)), "Auto Auto Auto"});
    cases.push_back({Value(int64_t(0)), "number must be positive"});
    cases.push_back({Value(int64_t(-1)), "number must be positive"});
    cases.push_back({Value(int64_t(65536)), "65536 tracks"});
    cases.push_back({Value(int64_t(100000)), "number too large"});
    cases.push_back({Value(Fraction::from(1)), "Fr(1.0fr)"});
    cases.push_back({Value(AutoValue{}), "Auto"});
    cases.push_back(
        {array({Value(AutoValue{}), Value(Fraction::from(2)), Value(Ratio::percent(30))}),
         "Auto Fr(2.0fr) Rel(30.0%)"});
    cases.push_back({array({pt(1), pt(2), Value(SharedString("a"))}),
                     "expected auto, relative length, or fraction, found string"});
    cases.push_back({array({}), ""});
    cases.push_back(
        {Value(1.5), "expected auto, relative length, fraction, integer, or array, found float"});
    for (Case& c : cases) {
        std::string shown = repr(c.input);
        auto result = cast_track_sizings(std::move(c.input));
        std::string got;
        if (!result) {
            got = error_of(result);
        } else if (result->sizes.size() > 10) {
            got = std::to_string(result->sizes.size()) + " tracks";
        } else {
            for (const SizeSpec& s : result->sizes) got += (got.empty() ? "" : " ") + s.debug();
        }
        EXPECT_EQ(got, c.want) << shown;
    }
    // Four tracks stay inline.
    auto four = cast_track_sizings(Value(int64_t(4)));
    ASSERT_TRUE(four);
    EXPECT_EQ(four->sizes.capacity(), 4u);
}

// --- Folds -------------------------------------------------------------------------------

TEST(Cellwise, FoldsOnlyTwoSingleValues) {
    auto inset = [](Value v) { return *cast_cellwise_inset(std::move(v)); };
    auto stroke = [](Value v) { return *cast_cellwise_stroke(std::move(v)); };
    Value func = Value(func_of(kNoFill));

    // An inner function replaces an outer value, and the other way round.
    EXPECT_TRUE(fold_celled_sides(inset(func), inset(pt(5))).as_func());
    EXPECT_EQ(
        repr(cellwise_into_value(fold_celled_sides(inset(dict({{"left", pt(1)}})), inset(func)))),
        "(left: 0% + 1pt)");
    EXPECT_EQ(
        repr(cellwise_into_value(fold_celled_sides(inset(dict({{"left", pt(1)}})), inset(pt(5))))),
        "(left: 0% + 1pt, top: 0% + 5pt, right: 0% + 5pt, bottom: 0% + 5pt)");

    EXPECT_EQ(repr(cellwise_into_value(
                  fold_celled_sides_stroke(stroke(dict({{"top", pt(2)}})), stroke(Value(kRed))))),
              "(left: rgb(\"#ff0000\"), top: 2pt + rgb(\"#ff0000\"), right: rgb(\"#ff0000\"), "
              "bottom: rgb(\"#ff0000\"))");
    EXPECT_EQ(repr(cellwise_into_value(fold_celled_sides_stroke(
                  stroke(dict({{"left", Value(NoneValue{})}})), stroke(pt(1))))),
              "(left: none, top: 1pt, right: 1pt, bottom: 1pt)");
    // An array and a value swap whole.
    Value two = array({pt(1), pt(2)});
    EXPECT_EQ(repr(cellwise_into_value(fold_celled_sides_stroke(stroke(pt(3)), stroke(two)))),
              "3pt");
    EXPECT_EQ(repr(cellwise_into_value(fold_celled_sides_stroke(stroke(two), stroke(pt(3))))),
              "(1pt, 2pt)");

    // Fill and alignment are never folded: the innermost setting decides.
    static_assert(StyleFoldable<CellwiseInset> && StyleFoldable<CellwiseStroke>);
    static_assert(!StyleFoldable<CellwiseFill> && !StyleFoldable<CellwiseAlign>);
}

// --- Along a style chain -------------------------------------------------------------

struct CellsElem {
    static constexpr ElementInfo info{"cells", "Cells", "A test grid.", "CellsElem"};
    Settable<CellwiseStroke> stroke;
    Settable<CellwiseFill> fill;
    static constexpr auto fields() {
        return std::tuple{
            field<&CellsElem::stroke>("stroke", "Per cell.", field_flag::settable,
                                      [] { return CellwiseStroke::of_value(SidesSharedStroke{}); }),
            field<&CellsElem::fill>("fill", "Per cell.", field_flag::settable,
                                    [] { return CellwiseFill::of_value(std::nullopt); })};
    }
    static const ElementRecord& record();
};

}  // namespace

QUOREL_DEFINE_ELEMENT(CellsElem)

namespace {

constexpr FieldId kCellsStroke = element_field_id<CellsElem>("stroke");
constexpr FieldId kCellsFill = element_field_id<CellsElem>("fill");

TEST(Cellwise, StrokeFoldsAlongTheChainFillDoesNot) {
    auto stroke = [](Value v) { return *cast_cellwise_stroke(std::move(v)); };
    auto fill = [](Value v) { return *cast_cellwise_fill(std::move(v)); };
    StyleChain root;
    EXPECT_EQ(repr(cellwise_into_value(style_get<CellsElem, kCellsStroke>(root))), "(:)");

    Styles outer, inner;
    push_style<CellsElem, kCellsStroke>(outer, stroke(Value(kRed)));
    push_style<CellsElem, kCellsStroke>(inner, stroke(dict({{"top", pt(2)}})));
    push_style<CellsElem, kCellsFill>(outer, fill(Value(kRed)));
    push_style<CellsElem, kCellsFill>(inner, fill(array({Value(kBlue)})));
    StyleChain a = root.chain(outer);
    StyleChain b = a.chain(inner);
    EXPECT_EQ(repr(cellwise_into_value(style_get<CellsElem, kCellsStroke>(b))),
              "(left: rgb(\"#ff0000\"), top: 2pt + rgb(\"#ff0000\"), right: rgb(\"#ff0000\"), "
              "bottom: rgb(\"#ff0000\"))");
    EXPECT_EQ(repr(cellwise_into_value(style_get<CellsElem, kCellsFill>(b))),
              "(rgb(\"#0000ff\"),)");

    // The element's own value folds over the chain's when both are values,
    // and replaces it otherwise; its own fill always wins.
    CellsElem cells;
    cells.stroke.set(stroke(dict({{"left", Value(NoneValue{})}})));
    EXPECT_EQ(repr(cellwise_into_value(resolved_field<CellsElem, kCellsStroke>(cells, b))),
              "(left: none, top: 2pt + rgb(\"#ff0000\"), right: rgb(\"#ff0000\"), "
              "bottom: rgb(\"#ff0000\"))");
    cells.stroke.set(stroke(Value(func_of(kNoFill))));
    EXPECT_TRUE((resolved_field<CellsElem, kCellsStroke>(cells, b).as_func()));
    cells.fill.set(fill(Value(NoneValue{})));
    EXPECT_EQ(repr(cellwise_into_value(resolved_field<CellsElem, kCellsFill>(cells, b))), "none");
}

// --- Lookup ------------------------------------------------------------------------------

TEST(Cellwise, LookupOfValuesAndArrays) {
    Harness h;
    StyleChain chain;
    auto fill = *cast_cellwise_fill(array({Value(kRed), Value(kBlue)}));
    for (uint64_t y = 0; y < 2; ++y) {
        std::string row;
        for (uint64_t x = 0; x < 3; ++x) {
            auto paint = evaluate_cellwise_setting(fill, h.engine, chain, x, y);
            ASSERT_TRUE(paint && *paint);
            row += paints_equal(**paint, Paint(kRed)) ? "red " : "blue ";
        }
        EXPECT_EQ(row, "red blue red ");
    }
    auto empty = *cast_cellwise_fill(array({}));
    auto nothing = evaluate_cellwise_setting(empty, h.engine, chain, 4, 1);
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(*nothing);

    auto inset = *cast_cellwise_inset(array({}));
    auto unset = evaluate_cellwise_setting(inset, h.engine, chain, 0, 0);
    ASSERT_TRUE(unset);
    EXPECT_FALSE(unset->left || unset->top || unset->right || unset->bottom);
    auto align = *cast_cellwise_align(array({}));
    EXPECT_TRUE(evaluate_cellwise_setting(align, h.engine, chain, 0, 0)->is_auto());
}

TEST(Cellwise, LookupCallsTheFunction) {
    Harness h;
    Styles ten;
    push_style<TextElem, kTextSize>(ten, TextSize{Length::pt(10)});
    StyleChain root;
    StyleChain chain = root.chain(ten);
    seen = {};
    auto align = *cast_cellwise_align(Value(func_of(kCenterFirstRow)));
    auto first = evaluate_cellwise_setting(align, h.engine, chain, 1, 0);
    auto second = evaluate_cellwise_setting(align, h.engine, chain, 1, 1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first->custom, Alignment::h(HAlignment::Center));
    EXPECT_EQ(*second->custom, Alignment::h(HAlignment::Left));
    EXPECT_EQ(seen.calls, 2);
    // Two integers, their items and the list all at the function's span;
    // the grid's styles and no location.
    ASSERT_EQ(seen.args.size(), 2u);
    EXPECT_EQ(repr(seen.args[0]), "1");
    EXPECT_EQ(repr(seen.args[1]), "1");
    for (NodeSpan span : seen.spans) EXPECT_EQ(span, kFuncSpan);
    EXPECT_EQ(seen.list_span, kFuncSpan);
    EXPECT_TRUE(seen.styles);
    EXPECT_FALSE(seen.location);

    // A position past the integers arrives as a float.
    ASSERT_TRUE(evaluate_cellwise_setting(*cast_cellwise_fill(Value(func_of(kNoFill))), h.engine,
                                          chain, uint64_t(1) << 63, 0));
    EXPECT_TRUE(seen.args[0].is<double>());
}

TEST(Cellwise, LookupFailuresArePassedOn) {
    Harness h;
    StyleChain chain;
    auto fill = *cast_cellwise_fill(Value(func_of(kOnePoint)));
    auto bad = evaluate_cellwise_setting(fill, h.engine, chain, 0, 0);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error()[0].message.str(),
              "expected color, gradient, tiling, or none, found length");
    EXPECT_EQ(bad.error()[0].span, kFuncSpan);

    auto failing = *cast_cellwise_inset(Value(func_of(kFails)));
    auto boom = evaluate_cellwise_setting(failing, h.engine, chain, 0, 0);
    ASSERT_FALSE(boom);
    EXPECT_EQ(boom.error()[0].message.str(), "boom");
}

TEST(Cellwise, StrokesResolveOncePerGridAndPerCall) {
    Harness h;
    Styles twelve;
    push_style<TextElem, kTextSize>(twelve, TextSize{Length::pt(12)});
    StyleChain root;
    StyleChain chain = root.chain(twelve);
    auto thickness = [](const SidesResolvedStroke& s) {
        return (**s.left)->thickness.custom->to_pt();
    };

    auto from_func = resolve_cellwise_stroke(*cast_cellwise_stroke(Value(func_of(kOneEm))), chain);
    ASSERT_TRUE(from_func.as_func());
    auto called = evaluate_cellwise_setting(from_func, h.engine, chain, 0, 0);
    ASSERT_TRUE(called);
    EXPECT_DOUBLE_EQ(thickness(*called), 12);
    EXPECT_TRUE(ptr_eq(**called->left, **called->bottom));

    auto by_column = resolve_cellwise_stroke(
        *cast_cellwise_stroke(array({Value(Length::ems(1)), pt(2)})), chain);
    ASSERT_TRUE(by_column.as_array());
    std::vector<double> got;
    for (uint64_t x = 0; x < 3; ++x)
        got.push_back(thickness(*evaluate_cellwise_setting(by_column, h.engine, chain, x, 0)));
    EXPECT_EQ(got, (std::vector<double>{12, 2, 12}));

    auto single = resolve_cellwise_stroke(*cast_cellwise_stroke(Value(Length::ems(0.5))), chain);
    EXPECT_DOUBLE_EQ(thickness(*single.as_value()), 6);
}

// --- Boxed style values ----------------------------------------------------------------

template <class T>
StyleValueBox boxed(T value) {
    return StyleValueBox::make<T, FieldOps<T>>(std::move(value));
}
Hash128 box_hash(const StyleValueBox& box) {
    Hasher128 h;
    box.hash(h);
    return h.finish128();
}

TEST(GridStyleValues, HashesStartWithTheTypeIdentity) {
    StyleValueBox a =
        boxed(*cast_track_sizings(array({Value(AutoValue{}), Value(Fraction::from(1))})));
    StyleValueBox b =
        boxed(*cast_track_sizings(array({Value(AutoValue{}), Value(Fraction::from(1))})));
    StyleValueBox c =
        boxed(*cast_track_sizings(array({Value(AutoValue{}), Value(Fraction::from(2))})));
    EXPECT_EQ(box_hash(a), box_hash(b));
    EXPECT_NE(box_hash(a), box_hash(c));
    // The same fields under another type start with another identity word.
    StyleValueBox inset = boxed(*cast_cellwise_inset(pt(1)));
    StyleValueBox sides = boxed(*cast_sides_of_relative(pt(1)));
    EXPECT_NE(inset.type_id().lo, sides.type_id().lo);
    EXPECT_NE(box_hash(inset), box_hash(sides));
    EXPECT_NE(a.type_id().lo, inset.type_id().lo);
}

TEST(GridStyleValues, ClonesShareWhatIsShared) {
    SharedStroke one = SharedStroke::make(Stroke{});
    StyleValueBox sides = boxed(SidesSharedStroke::splat(SideSharedStroke(std::optional(one))));
    EXPECT_EQ(one.use_count(), 5u);
    StyleValueBox copy = sides;
    const SidesSharedStroke* cloned = copy.get_if<SidesSharedStroke>();
    ASSERT_TRUE(cloned);
    EXPECT_NE(cloned, sides.get_if<SidesSharedStroke>());
    for (const auto* s : {&cloned->left, &cloned->top, &cloned->right, &cloned->bottom})
        EXPECT_TRUE(ptr_eq(***s, one));
    EXPECT_EQ(one.use_count(), 9u);

    // A native function has no count; a closure's rises with the copy.
    StyleValueBox native = boxed(*cast_cellwise_fill(Value(func_of(kNoFill))));
    StyleValueBox native_copy = native;
    EXPECT_EQ(
        std::get<const NativeFuncRecord*>(native_copy.get_if<CellwiseFill>()->as_func()->repr),
        &kNoFill);
    Rc<Closure> closure = Rc<Closure>::make();
    StyleValueBox closed = boxed(CellwiseFill::of_func(Function{FunctionRepr(closure), kFuncSpan}));
    uint64_t before = closure.use_count();
    StyleValueBox closed_copy = closed;
    EXPECT_EQ(closure.use_count(), before + 1);

    // An array is copied into storage of its own.
    StyleValueBox list = boxed(*cast_cellwise_stroke(array({pt(1)})));
    StyleValueBox list_copy = list;
    EXPECT_NE(list.get_if<CellwiseStroke>()->as_array()->data(),
              list_copy.get_if<CellwiseStroke>()->as_array()->data());
}

TEST(GridStyleValues, DebugText) {
    auto debug = [](const StyleValueBox& box) {
        std::string out;
        box.debug(out);
        return out;
    };
    EXPECT_EQ(debug(boxed(Smart<uint64_t>())), "Auto");
    EXPECT_EQ(debug(boxed(Smart<uint64_t>::of(3))), "Custom(3)");
    EXPECT_EQ(debug(boxed(*cast_cellwise_align(Value(AutoValue{})))), "Value(Auto)");
    EXPECT_EQ(debug(boxed(*cast_cellwise_fill(array({Value(NoneValue{})})))), "Array([None])");
    EXPECT_EQ(debug(boxed(*cast_cellwise_stroke(Value(NoneValue{})))),
              "Value(Sides::splat(Some(None)))");
    EXPECT_EQ(debug(boxed(*cast_track_sizings(Value(int64_t(2))))), "TrackSizings([Auto, Auto])");
    EXPECT_EQ(debug(boxed(*cast_cellwise_fill(Value(func_of(kNoFill))))).rfind("Func(", 0), 0u);
}

}  // namespace
}  // namespace quorel
