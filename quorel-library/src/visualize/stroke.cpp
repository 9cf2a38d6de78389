/*
 * Casts, folds, resolves, compares, hashes and prints strokes. A Stroke has six parts that can
 * each be auto. Values enter through cast_stroke, which accepts a length, a paint, a dictionary or
 * a finished stroke, and stroke_or later fills the auto parts from a fallback to give a
 * FixedStroke with absolute lengths. The DynamicBox specializations let a stroke travel as an
 * ordinary value by passing equality, hashing, text and field access on to the functions here.
 * Name tables indexed by enum value serve the casts and the printing alike.
 */
#include "quorel/visualize/stroke.hpp"

#include <array>
#include <utility>

#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/dynamic_box.hpp"
#include "quorel/foundations/messages.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {

namespace {

// Goes into the hash ahead of the parts when a stroke is hashed as a value. hash_stroke_parts
// leaves it out, so the two hashes of one stroke differ.
constexpr uint64_t kStrokeIdentity = 0x71726c2d7374726b;

// Indexed by StrokeCap's value and searched to get back to it, so the order must match the enum,
// the docs below and kCapDebug.
constexpr std::array<std::string_view, 3> kCapNames = {"butt", "round", "square"};
constexpr std::array<std::string_view, 3> kCapDocs = {
    "Square stroke cap with the edge at the stroke's end point.",
    "Circular stroke cap centered at the stroke's end point.",
    "Square stroke cap centered at the stroke's end point.",
};
// Tied to StrokeJoin, kJoinDocs and kJoinDebug in the same way as the cap names are to theirs.
constexpr std::array<std::string_view, 3> kJoinNames = {"miter", "round", "bevel"};
constexpr std::array<std::string_view, 3> kJoinDocs = {
    "Segments are joined with sharp edges. Sharp bends exceeding the miter\n"
    "limit are bevelled instead.",
    "Segments are joined with circular corners.",
    "Segments are joined with a bevel (a straight edge connecting the butts\n"
    "of the joined segments).",
};

// 0 stands for a dot (the line width); the rest are points.
struct NamedDash {
    std::string_view name;
    std::array<double, 4> entries;
    // Says how many entries count. The unused rest of the array is zero, which is also the mark
    // for a dot, so the end could not be told from the entries.
    std::size_t count;
};
// Compared with == in named_dash_pattern. That works because the entries are literals and never
// the result of arithmetic.
constexpr double kDot = 0.0;
// "solid" has no entries and so gives an empty pattern, which is something other than no pattern
// at all.
constexpr std::array<NamedDash, 10> kNamedDashes = {{
    {"solid", {}, 0},
    {"dotted", {kDot, 2}, 2},
    {"densely-dotted", {kDot, 1}, 2},
    {"loosely-dotted", {kDot, 4}, 2},
    {"dashed", {3, 3}, 2},
    {"densely-dashed", {3, 2}, 2},
    {"loosely-dashed", {3, 6}, 2},
    {"dash-dotted", {3, 2, kDot, 2}, 4},
    {"densely-dash-dotted", {3, 1, kDot, 1}, 4},
    {"loosely-dash-dotted", {3, 4, kDot, 4}, 4},
}};

// Used for the message about unexpected keys. cast_stroke and stroke_field spell the keys out
// themselves, so a new key has to be added in all three places.
constexpr std::array<std::string_view, 6> kStrokeKeys = {"paint", "thickness", "cap",
                                                         "join",  "dash",      "miter-limit"};

template <class T, std::size_t N>
AcceptedInput named_choices(const std::array<std::string_view, N>& names,
                            const std::array<std::string_view, N>& docs) {
    // Starts from the empty union and adds the choices in table order.
    AcceptedInput out = AcceptedInput::empty_union();
    for (std::size_t i = 0; i < N; ++i)
        out = union_of_accepted_inputs(std::move(out), AcceptedInput::of_string(names[i], docs[i]));
    return out;
}

template <std::size_t N>
std::optional<std::size_t> choice_index(const Value& value,
                                        const std::array<std::string_view, N>& names) {
    // The match is exact, and a value that is no string gives no index. Callers cast the index
    // straight to the enum.
    const auto* text = value.get_if<SharedString>();
    if (!text) return std::nullopt;
    for (std::size_t i = 0; i < N; ++i)
        if (text->view() == names[i]) return i;
    return std::nullopt;
}

HintedMessage plain(SharedString text) {
    return HintedMessage{std::move(text)};
}

AcceptedInput dot_or_length() {
    return union_of_accepted_inputs(AcceptedInput::of_string("dot", ""),
                                    AcceptedInput::of_type(NativeTypeId::length));
}

// Turns each item into a length or a dot and keeps their order. The first item that is neither
// ends the loop, and the error describes that item, not the array around it.
HintedMessageResult<std::vector<DashEntry<Length>>> dash_array_from(const Array& array) {
    std::vector<DashEntry<Length>> out;
    out.reserve(array.items().size());
    for (const Value& item : array.items()) {
        if (const auto* length = item.get_if<Length>()) {
            out.emplace_back(*length);
        } else if (const auto* text = item.get_if<SharedString>(); text && text->view() == "dot") {
            out.emplace_back(LineWidth{});
        } else {
            return std::unexpected(describe_cast_error(dot_or_length(), item));
        }
    }
    return out;
}

bool dash_equal(const std::optional<DashPattern<Length>>& a,
                const std::optional<DashPattern<Length>>& b) {
    if (a.has_value() != b.has_value()) return false;
    // Both have the same state at this point, so one test is enough to find that both are absent.
    if (!a) return true;
    return dash_items_equal(a->array, b->array) && lengths_equal(a->phase, b->phase);
}

template <class T, class Eq>
bool smart_equal(const Smart<T>& a, const Smart<T>& b, Eq&& eq) {
    // If either side is auto, the two are equal only when both are. The payloads are thus read
    // only when both exist.
    if (a.is_auto() || b.is_auto()) return a.is_auto() == b.is_auto();
    return eq(*a.custom, *b.custom);
}

// Writes both parts even when one is zero, in a fixed order, so that 1pt and 1em do not feed the
// same numbers.
void write_length(Hasher128& h, const Length& length) {
    h.write_f64(length.abs.to_raw());
    h.write_f64(length.em.get());
}

template <class T, class Feed>
void hash_smart(Hasher128& h, const Smart<T>& part, Feed&& feed) {
    // The flag keeps an auto part apart from a set one, and the payload follows only when there is
    // one.
    h.write_u64(part.is_auto() ? 0 : 1);
    if (!part.is_auto()) feed(*part.custom);
}

std::string repr_float_text(double x) {
    return repr_value(Value(x)).str();
}

std::string repr_dash(const std::optional<DashPattern<Length>>& dash) {
    // None is a set value of the dash part; an auto dash does not reach this function.
    if (!dash) return "none";
    std::string out = "(array: (";
    for (std::size_t i = 0; i < dash->array.size(); ++i) {
        if (i) out += ", ";
        if (const auto* length = std::get_if<Length>(&dash->array[i]))
            out += repr_length(*length);
        else
            out += "\"dot\"";
    }
    out += "), phase: ";
    out += repr_length(dash->phase);
    out += ")";
    return out;
}

// The dictionary has the keys that dash_pattern_from_value reads, so the result can be cast back.
// A pattern that was given by name comes out as a dictionary, because the name is not stored.
Value dash_into_value(const std::optional<DashPattern<Length>>& dash) {
    if (!dash) return Value(NoneValue{});
    SharedVector<Value> items;
    for (const auto& entry : dash->array) {
        if (const auto* length = std::get_if<Length>(&entry))
            items.push_back(Value(*length));
        else
            items.push_back(Value(SharedString("dot")));
    }
    Dictionary dict = dictionary_new();
    dictionary_insert(dict, SharedString("array"), Value(Array::from_items(std::move(items))));
    dictionary_insert(dict, SharedString("phase"), Value(dash->phase));
    return Value(std::move(dict));
}

// The record-style debug text of the six parts; `Part` prints one payload.
class DebugFields {
  public:
    // Writes the opening at once and keeps a reference to `out`, which must outlive the object.
    // The calls have to come in the order constructor, fields, finish.
    DebugFields(std::string& out, std::string_view name, bool alternate)
        : out_(out), alternate_(alternate) {
        out_ += name;
        out_ += alternate_ ? " {\n" : " { ";
    }
    void field(std::string_view name, const std::string& text) {
        // In the alternate form each field has its own line and ends in a comma, so `first_`
        // matters only to the compact form.
        if (alternate_) {
            out_ += "    ";
            out_ += name;
            out_ += ": ";
            // Nested lines move in with the field.
            for (char c : text) {
                out_ += c;
                if (c == '\n') out_ += "    ";
            }
            out_ += ",\n";
        } else {
            if (!first_) out_ += ", ";
            out_ += name;
            out_ += ": ";
            out_ += text;
        }
        first_ = false;
    }
    // Must be called by hand, since no destructor closes the brace. In the alternate form the last
    // field has already ended its line.
    void finish() { out_ += alternate_ ? "}" : " }"; }

