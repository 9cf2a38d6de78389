// Per-side and per-corner values: reading them from document values, folding
// them, and reading them back.
#include "quorel/layout/sides.hpp"

#include <array>
#include <span>
#include <string_view>

#include "layout/side_keys.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel {

namespace {

// The length of a key list picks the key_strings overload, so this list and kCornerKeys must keep
// different sizes.
constexpr std::array<std::string_view, 7> kSideKeys = {"left", "top", "right", "bottom",
                                                       "x",    "y",   "rest"};
constexpr std::array<std::string_view, 9> kCornerKeys = {"top-left",    "top-right", "bottom-right",
                                                         "bottom-left", "left",      "top",
                                                         "right",       "bottom",    "rest"};

// The error helper wants SharedString keys, while the lists are string views so that they can be
// constexpr.
template <std::size_t N>
std::array<SharedString, N> to_strings(const std::array<std::string_view, N>& keys) {
    std::array<SharedString, N> out;
    for (std::size_t i = 0; i < N; ++i) out[i] = SharedString(keys[i]);
    return out;
}

// The argument serves only for its type. The strings are built on the first call and are never
// destroyed, so the returned span stays valid for the rest of the program.
std::span<const SharedString> key_strings(const std::array<std::string_view, 7>&) {
    static const NoDestructor<std::array<SharedString, 7>> keys(to_strings(kSideKeys));
    return std::span<const SharedString>(keys.get());
}
std::span<const SharedString> key_strings(const std::array<std::string_view, 9>&) {
    static const NoDestructor<std::array<SharedString, 9>> keys(to_strings(kCornerKeys));
    return std::span<const SharedString>(keys.get());
}

// Stops at the first key found; the casts use it to tell a per-side or per-corner dictionary from
// some other one.
template <std::size_t N>
bool has_any_key(const Dictionary& dict, const std::array<std::string_view, N>& keys) {
    for (std::string_view key : keys)
        if (dictionary_find(dict, key)) return true;
    return false;
}

HintedMessage plain(SharedString text) {
    return HintedMessage{std::move(text)};
}

// What is left of a dictionary read key by key fails listing the valid keys.
template <std::size_t N>
HintedMessageResult<void> reject_left_keys(const Dictionary& dict,
                                           const std::array<std::string_view, N>& keys) {
    // Whatever is still there counts as unexpected, even a valid key, so the valid keys must have
    // been taken out before.
    if (dictionary_len(dict) == 0) return {};
    return std::unexpected(
        plain(reject_unexpected_keys(dictionary_key_span(dict), key_strings(keys))));
}

// Removes the key as it reads it, which is what later lets reject_left_keys see only unknown keys.
// The lookup comes first because the result of dictionary_take is dereferenced without a check.
std::optional<Value> take_key(Dictionary& dict, std::string_view key) {
    if (!dictionary_find(dict, key)) return std::nullopt;
    return *dictionary_take(dict, key);
}

// Keeps three outcomes apart: an absent key gives an unset part, a value that cannot be cast ends
// the whole read with its error, and the rest gives a set part.
HintedMessageResult<std::optional<Relative>> take_relative(Dictionary& dict, std::string_view key) {
    auto value = take_key(dict, key);
    if (!value) return std::optional<Relative>();
    return std::optional<Relative>(QTRY(cast_relative_length(std::move(*value))));
}

// The first argument is taken by value so that it can be moved out; the fallback is copied because
// several sides may share it.
template <class T>
std::optional<T> first_given(std::optional<T> a, const std::optional<T>& b) {
    return a ? std::move(a) : b;
}

// Tries a, then b, then c, and is unset only if all three are. The corner cast passes the corner's
// own key first.
template <class T>
std::optional<T> first_given(std::optional<T> a, const std::optional<T>& b,
                             const std::optional<T>& c) {
    if (a) return a;
    return b ? b : c;
}

// A value of one of these types stands for all sides or corners at once, so the casts spread it
// instead of looking for keys.
bool is_relative_like(const Value& value) {
    return value.is<Length>() || value.is<Ratio>() || value.is<Relative>();
}

using SideStroke = std::optional<std::optional<Stroke>>;

// Two unset parts are equal, and an unset part differs from a set zero. The values are
// dereferenced only once both are known to be there.
bool part_equal(const std::optional<Relative>& a, const std::optional<Relative>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || relatives_equal(*a, *b);
}

// Compares in three steps: set or unset, auto or custom, then the lengths. The custom value is
// read only when neither side is auto.
bool part_equal(const std::optional<Smart<Relative>>& a, const std::optional<Smart<Relative>>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    if (a->is_auto() != b->is_auto()) return false;
    return a->is_auto() || relatives_equal(*a->custom, *b->custom);
}

// The two optional levels mean different things: an empty outer one is a side that was not given,
// an empty inner one is a side explicitly set to none. The two must not compare equal.
bool part_equal(const SideStroke& a, const SideStroke& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    if (a->has_value() != b->has_value()) return false;
    return !*a || strokes_equal(**a, **b);
}

// The three dereferences go through the outer optional, the inner optional and the shared pointer,
// so two separate strokes with the same content are equal.
bool part_equal(const std::optional<std::optional<SharedStroke>>& a,
                const std::optional<std::optional<SharedStroke>>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    if (a->has_value() != b->has_value()) return false;
    return !*a || strokes_equal(***a, ***b);
}

// Four unset parts also count as equal, so a caller that wants to read the common value must first
// check that one part is set.
template <class T>
bool four_equal(const T& a, const T& b, const T& c, const T& d) {
    return part_equal(a, b) && part_equal(a, c) && part_equal(a, d);
}

Value stroke_part_value(const std::optional<Stroke>& part) {
    return part ? stroke_into_value(*part) : Value(NoneValue{});
}
Value stroke_part_value(const std::optional<SharedStroke>& part) {
    return part ? stroke_into_value(**part) : Value(NoneValue{});
}

// Gives a single value when all four sides are set and equal, else a dictionary of the sides that
// are set. With no side set the dictionary is empty, which cast_sides_of_strokes turns back into
// four unset sides.
template <class Part>
Value stroke_sides_value(const Sides<std::optional<Part>>& sides) {
    if (sides.left && four_equal(sides.left, sides.top, sides.right, sides.bottom))
        return stroke_part_value(*sides.left);
    Dictionary dict = dictionary_new();
    auto add = [&](std::string_view key, const std::optional<Part>& part) {
        // Tests only the outer optional: a side set to none is written as none, while an unset
        // side is left out. With left set to none and the others unset, the result has the one key
        // "left".
        if (part) dictionary_insert(dict, SharedString(key), stroke_part_value(*part));
    };
    add("left", sides.left);
    add("top", sides.top);
    add("right", sides.right);
    add("bottom", sides.bottom);
    return Value(std::move(dict));
}

// The leading flag keeps an unset part apart from a zero length, and marks where a part ends when
// several are hashed in a row.
void hash_relative_part(Hasher128& h, const std::optional<Relative>& part) {
    h.write_u64(part ? 1 : 0);
    if (!part) return;
    h.write_f64(part->ratio.get());
    h.write_f64(part->length.abs.to_raw());
    h.write_f64(part->length.em.get());
}

// Writes one flag per optional level: 0 for an unset side, 1 then 0 for a side set to none, 1 then
// 1 and the stroke's parts for a stroke.
void hash_stroke_part(Hasher128& h, const SideStroke& part) {
    h.write_u64(part ? 1 : 0);
    if (!part) return;
    h.write_u64(*part ? 1 : 0);
    if (*part) hash_stroke_parts(**part, h);
}

void debug_relative_part(std::string& out, const std::optional<Relative>& part) {
    if (!part) {
        out += "None";
        return;
    }
    out += "Some(" + part->debug() + ")";
}

// Shows both optional levels, so an unset side prints "None" and a side set to none prints
// "Some(None)".
void debug_stroke_part(std::string& out, const SideStroke& part) {
    if (!part) {
        out += "None";
        return;
    }
    out += "Some(";
    if (!*part) {
        out += "None";
    } else {
        out += "Some(";
        debug_stroke(out, **part, false);
        out += ')';
    }
    out += ')';
}

// Keys and parts are matched by index, so both arrays must list the sides in the same order. The
// parts are passed as pointers to avoid copying strokes.
template <class Part, class Debug>
void debug_four(std::string& out, std::string_view name,
                const std::array<std::string_view, 4>& keys,
                const std::array<const Part*, 4>& parts, Debug&& debug_part) {
    out += name;
    out += " { ";
    for (std::size_t i = 0; i < 4; ++i) {
        if (i) out += ", ";
        out += keys[i];
        out += ": ";
        debug_part(out, *parts[i]);
    }
    out += " }";
}

// Names for the debug text only. The corner names use underscores here, whereas the dictionary
// keys in kCornerKeys use hyphens.
constexpr std::array<std::string_view, 4> kSideFields = {"left", "top", "right", "bottom"};
constexpr std::array<std::string_view, 4> kCornerFields = {"top_left", "top_right", "bottom_right",
                                                           "bottom_left"};

}  // namespace

