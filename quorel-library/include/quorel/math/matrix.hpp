/*
 * Describes matrices, column vectors and case distinctions as elements, and the augmentation lines
 * a matrix may carry. All three share the delimiter pair type and collect their entries from
 * variadic arguments in a construct of their own; the matrix alone nests them in rows and needs a
 * custom set. Augmentation values are cast from a document, stored in a matrix or a set rule, and
 * merged from the outer rules inward by the fold. The readers at the end give the value in force
 * for an element under a style chain, and layout should use those instead of the raw members.
 */
#pragma once
// Matrices with their augmentation lines, column vectors and case
// distinctions.
#include <absl/container/inlined_vector.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/style_fold.hpp"
#include "quorel/layout/align.hpp"
#include "quorel/layout/rel.hpp"
#include "quorel/math/delimiter.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel {

// Rows or columns after which a line is drawn; negative ones count from the
// end. The usual single offset stays inline.
using AugmentOffsets = absl::InlinedVector<int64_t, 1>;

// Both offset lists may be empty, which differs from having no Augment at all: MatElem wraps this
// type in an optional so that none can be told apart from a value without lines.
struct Augment {
    // Offsets count from one in the sense that 2 means after the second row. They are kept as
    // given, signs included, so whoever draws them must resolve negative ones against the real row
    // count.
    AugmentOffsets hline;
    // Counted like hline but over columns. A bare integer in a document lands here, so augment: 2
    // equals a dictionary with vline set to 2 and nothing else.
    AugmentOffsets vline;
    Smart<Stroke> stroke;  // auto: 0.05em with square caps, where it is drawn
};

// An integer, or an array of integers.
HintedMessageResult<AugmentOffsets> cast_augment_offsets(const Value& value);
// An integer (one vertical line), or a dictionary of `hline`, `vline` and
// `stroke`; other keys are ignored.
HintedMessageResult<Augment> cast_augment(const Value& value);
// The bare integer for one vertical line in the automatic stroke; else the
// dictionary `hline`, `vline`, `stroke`.
Value augment_into_value(const Augment& augment);
void debug_augment(std::string& out, const Augment& augment);

// An inner augmentation keeps its lines; its stroke folds over the outer
// one, an automatic stroke on either side yielding to the other.
Augment fold_augment(Augment inner, Augment outer);
// Makes the style system merge Augment values with fold_augment. The specialization has to be
// visible wherever such a fold is first instantiated, so keep it in this header beside the type.
template <>
struct StyleFold<Augment> {
    // The argument order matters because the merge is not symmetric. With an inner vline of 1 and
    // automatic stroke, and an outer hline of 2 with a 1pt stroke, the result is the vline of 1 at
    // 1pt, and the outer hline is dropped.
    static Augment fold(Augment inner, Augment outer) {
        return fold_augment(std::move(inner), std::move(outer));
    }
};

// A matrix cell count above this is refused before the rows are padded.
inline constexpr uint64_t kMaxMatrixCells = 1048576;

using MatrixRows = SharedVector<SharedVector<Content>>;