  private:
    std::string& out_;
    bool alternate_;
    bool first_ = true;
};

template <class T, class Show>
std::string debug_smart(const Smart<T>& part, Show&& show) {
    if (part.is_auto()) return "Auto";
    return "Custom(" + show(*part.custom) + ")";
}

std::string debug_paint(const Paint& paint) {
    // Indexed by the paint variant's alternative, so the names must follow the order of its types.
    static constexpr std::string_view kinds[] = {"Solid", "Gradient", "Tiling"};
    return std::string(kinds[paint.index()]) + "(" + repr_paint(paint) + ")";
}

// Templated on the length type so that relative and absolute patterns print alike. `show` prints
// one length and is used for the entries and the phase.
template <class L, class ShowLength>
std::string debug_dash(const std::optional<DashPattern<L>>& dash, ShowLength&& show) {
    if (!dash) return "None";
    std::string out = "Some(DashPattern { array: [";
    for (std::size_t i = 0; i < dash->array.size(); ++i) {
        if (i) out += ", ";
        if (const auto* length = std::get_if<L>(&dash->array[i]))
            out += "Length(" + show(*length) + ")";
        else
            out += "LineWidth";
    }
    out += "], phase: " + show(dash->phase) + " })";
    return out;
}

// Widened to a Length first, so that absolute lengths print in the same format as those of an
// unresolved stroke.
std::string debug_abs(AbsoluteLength length) {
    return length_debug_text(Length::from_abs(length));
}

// Indexed by the enum like kCapNames, but capitalized for debug text.
constexpr std::string_view kCapDebug[] = {"Butt", "Round", "Square"};
constexpr std::string_view kJoinDebug[] = {"Miter", "Round", "Bevel"};

}  // namespace