// --- Casts ----------------------------------------------------------------------------

AcceptedInput sides_of_relative_input() {
    // Also describes the accepted input in the error of cast_corners_of_relative, which takes the
    // same types.
    return accepted_types({NativeTypeId::relative, NativeTypeId::dictionary});
}

AcceptedInput sides_stroke_input_info() {
    return union_of_accepted_inputs(stroke_input(), AcceptedInput::of_type(NativeTypeId::none));
}

// Accepts one length for all sides or a dictionary of sides. An empty dictionary leaves every side
// unset, which is not the same as setting them to zero.
HintedMessageResult<SidesRel> cast_sides_of_relative(Value value) {
    if (is_relative_like(value))
        return SidesRel::splat(QTRY(cast_relative_length(std::move(value))));
    if (!value.is<Dictionary>())
        return std::unexpected(describe_cast_error(sides_of_relative_input(), value));
    Dictionary dict = std::get<Dictionary>(std::move(value));
    if (dictionary_len(dict) == 0) return SidesRel{};
    // The dictionary is not empty here, so without a side key this call always fails and the
    // function returns its error.
    if (!has_any_key(dict, kSideKeys)) QTRY(reject_left_keys(dict, kSideKeys));
    // Reading removes keys, so a dictionary shared with other values must first become this
    // function's own.
    make_dictionary_unique(dict);
    // With x = 1pt and rest = 2pt, left and right become 1pt while top and bottom become 2pt.
    return side_keys::read_sides<Relative>(
        dict, [&](std::string_view key) { return take_relative(dict, key); });
}

