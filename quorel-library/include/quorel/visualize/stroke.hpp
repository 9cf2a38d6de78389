#pragma once
// Strokes: how a line is drawn. A `Stroke` is what documents write and style
// properties store; each of its six parts may be unset (auto) and is then
// taken from an outer stroke, or from the defaults when layout resolves it
// into a `FixedStroke`.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/dynamic.hpp"
#include "quorel/foundations/style_fold.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/layout/abs.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/utils/rc.hpp"
#include "quorel/utils/scalar.hpp"
#include "quorel/visualize/paint.hpp"

namespace quorel {

class Hasher128;
struct StyleChain;

enum class StrokeCap : uint8_t { Butt, Round, Square };
enum class StrokeJoin : uint8_t { Miter, Round, Bevel };

// A dash or gap as long as the stroke's final thickness ("dot").
struct LineWidth {};
template <class L>
using DashEntry = std::variant<LineWidth, L>;

// Alternately dashes and gaps, starting with a dash; drawing starts `phase`
// into the pattern.
template <class L>
struct DashPattern {
    std::vector<DashEntry<L>> array;
    L phase{};
};

// Every part unset, or set. For the dash, unset and none (a solid line) are
// different states.
template <class L>
struct StrokeOf {
    Smart<Paint> paint;
    Smart<L> thickness;
    Smart<StrokeCap> cap;
    Smart<StrokeJoin> join;
    Smart<std::optional<DashPattern<L>>> dash;
    Smart<Scalar> miter_limit;
};
using Stroke = StrokeOf<Length>;
// A stroke whose lengths layout has made absolute.
using AbsStroke = StrokeOf<AbsoluteLength>;
// For properties that keep the stroke in a shared allocation.
using SharedStroke = Rc<Stroke>;

// Each part the inner stroke leaves unset is taken from the outer one.
template <class L>
StrokeOf<L> fold_stroke_fields(StrokeOf<L> inner, StrokeOf<L> outer) {
    auto take = [](auto& in, auto& out) {
        if (in.is_auto()) in = std::move(out);
    };
    take(inner.paint, outer.paint);
    take(inner.thickness, outer.thickness);
    take(inner.cap, outer.cap);
    take(inner.join, outer.join);
    take(inner.dash, outer.dash);
    take(inner.miter_limit, outer.miter_limit);
    return inner;
}

template <class L>
struct StyleFold<StrokeOf<L>> {
    static StrokeOf<L> fold(StrokeOf<L> inner, StrokeOf<L> outer) {
        return fold_stroke_fields(std::move(inner), std::move(outer));
    }
};

SharedStroke fold_shared_stroke(SharedStroke inner, SharedStroke outer);
template <>
struct StyleFold<SharedStroke> {
    static SharedStroke fold(SharedStroke inner, SharedStroke outer) {
        return fold_shared_stroke(std::move(inner), std::move(outer));
    }
};
// An inner none stays none; an inner stroke over none stays; two fold.
std::optional<SharedStroke> fold_optional_stroke(std::optional<SharedStroke> inner,
                                                 std::optional<SharedStroke> outer);

// Every part set, lengths absolute, no line-width entries left in the dash.
struct FixedDashPattern {
    std::vector<AbsoluteLength> array;
    AbsoluteLength phase;
};
struct FixedStroke {
    Paint paint = Color::luma(0.0f);
    AbsoluteLength thickness = AbsoluteLength::pt(1.0);
    StrokeCap cap = StrokeCap::Butt;
    StrokeJoin join = StrokeJoin::Miter;
    std::optional<FixedDashPattern> dash;
    Scalar miter_limit = 4.0;
};
// Unset parts from `fallback`; line-width dash entries become the thickness.
FixedStroke stroke_or(const AbsStroke& stroke, const FixedStroke& fallback);
FixedStroke stroke_or_default(const AbsStroke& stroke);

// --- Values -------------------------------------------------------------------

Value stroke_into_value(Stroke stroke);
// The stroke of a stroke value; nullptr for any other value.
const Stroke* value_stroke(const Value& value);

bool dash_items_equal(std::span<const DashEntry<Length>> a, std::span<const DashEntry<Length>> b);
bool strokes_equal(const Stroke& a, const Stroke& b);
// Each part as auto-or-value, then its payload.
void hash_stroke_parts(const Stroke& stroke, Hasher128& hasher);
void hash_fixed_stroke(const FixedStroke& stroke, Hasher128& hasher);
// "2pt + red", "1pt + black" when nothing is set, else "(cap: \"round\", ...)".
std::string repr_stroke(const Stroke& stroke);
void debug_stroke(std::string& out, const Stroke& stroke, bool alternate);
void debug_fixed_stroke(std::string& out, const FixedStroke& stroke);

// A field read by name: "paint", "thickness", "cap", "join", "dash",
// "miter-limit"; auto where unset. Other names fail.
MessageResult<Value> stroke_field(const Stroke& stroke, std::string_view name);

// --- Casts --------------------------------------------------------------------

std::string_view stroke_cap_name(StrokeCap cap);
std::string_view stroke_join_name(StrokeJoin join);

template <>
struct Castable<StrokeCap> {
    using Output = StrokeCap;
    static AcceptedInput input();
    static bool can_cast(const Value& value);
    static HintedMessageResult<StrokeCap> cast_from_value(Value value);
    static Value into_value(StrokeCap value);
};
template <>
struct Castable<StrokeJoin> {
    using Output = StrokeJoin;
    static AcceptedInput input();
    static bool can_cast(const Value& value);
    static HintedMessageResult<StrokeJoin> cast_from_value(Value value);
    static Value into_value(StrokeJoin value);
};

HintedMessageResult<Smart<StrokeCap>> cast_line_cap(Value value);
HintedMessageResult<Smart<StrokeJoin>> cast_line_join(Value value);
// An integer becomes a float; any float is taken (a NaN becomes 0.0).
HintedMessageResult<Smart<Scalar>> cast_miter_limit(Value value);
HintedMessageResult<Smart<Paint>> cast_smart_paint(Value value);

// The ten pattern names, then array and dictionary.
AcceptedInput dash_pattern_input();
// A pattern name, any array, any dictionary; the contents are examined by
// the conversion.
bool dash_pattern_accepts(const Value& value);
HintedMessageResult<DashPattern<Length>> dash_pattern_from_value(Value value);
HintedMessageResult<std::optional<DashPattern<Length>>> cast_optional_dash_pattern(Value value);
HintedMessageResult<Smart<std::optional<DashPattern<Length>>>> cast_dash_pattern(Value value);
// The named pattern, or nothing.
std::optional<DashPattern<Length>> named_dash_pattern(std::string_view name);

// length, color, gradient, tiling, dictionary, stroke.
AcceptedInput stroke_input();
bool stroke_accepts(const Value& value);
HintedMessage stroke_cast_error(const Value& found);
// A stroke as it stands; a length or a paint for that part; a dictionary
// read key by key (the first failing part ends the cast, then leftover keys).
HintedMessageResult<Stroke> cast_stroke(Value value);

template <>
struct Castable<Stroke> {
    using Output = Stroke;
    static AcceptedInput input() { return stroke_input(); }
    static bool can_cast(const Value& value) { return stroke_accepts(value); }
    static HintedMessageResult<Stroke> cast_from_value(Value value) {
        return cast_stroke(std::move(value));
    }
    static Value into_value(Stroke value) { return stroke_into_value(std::move(value)); }
};

template <>
struct Castable<SharedStroke> {
    using Output = SharedStroke;
    static AcceptedInput input() { return stroke_input(); }
    static bool can_cast(const Value& value) { return stroke_accepts(value); }
    static HintedMessageResult<SharedStroke> cast_from_value(Value value);
    static Value into_value(SharedStroke value) { return stroke_into_value(*value); }
};

HintedMessageResult<std::optional<Stroke>> cast_optional_stroke(Value value);
HintedMessageResult<std::optional<SharedStroke>> cast_optional_shared_stroke(Value value);

// The dash's lengths at the current text size; line-width entries stay.
std::optional<DashPattern<AbsoluteLength>> resolve_dash_pattern(
    const std::optional<DashPattern<Length>>& pattern, const StyleChain& styles);

// The thickness, dash lengths and phase at the current text size (an em
// part of zero reads no styles); paint, cap, join and miter limit as given.
AbsStroke resolve_stroke(const Stroke& stroke, const StyleChain& styles);
// The same at a known text size.
AbsStroke resolve_stroke_at(const Stroke& stroke, AbsoluteLength font_size);

// The `stroke` constructor.
const NativeFuncRecord& stroke_constructor_record();

}  // namespace quorel