// --- Folding and resolution ------------------------------------------------------

SharedStroke fold_shared_stroke(SharedStroke inner, SharedStroke outer) {
    // A box nobody else holds is emptied into the fold instead of copied.
    auto take = [](SharedStroke shared) -> Stroke {
        // The box arrives by move, since a copy made for the call would count as a second holder
        // and force the copy below. If inner and outer are the same box, the first one taken sees
        // the other holder and copies, which leaves the contents for the second.
        if (Stroke* own = shared.get_mut_if_unique()) return std::move(*own);
        return *shared;
    };
    return SharedStroke::make(fold_stroke_fields(take(std::move(inner)), take(std::move(outer))));
}

std::optional<SharedStroke> fold_optional_stroke(std::optional<SharedStroke> inner,
                                                 std::optional<SharedStroke> outer) {
    return StyleFold<std::optional<SharedStroke>>::fold(std::move(inner), std::move(outer));
}

// Fills each auto part of `stroke` from `fallback`. The thickness has to be settled before the
// dash, because dots in the pattern take their length from it.
FixedStroke stroke_or(const AbsStroke& stroke, const FixedStroke& fallback) {
    FixedStroke out;
    out.thickness = stroke.thickness.custom.value_or(fallback.thickness);
    // The dash has three cases. Auto takes the fallback's dash, a pattern is converted, and an
    // explicit none enters neither branch, so the fallback's dash is not applied.
    if (stroke.dash.is_auto()) {
        out.dash = fallback.dash;
    } else if (const auto& pattern = *stroke.dash.custom) {
        FixedDashPattern fixed;
        fixed.phase = pattern->phase;
        for (const auto& entry : pattern->array) {
            // A dot becomes as long as the line is thick. With a thickness of 4pt, "dash-dotted"
            // turns from 3pt, 2pt, dot, 2pt into 3pt, 2pt, 4pt, 2pt.
            const auto* length = std::get_if<AbsoluteLength>(&entry);
            fixed.array.push_back(length ? *length : out.thickness);
        }
        out.dash = std::move(fixed);
    }
    out.paint = stroke.paint.custom.value_or(fallback.paint);
    out.cap = stroke.cap.custom.value_or(fallback.cap);
    out.join = stroke.join.custom.value_or(fallback.join);
    out.miter_limit = stroke.miter_limit.custom.value_or(fallback.miter_limit);
    return out;
}

// The fallback is a default-constructed FixedStroke, so its member defaults decide what an auto
// part means.
FixedStroke stroke_or_default(const AbsStroke& stroke) {
    return stroke_or(stroke, FixedStroke{});
}