// Accepts none, a single stroke, or a dictionary of sides. None sets every side to none, whereas
// an empty dictionary leaves them unset.
HintedMessageResult<SidesStroke> cast_sides_of_strokes(Value value) {
    if (value.is<NoneValue>()) return sides_stroke_splat(std::nullopt);
    const Dictionary* given = value.get_if<Dictionary>();
    // An empty dictionary names no side: every side stays unset, as it reads back.
    if (given && dictionary_len(*given) == 0) return SidesStroke{};
    // A dictionary without any side key may still describe one stroke, so it goes to the stroke
    // cast and is spread over all sides. One side key is enough to have it read per side, and keys
    // that belong to a stroke then fail as left over.
    if (!given || !has_any_key(*given, kSideKeys)) {
        if (!stroke_accepts(value))
            return std::unexpected(describe_cast_error(sides_stroke_input_info(), value));
        return sides_stroke_splat(QTRY(cast_stroke(std::move(value))));
    }
    Dictionary dict = std::get<Dictionary>(std::move(value));
    make_dictionary_unique(dict);
    return side_keys::read_sides<std::optional<Stroke>>(
        dict, [&](std::string_view key) -> HintedMessageResult<SideStroke> {
            auto part = take_key(dict, key);
            // An absent key must leave the outer optional empty so that the fallback to the axis
            // key or "rest" applies. A key given as none fills it, and so wins over the fallback.
            if (!part) return SideStroke();
            return SideStroke(QTRY(cast_optional_stroke(std::move(*part))));
        });
}

// Works like cast_sides_of_relative, but corners can also be named through the two sides they
// touch, so the fallbacks are resolved here instead of in read_sides.
HintedMessageResult<CornersRel> cast_corners_of_relative(Value value) {
    if (is_relative_like(value))
        return CornersRel::splat(QTRY(cast_relative_length(std::move(value))));
    if (!value.is<Dictionary>())
        return std::unexpected(describe_cast_error(sides_of_relative_input(), value));
    Dictionary dict = std::get<Dictionary>(std::move(value));
    if (dictionary_len(dict) == 0) return CornersRel{};
    // Not a corner dictionary at all: every key is named, none suggested.
    if (!has_any_key(dict, kCornerKeys))
        return std::unexpected(
            plain(reject_unexpected_keys(dictionary_key_span(dict), std::nullopt)));
    make_dictionary_unique(dict);
    // The reads run in a fixed order, with the fallbacks first because the corners below need
    // them. When several values are bad, the first one read decides the error.
    auto rest = QTRY(take_relative(dict, "rest"));
    auto left = first_given(QTRY(take_relative(dict, "left")), rest);
    auto top = first_given(QTRY(take_relative(dict, "top")), rest);
    auto right = first_given(QTRY(take_relative(dict, "right")), rest);
    auto bottom = first_given(QTRY(take_relative(dict, "bottom")), rest);
    CornersRel corners;
    // A corner's own key wins, then top or bottom, then left or right. With top = 1pt and left =
    // 2pt alone, both top corners become 1pt, the bottom-left one 2pt, and the bottom-right one
    // stays unset.
    corners.top_left = first_given(QTRY(take_relative(dict, "top-left")), top, left);
    corners.top_right = first_given(QTRY(take_relative(dict, "top-right")), top, right);
    corners.bottom_right = first_given(QTRY(take_relative(dict, "bottom-right")), bottom, right);
    corners.bottom_left = first_given(QTRY(take_relative(dict, "bottom-left")), bottom, left);
    // Has to come after all nine reads, since a valid key not yet taken would be reported as
    // unexpected.
    QTRY(reject_left_keys(dict, kCornerKeys));
    return corners;
}

