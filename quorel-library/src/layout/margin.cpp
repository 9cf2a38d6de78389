// Reading the page margin from document values and back.
#include "quorel/layout/margin.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/layout/diag_glue.hpp"

namespace quorel {

namespace {

using MarginSide = std::optional<Smart<Relative>>;

// cast_margin takes these same nine keys one by one, so a new key has to be added in both places.
constexpr std::array<std::string_view, 9> kValidKeys = {
    "left", "top", "right", "bottom", "outside", "inside", "x", "y", "rest"};

bool is_relative_like(const Value& value) {
    return value.is<Length>() || value.is<Ratio>() || value.is<Relative>();
}

// A missing key gives an empty side, while a key set to `auto` gives a filled one. A key that is
// found is removed, which is how cast_margin can later tell which keys are unknown.
HintedMessageResult<MarginSide> take_side(Dictionary& dict, std::string_view key) {
    if (!dictionary_find(dict, key)) return MarginSide();
    Value value = *dictionary_take(dict, key);
    return MarginSide(QTRY(Castable<Smart<Relative>>::cast_from_value(std::move(value))));
}

// Returns a reference to one of the caller's sides or to the static empty one, so the sides must
// outlive its use. A side set to `auto` counts as set and stops the search.
const MarginSide& first_of(std::initializer_list<const MarginSide*> keys) {
    static const MarginSide unset;
    for (const MarginSide* key : keys)
        if (*key) return *key;
    return unset;
}

// Unset and auto are different values here. The lengths are compared only once both sides are
// known to be set and not auto, as `custom` is read without a test.
bool sides_equal(const MarginSide& a, const MarginSide& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    if (a->is_auto() != b->is_auto()) return false;
    return a->is_auto() || relatives_equal(*a->custom, *b->custom);
}

Value side_value(const Smart<Relative>& side) {
    return side.is_auto() ? Value(AutoValue{}) : Value(*side.custom);
}

// A tag goes in first, so unset, auto and custom sides feed the hash differently even though the
// first two have no numbers to add.
void hash_side(Hasher128& h, const MarginSide& side) {
    if (!side) {
        h.write_u64(2);
        return;
    }
    if (side->is_auto()) {
        h.write_u64(0);
        return;
    }
    h.write_u64(1);
    h.write_f64(side->custom->length.abs.to_raw());
    h.write_f64(side->custom->length.em.get());
    h.write_f64(side->custom->ratio.get());
}

void debug_side(std::string& out, const MarginSide& side) {
    if (!side) {
        out += "None";
        return;
    }
    out += side->is_auto() ? "Some(Auto)" : "Some(Custom(" + side->custom->debug() + "))";
}

}  // namespace

HintedMessageResult<Margin> cast_margin(Value value) {
    // A single value covers all four sides and leaves two_sided unset, since it says nothing about
    // inside or outside.
    if (value.is<AutoValue>())
        return Margin{SidesSmartRel::splat(Smart<Relative>::automatic()), std::nullopt};
    if (is_relative_like(value)) {
        Relative side = QTRY(cast_relative_length(std::move(value)));
        return Margin{SidesSmartRel::splat(Smart<Relative>::of(side)), std::nullopt};
    }
    if (!value.is<Dictionary>())
        return std::unexpected(describe_cast_error(
            accepted_types({NativeTypeId::auto_, NativeTypeId::relative, NativeTypeId::dictionary}),
            value));
    // The document's dictionary stays as it is: the keys come out of a copy.
    Dictionary dict = std::get<Dictionary>(std::move(value));
    make_dictionary_unique(dict);
    // All keys are taken before the checks below, so whatever remains in the dictionary is
    // unknown. A value that fails to cast is therefore reported ahead of a clash of sides or an
    // unknown key.
    MarginSide rest = QTRY(take_side(dict, "rest"));
    MarginSide x = QTRY(take_side(dict, "x"));
    MarginSide y = QTRY(take_side(dict, "y"));
    MarginSide top = QTRY(take_side(dict, "top"));
    MarginSide bottom = QTRY(take_side(dict, "bottom"));
    MarginSide outside = QTRY(take_side(dict, "outside"));
    MarginSide inside = QTRY(take_side(dict, "inside"));
    MarginSide left = QTRY(take_side(dict, "left"));
    MarginSide right = QTRY(take_side(dict, "right"));
    const bool binding_sides = inside || outside;
    const bool physical_sides = left || right;
    if (binding_sides && physical_sides)
        return std::unexpected(HintedMessage{
            SharedString("`inside` and `outside` are mutually exclusive with `left` and `right`")});
    if (auto left_over =
            dict_reject_unexpected_keys(dict, std::span<const std::string_view>(kValidKeys));
        !left_over)
        return std::unexpected(HintedMessage{std::move(left_over).error()});
    Margin margin;
    // The left slot also holds `inside` and the right slot `outside`; two_sided tells which is
    // meant. For `(inside: 2cm, x: 1cm, rest: 3cm)`, left is 2cm, right is 1cm, top and bottom are
    // 3cm, and two_sided is true. The check above rules out `inside` together with `left`, so
    // their order in the list does not matter.
    margin.sides.left = first_of({&inside, &left, &x, &rest});
    margin.sides.right = first_of({&outside, &right, &x, &rest});
    margin.sides.top = first_of({&top, &y, &rest});
    margin.sides.bottom = first_of({&bottom, &y, &rest});
    // With only `x`, `y`, `top`, `bottom` or `rest` given, neither branch runs and two_sided is
    // not assigned.
    if (binding_sides)
        margin.two_sided = true;
    else if (physical_sides)
        margin.two_sided = false;
    return margin;
}

Value margin_into_value(const Margin& margin) {
    const bool two_sided = margin.two_sided.value_or(false);
    const SidesSmartRel& s = margin.sides;
    // Four equal sides shrink to one value, but not when two-sided: only the dictionary's `inside`
    // and `outside` keys can carry that flag.
    if (!two_sided && s.left && sides_all_equal(s)) return side_value(*s.left);
    Dictionary dict = dictionary_new();
    auto add = [&](std::string_view key, const MarginSide& side) {
        // Unset sides are left out, so the result can have fewer than four keys.
        if (side) dictionary_insert(dict, SharedString(key), side_value(*side));
    };
    add("top", s.top);
    add("bottom", s.bottom);
    add(two_sided ? "inside" : "left", s.left);
    add(two_sided ? "outside" : "right", s.right);
    return Value(std::move(dict));
}

Margin default_margin() {
    // The same margin that cast_margin gives for `auto`.
    return Margin{SidesSmartRel::splat(Smart<Relative>::automatic()), std::nullopt};
}

bool margins_equal(const Margin& a, const Margin& b) {
    // two_sided is compared as an optional, so an unset flag is not equal to false.
    return a.two_sided == b.two_sided && sides_equal(a.sides.left, b.sides.left) &&
           sides_equal(a.sides.top, b.sides.top) && sides_equal(a.sides.right, b.sides.right) &&
           sides_equal(a.sides.bottom, b.sides.bottom);
}

void hash_margin(Hasher128& h, const Margin& margin) {
    hash_side(h, margin.sides.left);
    hash_side(h, margin.sides.top);
    hash_side(h, margin.sides.right);
    hash_side(h, margin.sides.bottom);
    // The value 2 stands for an unset flag, keeping it apart from false just as margins_equal
    // does.
    h.write_u8(margin.two_sided ? (*margin.two_sided ? 1 : 0) : 2);
}

void debug_margin(std::string& out, const Margin& margin) {
    out += "Margin { sides: Sides { left: ";
    debug_side(out, margin.sides.left);
    out += ", top: ";
    debug_side(out, margin.sides.top);
    out += ", right: ";
    debug_side(out, margin.sides.right);
    out += ", bottom: ";
    debug_side(out, margin.sides.bottom);
    out += " }, two_sided: ";
    if (!margin.two_sided)
        out += "None";
    else
        out += *margin.two_sided ? "Some(true)" : "Some(false)";
    out += " }";
}

}  // namespace quorel