// --- The value ---------------------------------------------------------------------

template <>
const NativeTypeRecord& DynamicBox<Stroke>::static_type() {
    return native_type(NativeTypeId::stroke);
}
template <>
void DynamicBox<Stroke>::debug(std::string& out, bool alternate) const {
    debug_stroke(out, value_, alternate);
}
template <>
SharedString DynamicBox<Stroke>::repr() const {
    return SharedString(repr_stroke(value_));
}
template <>
bool DynamicBox<Stroke>::equal(const Stroke& a, const Stroke& b) {
    return strokes_equal(a, b);
}
template <>
void DynamicBox<Stroke>::hash(Hasher128& hasher) const {
    // Identity first and parts after it, an order that must stay fixed for equal strokes to hash
    // alike.
    hasher.write_u64(kStrokeIdentity);
    hash_stroke_parts(value_, hasher);
}
template <>
std::expected<Value, SharedString> DynamicBox<Stroke>::field(std::string_view name) const {
    return stroke_field(value_, name);
}

Value stroke_into_value(Stroke stroke) {
    return dynamic_value<Stroke>(std::move(stroke));
}

// The pointer refers into `value` and is good only as long as that value lives unchanged. It is
// null when the value is not dynamic or holds another type.
const Stroke* value_stroke(const Value& value) {
    const auto* dynamic = value.get_if<DynamicValue>();
    if (!dynamic) return nullptr;
    return dynamic->downcast<Stroke>();
}

bool dash_items_equal(std::span<const DashEntry<Length>> a, std::span<const DashEntry<Length>> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Comparing the kinds first is what lets std::get below read b's entry as a length without
        // throwing. Two dots are equal with nothing more to compare.
        if (a[i].index() != b[i].index()) return false;
        const auto* x = std::get_if<Length>(&a[i]);
        if (x && !lengths_equal(*x, std::get<Length>(b[i]))) return false;
    }
    return true;
}

// Two strokes are equal when all six parts are, and an auto part differs from one set explicitly
// to the default. hash_stroke_parts covers the same parts, so a part added here must be added
// there.
bool strokes_equal(const Stroke& a, const Stroke& b) {
    auto same = [](const auto& x, const auto& y) { return x == y; };
    return smart_equal(a.paint, b.paint, paints_equal) &&
           smart_equal(a.thickness, b.thickness, lengths_equal) &&
           smart_equal(a.cap, b.cap, same) && smart_equal(a.join, b.join, same) &&
           smart_equal(a.dash, b.dash, dash_equal) &&
           smart_equal(a.miter_limit, b.miter_limit, same);
}

// Feeds the parts in a fixed order, each behind its flag from hash_smart.
void hash_stroke_parts(const Stroke& stroke, Hasher128& h) {
    hash_smart(h, stroke.paint, [&](const Paint& paint) { hash_paint(paint, h); });
    hash_smart(h, stroke.thickness, [&](const Length& length) { write_length(h, length); });
    hash_smart(h, stroke.cap, [&](StrokeCap cap) { h.write_u64(static_cast<uint64_t>(cap)); });
    hash_smart(h, stroke.join, [&](StrokeJoin join) { h.write_u64(static_cast<uint64_t>(join)); });
    hash_smart(h, stroke.dash, [&](const std::optional<DashPattern<Length>>& dash) {
        // A second flag, after the one for auto, separates none from a pattern: auto feeds 0, none
        // feeds 1 and 0, and a pattern feeds 1, 1 and its contents.
        h.write_u64(dash ? 1 : 0);
        if (!dash) return;
        // The count goes ahead of the entries so that the end of the array and the phase after it
        // cannot be confused.
        h.write_usize(dash->array.size());
        for (const auto& entry : dash->array) {
            // For a dot the kind is all that is written.
            h.write_u64(entry.index());
            if (const auto* length = std::get_if<Length>(&entry)) write_length(h, *length);
        }
        write_length(h, dash->phase);
    });
    hash_smart(h, stroke.miter_limit, [&](Scalar limit) { h.write_f64(limit.get()); });
}

void hash_fixed_stroke(const FixedStroke& stroke, Hasher128& h) {
    hash_paint(stroke.paint, h);
    h.write_f64(stroke.thickness.to_raw());
    h.write_u64(static_cast<uint64_t>(stroke.cap));
    h.write_u64(static_cast<uint64_t>(stroke.join));
    // Only the dash can be absent in a fixed stroke, so it alone has a flag. Its entries need no
    // kind, as dots have already become lengths.
    h.write_u64(stroke.dash ? 1 : 0);
    if (stroke.dash) {
        h.write_usize(stroke.dash->array.size());
        for (AbsoluteLength length : stroke.dash->array) h.write_f64(length.to_raw());
        h.write_f64(stroke.dash->phase.to_raw());
    }
    h.write_f64(stroke.miter_limit.get());
}