// Cells are stored row by row. Anything that builds this element without going through construct
// must even out the row lengths itself, since the struct does not enforce it.
struct MatElem {
    static constexpr ElementInfo info{
        "mat", "Matrix",
        "A matrix.\n\nThe elements of a row should be separated by commas, while the rows "
        "themselves should be separated by semicolons. The semicolon syntax merges preceding "
        "arguments separated by commas into an array. You can also use this special syntax of "
        "math function calls to define custom functions that take 2D data.\n\nContent in cells "
        "can be aligned with the `align` parameter, or content in cells that are in the same "
        "row can be aligned with the `&` symbol.\n\n```example\n$ mat(\n  1, 2, ..., 10;\n"
        "  2, 2, ..., 10;\n  dots.v, dots.v, dots.down, dots.v;\n  10, 10, ..., 10;\n) $\n```",
        "MatElem"};
    // A pair even when the document gives one character: "[" is cast to an opening and a closing
    // bracket. Either side may also be empty.
    Settable<DelimiterPair> delim;
    Settable<HAlignment> align;
    // Unset, none or lines: an own none keeps every rule's lines off.
    Settable<std::optional<Augment>> augment;
    // Unset until row-gap or the gap shorthand supplies a value. With gap: 1em and row-gap: 0.5em,
    // this becomes 0.5em and the column gap becomes 1em.
    Settable<Relative> row_gap;
    Settable<Relative> column_gap;
    // The outer vector holds rows and the inner ones cells. For mat(1, 2; 3) the second row is
    // padded to two cells. A grid of 1024 by 1024 reaches kMaxMatrixCells exactly and passes,
    // while one more row of that width is refused.
    MatrixRows rows;
    // The gap entry is a param and not a field, as no member stores it. It is listed so that it
    // counts as an argument, and its value has to be spread over the two real gaps.
    static constexpr auto fields() {
        return std::tuple{
            field<&MatElem::delim>(
                "delim",
                "The delimiter to use.\n\nCan be a single character specifying the left "
                "delimiter, in which case the right delimiter is inferred. Otherwise, can be an "
                "array containing a left and a right delimiter.",
                field_flag::settable,
                [] {
                    return DelimiterPair{U'(', U')'};
                }),
            field<&MatElem::align>("align", "The horizontal alignment that each cell should have.",
                                   field_flag::settable, [] { return HAlignment::Center; }),
            field<&MatElem::augment>(
                "augment",
                "Draws augmentation lines in a matrix.\n\n- `{none}`: No lines are drawn.\n- A "
                "single number: A vertical augmentation line is drawn after the specified "
                "column number. Negative numbers start from the end.\n- A dictionary: With a "
                "dictionary, multiple augmentation lines can be drawn both horizontally and "
                "vertically. Additionally, the style of the lines can be set. The dictionary "
                "can contain the following keys:\n  - `hline`: The offsets at which horizontal "
                "lines should be drawn. For example, an offset of `2` would result in a "
                "horizontal line being drawn after the second row of the matrix. Accepts "
                "either an integer for a single line, or an array of integers for multiple "
                "lines. Like for a single number, negative numbers start from the end.\n  - "
                "`vline`: The offsets at which vertical lines should be drawn. For example, an "
                "offset of `2` would result in a vertical line being drawn after the second "
                "column of the matrix. Accepts either an integer for a single line, or an array "
                "of integers for multiple lines. Like for a single number, negative numbers "
                "start from the end.\n  - `stroke`: How to stroke the line. If set to `{auto}`, "
                "takes on a thickness of 0.05 em and square line caps.",
                field_flag::settable, [] { return std::optional<Augment>(); }),
            param<Relative>("gap",
                            "The gap between rows and columns.\n\nThis is a shorthand to set "
                            "`row-gap` and `column-gap` to the same value.",
                            [] { return Relative::zero(); }),
            field<&MatElem::row_gap>("row-gap", "The gap between rows.", field_flag::settable,
                                     [] { return Relative::from_length(Length::ems(0.2)); }),
            field<&MatElem::column_gap>("column-gap", "The gap between columns.",
                                        field_flag::settable,
                                        [] { return Relative::from_length(Length::ems(0.5)); }),
            field<&MatElem::rows>(
                "rows", "An array of arrays with the rows of the matrix.",
                field_flag::positional | field_flag::variadic | field_flag::required)};
    }
    // `gap` fills the gaps not given; rows are padded to the widest.
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    // Needed because gap has no member a set rule could store: the rule has to become styles for
    // row_gap and column_gap. Vectors and cases have a real gap field and declare no such hook.
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// A flat list with one entry per line of the column, so there are no row widths to even out as
// there are in a matrix.
struct VecElem {
    static constexpr ElementInfo info{
        "vec", "Vector",
        "A column vector.\n\nContent in the vector's elements can be aligned with the `align` "
        "parameter, or the `&` symbol.\n\nThis function is for typesetting vector components. "
        "To typeset a symbol that represents a vector, `arrow` and `bold` are commonly "
        "used.\n\n```example\n$ vec(a, b, c) dot vec(1, 2, 3)\n    = a + 2b + 3c $\n```",
        "VecElem"};
    Settable<DelimiterPair> delim;
    Settable<HAlignment> align;
    // A field in its own right, unlike the matrix shorthand of the same name, so it can be styled
    // and read directly.
    Settable<Relative> gap;
    SharedVector<Content> children;
    static constexpr auto fields() {
        return std::tuple{
            field<&VecElem::delim>(
                "delim",
                "The delimiter to use.\n\nCan be a single character specifying the left "
                "delimiter, in which case the right delimiter is inferred. Otherwise, can be an "
                "array containing a left and a right delimiter.\n\n```example\n"
                "#set math.vec(delim: \"[\")\n$ vec(1, 2) $\n```",
                field_flag::settable,
                [] {
                    // Both sides are spelled out, so the default does not depend on the inference
                    // used when a document gives a single character.
                    return DelimiterPair{U'(', U')'};
                }),
            field<&VecElem::align>("align",
                                   "The horizontal alignment that each element should have.",
                                   field_flag::settable, [] { return HAlignment::Center; }),
            field<&VecElem::gap>("gap", "The gap between elements.", field_flag::settable,
                                 [] { return Relative::from_length(Length::ems(0.2)); }),
            field<&VecElem::children>(
                "children", "The elements of the vector.",
                field_flag::positional | field_flag::variadic | field_flag::required)};
    }
    // Every entry is read, and all failures are reported together.
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// Has the same shape as the vector, but with a direction in place of an alignment and braces as
// the default delimiters.
struct CasesElem {
    static constexpr ElementInfo info{
        "cases", "Cases",
        "A case distinction.\n\nContent across different branches can be aligned with the `&` "
        "symbol.\n\n```example\n$ f(x, y) := cases(\n  1 \"if\" (x dot y)/2 <= 0,\n"
        "  2 \"if\" x \"is even\",\n  3 \"if\" x in NN,\n  4 \"else\",\n) $\n```",
        "CasesElem"};
    Settable<DelimiterPair> delim;
    Settable<bool> reverse;
    Settable<Relative> gap;
    // One entry per branch. A branch is a single piece of content, so a value and its condition
    // are not stored separately; the & symbol is what lines them up.
    SharedVector<Content> children;
    static constexpr auto fields() {
        return std::tuple{
            field<&CasesElem::delim>(
                "delim",
                "The delimiter to use.\n\nCan be a single character specifying the left "
                "delimiter, in which case the right delimiter is inferred. Otherwise, can be an "
                "array containing a left and a right delimiter.\n\n```example\n"
                "#set math.cases(delim: \"[\")\n$ x = cases(1, 2) $\n```",
                field_flag::settable,
                [] {
                    return DelimiterPair{U'{', U'}'};
                }),
            field<&CasesElem::reverse>(
                "reverse",
                "Whether the direction of cases should be reversed.\n\n```example\n"
                "#set math.cases(reverse: true)\n$ cases(1, 2) = x $\n```",
                field_flag::settable, [] { return false; }),
            field<&CasesElem::gap>("gap", "The gap between branches.", field_flag::settable,
                                   [] { return Relative::from_length(Length::ems(0.2)); }),
            field<&CasesElem::children>(
                "children", "The branches of the case distinction.",
                field_flag::positional | field_flag::variadic | field_flag::required)};
    }
    // Every entry is read, and all failures are reported together.
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// The typed readers of the settable fields under `styles`; the augmentation
// folds over every rule.
DelimiterPair mat_delim(const MatElem& mat, const StyleChain& styles);
HAlignment mat_align(const MatElem& mat, const StyleChain& styles);
// None means that no lines are drawn. Otherwise the value is already folded: a matrix with its own
// vline of 1 and automatic stroke, under a rule that sets a 1pt stroke, yields that line at 1pt.
std::optional<Augment> mat_augment(const MatElem& mat, const StyleChain& styles);
// The result can still contain em and ratio parts, so the caller resolves it against the font size
// and a reference length. The default of 0.2em comes to 2pt in 10pt text.
Relative mat_row_gap(const MatElem& mat, const StyleChain& styles);
Relative mat_column_gap(const MatElem& mat, const StyleChain& styles);
// Check the two sides independently, since either may be empty and then nothing is drawn there.
DelimiterPair vec_delim(const VecElem& vec, const StyleChain& styles);
HAlignment vec_align(const VecElem& vec, const StyleChain& styles);
// Starts from the same 0.2em as the matrix row gap, but is a separate property: a set rule for
// matrices does not change it.
Relative vec_gap(const VecElem& vec, const StyleChain& styles);
DelimiterPair cases_delim(const CasesElem& cases, const StyleChain& styles);
bool cases_reverse(const CasesElem& cases, const StyleChain& styles);
// Needs resolving against the font size just like the other gaps, and follows set rules for cases
// alone.
Relative cases_gap(const CasesElem& cases, const StyleChain& styles);

}  // namespace quorel
