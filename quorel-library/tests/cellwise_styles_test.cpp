// Per-cell settings under styles: folds along a style chain and the boxed
// style values (their hashes, clones and debug text).
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>

#include "cellwise_support.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/grid/grid_field_types.hpp"
#include "quorel/layout/sides_fields.hpp"
#include "quorel/layout/track_sizings.hpp"

namespace quorel {
namespace {

using namespace cellwise_support;

// --- Along a style chain -------------------------------------------------------------

struct CellsElem {
    static constexpr ElementInfo info{"cells", "Cells", "A test grid.", "CellsElem"};
    Settable<CellwiseStroke> stroke;
    Settable<CellwiseFill> fill;
    // Ties each member to its name, flags and default. The names are the ones the field ids below
    // are looked up by, so the two must be changed together.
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
    // Both helpers dereference the cast result without a check, so they must be given values that
    // the cast accepts.
    auto stroke = [](Value v) { return *cast_cellwise_stroke(std::move(v)); };
    auto fill = [](Value v) { return *cast_cellwise_fill(std::move(v)); };
    StyleChain root;
    // With no styles the default applies: no side is set, which prints as an empty dictionary.
    EXPECT_EQ(repr(cellwise_into_value(style_get<CellsElem, kCellsStroke>(root))), "(:)");

    Styles outer, inner;
    push_style<CellsElem, kCellsStroke>(outer, stroke(Value(kRed)));
    push_style<CellsElem, kCellsStroke>(inner, stroke(dict({{"top", pt(2)}})));
    push_style<CellsElem, kCellsFill>(outer, fill(Value(kRed)));
    push_style<CellsElem, kCellsFill>(inner, fill(array({Value(kBlue)})));
    // The order of chaining decides which styles win: the inner ones are linked last and so take
    // precedence over the outer.
    StyleChain a = root.chain(outer);
    StyleChain b = a.chain(inner);
    // The inner style sets only the thickness of the top side and the outer one sets red
    // everywhere, so the top combines both and the other sides keep plain red.
    EXPECT_EQ(repr(cellwise_into_value(style_get<CellsElem, kCellsStroke>(b))),
              "(left: rgb(\"#ff0000\"), top: 2pt + rgb(\"#ff0000\"), right: rgb(\"#ff0000\"), "
              "bottom: rgb(\"#ff0000\"))");
    // The inner array replaces the outer red whole; nothing of the outer fill is left.
    EXPECT_EQ(repr(cellwise_into_value(style_get<CellsElem, kCellsFill>(b))),
              "(rgb(\"#0000ff\"),)");

    // The element's own value folds over the chain's when both are values,
    // and replaces it otherwise; its own fill always wins.
    CellsElem cells;
    // An explicit none is a set value, so it overrides the red on the left, whereas the sides left
    // out of the dictionary still come from the chain.
    cells.stroke.set(stroke(dict({{"left", Value(NoneValue{})}})));
    EXPECT_EQ(repr(cellwise_into_value(resolved_field<CellsElem, kCellsStroke>(cells, b))),
              "(left: none, top: 2pt + rgb(\"#ff0000\"), right: rgb(\"#ff0000\"), "
              "bottom: rgb(\"#ff0000\"))");
    cells.stroke.set(stroke(Value(func_of(kNoFill))));
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument.
    EXPECT_TRUE((resolved_field<CellsElem, kCellsStroke>(cells, b).as_func()));
    cells.fill.set(fill(Value(NoneValue{})));
    EXPECT_EQ(repr(cellwise_into_value(resolved_field<CellsElem, kCellsFill>(cells, b))), "none");
}

// Boxes a value together with the FieldOps of its type, so the tests can hash, copy and print
// different types through one interface.
template <class T>
StyleValueBox boxed(T value) {
    return StyleValueBox::make<T, FieldOps<T>>(std::move(value));
}
// Starts from a fresh hasher each time, so the result depends only on what the box feeds in.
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
    // The first two boxes are cast separately from equal input, so equality comes from their
    // content; the third differs only in its fraction.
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
    // One count for the local handle and one for each of the four sides. Copying the box adds four
    // more, which gives the nine checked below.
    EXPECT_EQ(one.use_count(), 5u);
    StyleValueBox copy = sides;
    const SidesSharedStroke* cloned = copy.get_if<SidesSharedStroke>();
    ASSERT_TRUE(cloned);
    EXPECT_NE(cloned, sides.get_if<SidesSharedStroke>());
    // The three dereferences go through the loop's pointer, the optional that tells whether the
    // side is set, and the optional that tells whether it has a stroke.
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
    // Read after boxing, so the box's own share is already counted and the rise of one comes from
    // the copy alone.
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
    // A stroke of none sets every side to "no stroke", printed as Some(None), which is not the
    // same as leaving the sides unset.
    EXPECT_EQ(debug(boxed(*cast_cellwise_stroke(Value(NoneValue{})))),
              "Value(Sides::splat(Some(None)))");
    // A plain integer stands for that many auto tracks, so 2 gives two.
    EXPECT_EQ(debug(boxed(*cast_track_sizings(Value(int64_t(2))))), "TrackSizings([Auto, Auto])");
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the rest of the function's text open.
    EXPECT_EQ(debug(boxed(*cast_cellwise_fill(Value(func_of(kNoFill))))).rfind("Func(", 0), 0u);
}

}  // namespace
}  // namespace quorel