std::string repr_stroke(const Stroke& stroke) {
    // The short form can express only thickness and paint, so a single other part that is set
    // forces the dictionary form. A stroke with nothing but a round cap prints as (cap: "round").
    const bool short_form = stroke.cap.is_auto() && stroke.join.is_auto() &&
                            stroke.dash.is_auto() && stroke.miter_limit.is_auto();
    if (short_form) {
        const bool paint = !stroke.paint.is_auto();
        const bool thickness = !stroke.thickness.is_auto();
        if (paint && thickness)
            return repr_length(*stroke.thickness.custom) + " + " + repr_paint(*stroke.paint.custom);
        if (paint) return repr_paint(*stroke.paint.custom);
        if (thickness) return repr_length(*stroke.thickness.custom);
        // With every part auto there is nothing to print, so this fixed text stands in for it.
        return "1pt + black";
    }
    std::string out = "(";
    auto part = [&](std::string_view name, const std::string& text) {
        // `out` starts as the single character "(", so a size above 1 means that a part is already
        // there and a comma is due.
        if (out.size() > 1) out += ", ";
        out += name;
        out += ": ";
        out += text;
    };
    // Auto parts are left out of the text. A dash of none is set, not auto, and so is printed.
    if (stroke.paint.custom) part("paint", repr_paint(*stroke.paint.custom));
    if (stroke.thickness.custom) part("thickness", repr_length(*stroke.thickness.custom));
    if (stroke.cap.custom) part("cap", repr_string(stroke_cap_name(*stroke.cap.custom)).str());
    if (stroke.join.custom) part("join", repr_string(stroke_join_name(*stroke.join.custom)).str());
    if (stroke.dash.custom) part("dash", repr_dash(*stroke.dash.custom));
    if (stroke.miter_limit.custom)
        part("miter-limit", repr_float_text(stroke.miter_limit.custom->get()));
    out += ")";
    return out;
}

// Prints all six parts, the auto ones included, where repr_stroke leaves those out.
void debug_stroke(std::string& out, const Stroke& stroke, bool alternate) {
    DebugFields fields(out, "Stroke", alternate);
    fields.field("paint", debug_smart(stroke.paint, debug_paint));
    fields.field("thickness", debug_smart(stroke.thickness, length_debug_text));
    fields.field("cap", debug_smart(stroke.cap, [](StrokeCap cap) {
                     return std::string(kCapDebug[static_cast<std::size_t>(cap)]);
                 }));
    fields.field("join", debug_smart(stroke.join, [](StrokeJoin join) {
                     return std::string(kJoinDebug[static_cast<std::size_t>(join)]);
                 }));
    fields.field("dash", debug_smart(stroke.dash, [](const std::optional<DashPattern<Length>>& d) {
                     return debug_dash(d, length_debug_text);
                 }));
    fields.field("miter_limit", debug_smart(stroke.miter_limit,
                                            [](Scalar x) { return repr_float_text(x.get()); }));
    fields.finish();
}

// Has no alternate form, and its parts print without the Auto and Custom wrappers because each has
// a definite value.
void debug_fixed_stroke(std::string& out, const FixedStroke& stroke) {
    DebugFields fields(out, "FixedStroke", false);
    fields.field("paint", debug_paint(stroke.paint));
    fields.field("thickness", debug_abs(stroke.thickness));
    fields.field("cap", std::string(kCapDebug[static_cast<std::size_t>(stroke.cap)]));
    fields.field("join", std::string(kJoinDebug[static_cast<std::size_t>(stroke.join)]));
    // The fixed dash is copied into the general pattern type so that debug_dash can print it. All
    // its entries are lengths, so "LineWidth" does not appear in this text.
    std::optional<DashPattern<AbsoluteLength>> dash;
    if (stroke.dash) {
        dash.emplace();
        dash->phase = stroke.dash->phase;
        for (AbsoluteLength length : stroke.dash->array) dash->array.emplace_back(length);
    }
    fields.field("dash", debug_dash(dash, debug_abs));
    fields.field("miter_limit", repr_float_text(stroke.miter_limit.get()));
    fields.finish();
}