// --- Folds ----------------------------------------------------------------------------

SidesRel fold_sides_opt(SidesRel inner, SidesRel outer) {
    return StyleFold<SidesRel>::fold(std::move(inner), std::move(outer));
}
CornersRel fold_sides_opt(CornersRel inner, CornersRel outer) {
    return StyleFold<CornersRel>::fold(std::move(inner), std::move(outer));
}
SidesStroke fold_sides_stroke(SidesStroke inner, SidesStroke outer) {
    return StyleFold<SidesStroke>::fold(std::move(inner), std::move(outer));
}

// --- Reading back ---------------------------------------------------------------------

Value sides_into_value(const SidesRel& sides) {
    // The check on left matters: four unset sides are also all equal, and there would be no value
    // to dereference.
    if (sides.left && sides_all_equal(sides)) return Value(*sides.left);
    Dictionary dict = dictionary_new();
    auto add = [&](std::string_view key, const std::optional<Relative>& part) {
        // Unset sides are left out, so reading the dictionary back leaves them unset again.
        if (part) dictionary_insert(dict, SharedString(key), Value(*part));
    };
    add("left", sides.left);
    add("top", sides.top);
    add("right", sides.right);
    add("bottom", sides.bottom);
    return Value(std::move(dict));
}

// Uses the hyphenated keys that cast_corners_of_relative reads, so the result can be cast back to
// the same corners.
Value corners_into_value(const CornersRel& corners) {
    if (corners.top_left && sides_all_equal(corners)) return Value(*corners.top_left);
    Dictionary dict = dictionary_new();
    auto add = [&](std::string_view key, const std::optional<Relative>& part) {
        if (part) dictionary_insert(dict, SharedString(key), Value(*part));
    };
    add("top-left", corners.top_left);
    add("top-right", corners.top_right);
    add("bottom-right", corners.bottom_right);
    add("bottom-left", corners.bottom_left);
    return Value(std::move(dict));
}

Value sides_stroke_into_value(const SidesStroke& sides) {
    return stroke_sides_value(sides);
}
Value sides_stroke_into_value(const SidesSharedStroke& sides) {
    return stroke_sides_value(sides);
}

SidesStroke sides_stroke_splat(std::optional<Stroke> stroke) {
    // The explicit wrap fills the outer optional even when the stroke is empty, so passing nullopt
    // sets all sides to none and does not leave them unset.
    return SidesStroke::splat(SideStroke(std::move(stroke)));
}

// --- Equality -------------------------------------------------------------------------

bool sides_rel_equals(const SidesRel& a, const SidesRel& b) {
    return part_equal(a.left, b.left) && part_equal(a.top, b.top) && part_equal(a.right, b.right) &&
           part_equal(a.bottom, b.bottom);
}
bool corners_rel_equals(const CornersRel& a, const CornersRel& b) {
    return part_equal(a.top_left, b.top_left) && part_equal(a.top_right, b.top_right) &&
           part_equal(a.bottom_right, b.bottom_right) && part_equal(a.bottom_left, b.bottom_left);
}
bool sides_stroke_equals(const SidesStroke& a, const SidesStroke& b) {
    return part_equal(a.left, b.left) && part_equal(a.top, b.top) && part_equal(a.right, b.right) &&
           part_equal(a.bottom, b.bottom);
}
// Compares the strokes behind the shared pointers, so sides holding separate copies of the same
// stroke are equal.
bool sides_stroke_equals(const SidesSharedStroke& a, const SidesSharedStroke& b) {
    return part_equal(a.left, b.left) && part_equal(a.top, b.top) && part_equal(a.right, b.right) &&
           part_equal(a.bottom, b.bottom);
}

bool sides_all_equal(const SidesRel& s) {
    return four_equal(s.left, s.top, s.right, s.bottom);
}
bool sides_all_equal(const CornersRel& c) {
    return four_equal(c.top_left, c.top_right, c.bottom_right, c.bottom_left);
}
bool sides_all_equal(const SidesStroke& s) {
    return four_equal(s.left, s.top, s.right, s.bottom);
}
bool sides_all_equal(const SidesSmartRel& s) {
    return four_equal(s.left, s.top, s.right, s.bottom);
}

// --- Resolution -----------------------------------------------------------------------

Sides<AbsoluteLength> sides_rel_resolve(const SidesResolved& sides, Dimensions size) {
    // A sum that is not a number counts as nothing, like a product that is not finite.
    auto resolve = [](ResolvedRelative rel, AbsoluteLength base) {
        AbsoluteLength out = resolve_relative(rel, base);
        double raw = out.to_raw();
        // Only a value that is not a number differs from itself, so this replaces exactly that
        // case with zero.
        return raw == raw ? out : AbsoluteLength::zero();
    };
    // Left and right are relative to the width, top and bottom to the height: on an area 200pt
    // wide and 100pt high, 10% is 20pt at the left and 10pt at the top.
    return {resolve(sides.left, size.width), resolve(sides.top, size.height),
            resolve(sides.right, size.width), resolve(sides.bottom, size.height)};
}

bool sides_rel_is_zero(const SidesResolved& s) {
    // Both parts must be zero on their own. A ratio that happens to cancel a length for one
    // particular size does not count.
    auto zero = [](ResolvedRelative rel) { return rel.ratio.is_zero() && rel.abs.is_zero(); };
    return zero(s.left) && zero(s.top) && zero(s.right) && zero(s.bottom);
}

// --- Hashing and debug text -----------------------------------------------------------

void hash_sides_rel(Hasher128& h, const SidesRel& s) {
    hash_relative_part(h, s.left);
    hash_relative_part(h, s.top);
    hash_relative_part(h, s.right);
    hash_relative_part(h, s.bottom);
}
void hash_corners_rel(Hasher128& h, const CornersRel& c) {
    hash_relative_part(h, c.top_left);
    hash_relative_part(h, c.top_right);
    hash_relative_part(h, c.bottom_right);
    hash_relative_part(h, c.bottom_left);
}
// Follows the same side order as hash_sides_rel, with two flags per side instead of one.
void hash_sides_stroke(Hasher128& h, const SidesStroke& s) {
    hash_stroke_part(h, s.left);
    hash_stroke_part(h, s.top);
    hash_stroke_part(h, s.right);
    hash_stroke_part(h, s.bottom);
}

// Uses the short form whenever all sides agree, also when none is set, which prints
// "Sides::splat(None)".
void debug_sides_rel(std::string& out, const SidesRel& s) {
    if (sides_all_equal(s)) {
        out += "Sides::splat(";
        debug_relative_part(out, s.left);
        out += ")";
        return;
    }
    debug_four<std::optional<Relative>>(
        out, "Sides", kSideFields, {&s.left, &s.top, &s.right, &s.bottom}, &debug_relative_part);
}
// Has no short form, so all four corners are printed even when they are equal.
void debug_corners_rel(std::string& out, const CornersRel& c) {
    debug_four<std::optional<Relative>>(
        out, "Corners", kCornerFields, {&c.top_left, &c.top_right, &c.bottom_right, &c.bottom_left},
        &debug_relative_part);
}
void debug_sides_stroke(std::string& out, const SidesStroke& s) {
    if (sides_all_equal(s)) {
        out += "Sides::splat(";
        debug_stroke_part(out, s.left);
        out += ")";
        return;
    }
    debug_four<SideStroke>(out, "Sides", kSideFields, {&s.left, &s.top, &s.right, &s.bottom},
                           &debug_stroke_part);
}

// --- Per-side dictionaries ---------------------------------------------------------

namespace side_keys {

// The key list is private to this source file, so the read_sides template in the header reaches it
// through this function and the next.
bool has_side_key(const Dictionary& dict) {
    return has_any_key(dict, kSideKeys);
}

HintedMessageResult<void> reject_left_side_keys(const Dictionary& dict) {
    return reject_left_keys(dict, kSideKeys);
}

}  // namespace side_keys

}  // namespace quorel