MessageResult<Value> stroke_field(const Stroke& stroke, std::string_view name) {
    // Turns an auto part into the auto value and calls the converter only when there is a payload
    // to convert.
    auto smart = [](const auto& part, auto&& into) -> Value {
        if (part.is_auto()) return Value(AutoValue{});
        return into(*part.custom);
    };
    if (name == "paint") return smart(stroke.paint, paint_into_value);
    if (name == "thickness") return smart(stroke.thickness, [](Length l) { return Value(l); });
    if (name == "cap")
        return smart(stroke.cap,
                     [](StrokeCap cap) { return Value(SharedString(stroke_cap_name(cap))); });
    if (name == "join")
        return smart(stroke.join,
                     [](StrokeJoin join) { return Value(SharedString(stroke_join_name(join))); });
    // The result can be auto, from the helper above, or none, from dash_into_value, so a caller
    // can tell the two apart.
    if (name == "dash") return smart(stroke.dash, dash_into_value);
    if (name == "miter-limit")
        return smart(stroke.miter_limit, [](Scalar x) { return Value(x.get()); });
    // Reached for a name that is none of the six. The match is exact: "miter-limit" has a hyphen
    // here but an underscore in the debug text.
    return std::unexpected(missing_value_field(Type(NativeTypeId::stroke), name));
}

// --- Casts of the parts --------------------------------------------------------------

std::string_view stroke_cap_name(StrokeCap cap) {
    // The index is not checked, so the enum must hold one of its three named values.
    return kCapNames[static_cast<std::size_t>(cap)];
}
std::string_view stroke_join_name(StrokeJoin join) {
    return kJoinNames[static_cast<std::size_t>(join)];
}

AcceptedInput Castable<StrokeCap>::input() {
    return named_choices<StrokeCap>(kCapNames, kCapDocs);
}
bool Castable<StrokeCap>::can_cast(const Value& value) {
    return choice_index(value, kCapNames).has_value();
}
HintedMessageResult<StrokeCap> Castable<StrokeCap>::cast_from_value(Value value) {
    if (auto index = choice_index(value, kCapNames)) return static_cast<StrokeCap>(*index);
    // The lookup only reads the value, so it is still whole when the error describes it.
    return std::unexpected(describe_cast_error(input(), value));
}
Value Castable<StrokeCap>::into_value(StrokeCap value) {
    return Value(SharedString(stroke_cap_name(value)));
}

AcceptedInput Castable<StrokeJoin>::input() {
    return named_choices<StrokeJoin>(kJoinNames, kJoinDocs);
}
bool Castable<StrokeJoin>::can_cast(const Value& value) {
    return choice_index(value, kJoinNames).has_value();
}
HintedMessageResult<StrokeJoin> Castable<StrokeJoin>::cast_from_value(Value value) {
    if (auto index = choice_index(value, kJoinNames)) return static_cast<StrokeJoin>(*index);
    return std::unexpected(describe_cast_error(input(), value));
}
Value Castable<StrokeJoin>::into_value(StrokeJoin value) {
    return Value(SharedString(stroke_join_name(value)));
}

// Accepts auto as well as the names, which the plain StrokeCap cast does not.
HintedMessageResult<Smart<StrokeCap>> cast_line_cap(Value value) {
    return Castable<Smart<StrokeCap>>::cast_from_value(std::move(value));
}
HintedMessageResult<Smart<StrokeJoin>> cast_line_join(Value value) {
    return Castable<Smart<StrokeJoin>>::cast_from_value(std::move(value));
}
HintedMessageResult<Smart<Scalar>> cast_miter_limit(Value value) {
    auto limit = QTRY(Castable<Smart<double>>::cast_from_value(std::move(value)));
    // Auto has no number to wrap, so it is passed on before the payload is read.
    if (limit.is_auto()) return Smart<Scalar>::automatic();
    return Smart<Scalar>::of(Scalar(*limit.custom));
}
HintedMessageResult<Smart<Paint>> cast_smart_paint(Value value) {
    return Castable<Smart<Paint>>::cast_from_value(std::move(value));
}

// --- Dash patterns -----------------------------------------------------------------

std::optional<DashPattern<Length>> named_dash_pattern(std::string_view name) {
    for (const NamedDash& named : kNamedDashes) {
        // The first entry with this exact name wins. An unknown name gives an empty optional,
        // while "solid" gives a pattern without entries, so callers must test the optional and not
        // the array.
        if (named.name != name) continue;
        DashPattern<Length> pattern;
        for (std::size_t i = 0; i < named.count; ++i) {
            if (named.entries[i] == kDot)
                pattern.array.emplace_back(LineWidth{});
            else
                pattern.array.emplace_back(Length::pt(named.entries[i]));
        }
        return pattern;
    }
    return std::nullopt;
}

AcceptedInput dash_pattern_input() {
    // Lists the ten names first and then the two container types, which is the order of choices
    // passed on to error messages.
    AcceptedInput out = AcceptedInput::empty_union();
    for (const NamedDash& named : kNamedDashes)
        out = union_of_accepted_inputs(std::move(out), AcceptedInput::of_string(named.name, ""));
    out = union_of_accepted_inputs(std::move(out), AcceptedInput::of_type(NativeTypeId::array));
    return union_of_accepted_inputs(std::move(out),
                                    AcceptedInput::of_type(NativeTypeId::dictionary));
}

bool dash_pattern_accepts(const Value& value) {
    // Strings are checked against the names, but arrays and dictionaries only by type. An array
    // with a bad item is accepted here and fails later in dash_pattern_from_value, with an error
    // about that item.
    if (const auto* text = value.get_if<SharedString>())
        return named_dash_pattern(text->view()).has_value();
    return value.is<Array>() || value.is<Dictionary>();
}

HintedMessageResult<DashPattern<Length>> dash_pattern_from_value(Value value) {
    if (const auto* text = value.get_if<SharedString>()) {
        // An unknown name returns nothing here and falls through to the general error at the end,
        // where the value has not been moved from.
        if (auto pattern = named_dash_pattern(text->view())) return std::move(*pattern);
    } else if (const auto* array = value.get_if<Array>()) {
        DashPattern<Length> pattern;
        pattern.array = QTRY(dash_array_from(*array));
        return pattern;
    } else if (value.is<Dictionary>()) {
        Dictionary dict = std::get<Dictionary>(std::move(value));
        // The keys are taken out below, which changes the dictionary. It is made unique first so
        // that other holders of the same data keep theirs.
        make_dictionary_unique(dict);
        // The array is required. Testing for it first gives a message about the missing key and
        // makes it valid to dereference the take that follows.
        if (!dictionary_find(dict, "array"))
            return std::unexpected(plain(dictionary_missing_key("array")));
        Value array = *dictionary_take(dict, "array");
        if (!array.is<Array>())
            return std::unexpected(
                describe_cast_error(AcceptedInput::of_type(NativeTypeId::array), array));
        DashPattern<Length> pattern;
        pattern.array = QTRY(dash_array_from(array.get<Array>()));
        // The phase is optional, and without it the pattern keeps its default phase. When present
        // it must be a plain length; auto is refused.
        if (dictionary_find(dict, "phase")) {
            Value phase = *dictionary_take(dict, "phase");
            if (!phase.is<Length>())
                return std::unexpected(
                    describe_cast_error(AcceptedInput::of_type(NativeTypeId::length), phase));
            pattern.phase = phase.get<Length>();
        }
        // Both known keys are gone by now, so anything left is unexpected. (array: (3pt, 2pt),
        // offset: 1pt) fails here because of "offset".
        if (dictionary_len(dict) != 0) {
            static const SharedString valid[] = {SharedString("array"), SharedString("phase")};
            return std::unexpected(
                plain(reject_unexpected_keys(dictionary_key_span(dict), std::span(valid))));
        }
        return pattern;
    }
    return std::unexpected(describe_cast_error(dash_pattern_input(), value));
}

// None becomes a successful result holding an empty optional. The error is built here so that it
// lists none among the choices.
HintedMessageResult<std::optional<DashPattern<Length>>> cast_optional_dash_pattern(Value value) {
    if (value.is<NoneValue>()) return std::optional<DashPattern<Length>>();
    if (dash_pattern_accepts(value)) return dash_pattern_from_value(std::move(value));
    return std::unexpected(describe_cast_error(
        union_of_accepted_inputs(dash_pattern_input(), AcceptedInput::of_type(NativeTypeId::none)),
        value));
}

HintedMessageResult<Smart<std::optional<DashPattern<Length>>>> cast_dash_pattern(Value value) {
    using Out = Smart<std::optional<DashPattern<Length>>>;
    if (value.is<AutoValue>()) return Out::automatic();
    // Tested before the call below, although that one would fail as well, because its message
    // lists none but not auto.
    if (!value.is<NoneValue>() && !dash_pattern_accepts(value)) {
        AcceptedInput input = union_of_accepted_inputs(
            union_of_accepted_inputs(dash_pattern_input(),
                                     AcceptedInput::of_type(NativeTypeId::none)),
            AcceptedInput::of_type(NativeTypeId::auto_));
        return std::unexpected(describe_cast_error(input, value));
    }
    // A none arrives here and becomes a set part with an empty pattern, which stroke_or treats
    // differently from auto.
    return Out::of(QTRY(cast_optional_dash_pattern(std::move(value))));
}

// --- Strokes -------------------------------------------------------------------------

AcceptedInput stroke_input() {
    return accepted_types({NativeTypeId::length, NativeTypeId::color, NativeTypeId::gradient,
                           NativeTypeId::tiling, NativeTypeId::dictionary, NativeTypeId::stroke});
}

bool stroke_accepts(const Value& value) {
    // A dictionary is accepted by type alone. Its keys and their values are checked only in
    // cast_stroke, so the cast can still fail after this returns true.
    return value.is<Length>() || is_paint_value(value) || value.is<Dictionary>() ||
           value_stroke(value) != nullptr;
}

HintedMessage stroke_cast_error(const Value& found) {
    return describe_cast_error(stroke_input(), found);
}

// Tries the forms in turn, and each of the first three returns at once. A length sets only the
// thickness and a paint only the paint, which leaves the other parts to a later fold or to
// stroke_or.
HintedMessageResult<Stroke> cast_stroke(Value value) {
    // Copies the stroke out of the value, with its auto parts still auto.
    if (const Stroke* stroke = value_stroke(value)) return *stroke;
    if (const auto* length = value.get_if<Length>()) {
        Stroke stroke;
        stroke.thickness = Smart<Length>::of(*length);
        return stroke;
    }
    if (auto paint = value_paint(value)) {
        Stroke stroke;
        stroke.paint = Smart<Paint>::of(std::move(*paint));
        return stroke;
    }
    if (!value.is<Dictionary>()) return std::unexpected(stroke_cast_error(value));

    // Every key read is removed, so that what is left is what nobody knows.
    Dictionary dict = std::get<Dictionary>(std::move(value));
    // `take` removes entries, so the storage must not be shared with another holder of this
    // dictionary.
    make_dictionary_unique(dict);
    // Gives nothing for an absent key, and the part then keeps its default. A key that is present
    // with the value auto does go through its cast.
    auto take = [&](std::string_view key) -> std::optional<Value> {
        if (!dictionary_find(dict, key)) return std::nullopt;
        return *dictionary_take(dict, key);
    };
    Stroke stroke;
    // The first cast that fails ends the function, so of several bad entries only the earliest in
    // this order is reported.
    if (auto v = take("paint")) stroke.paint = QTRY(cast_smart_paint(std::move(*v)));
    if (auto v = take("thickness")) stroke.thickness = QTRY(cast_auto_or_length(std::move(*v)));
    if (auto v = take("cap")) stroke.cap = QTRY(cast_line_cap(std::move(*v)));
    if (auto v = take("join")) stroke.join = QTRY(cast_line_join(std::move(*v)));
    if (auto v = take("dash")) stroke.dash = QTRY(cast_dash_pattern(std::move(*v)));
    if (auto v = take("miter-limit")) stroke.miter_limit = QTRY(cast_miter_limit(std::move(*v)));
    // For (thickness: 2pt, width: 1pt) the thickness has been removed and "width" is left, which
    // makes the cast fail.
    if (dictionary_len(dict) != 0) {
        // Built from kStrokeKeys on the first such error and reused after that.
        static const std::array<SharedString, 6> valid = [] {
            std::array<SharedString, 6> keys;
            for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = SharedString(kStrokeKeys[i]);
            return keys;
        }();
        return std::unexpected(
            plain(reject_unexpected_keys(dictionary_key_span(dict), std::span(valid))));
    }
    return stroke;
}

HintedMessageResult<SharedStroke> Castable<SharedStroke>::cast_from_value(Value value) {
    // Makes a new box for each cast, so the result starts with a single holder and
    // fold_shared_stroke can empty it without a copy if it stays that way.
    return SharedStroke::make(QTRY(cast_stroke(std::move(value))));
}

HintedMessageResult<std::optional<Stroke>> cast_optional_stroke(Value value) {
    return Castable<std::optional<Stroke>>::cast_from_value(std::move(value));
}
HintedMessageResult<std::optional<SharedStroke>> cast_optional_shared_stroke(Value value) {
    return Castable<std::optional<SharedStroke>>::cast_from_value(std::move(value));
}

}  // namespace quorel
