// The strokes of a cell's edges: read from document values, resolved at the
// text size, folded, hashed and printed.
#include "quorel/layout/grid/cell_sides.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "layout/side_keys.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {

namespace {

// Prints the three states a side can be in: an empty outer optional as "None" for a side that was
// not given, an empty inner one as "Some(None)" for a side given without a stroke, and otherwise
// the stroke. The triple dereference goes through both optionals and the shared handle, so it must
// stay behind the two checks.
void debug_side(std::string& out, const SideSharedStroke& side) {
    if (!side) {
        out += "None";
        return;
    }
    if (!*side) {
        out += "Some(None)";
        return;
    }
    out += "Some(Some(";
    debug_stroke(out, ***side, false);
    out += "))";
}

// Writes one presence word per optional layer, so the states never feed the same words: an unset
// side gives 0, a side set to no stroke gives 1, 0, and a stroke gives 1, 1 and then its parts.
void hash_side(Hasher128& h, const SideSharedStroke& side) {
    h.write_u64(side ? 1 : 0);
    if (!side) return;
    h.write_u64(*side ? 1 : 0);
    if (*side) hash_stroke_parts(***side, h);
}

}  // namespace

SharedAbsStroke fold_shared_abs_stroke(SharedAbsStroke inner, SharedAbsStroke outer) {
    auto take = [](SharedAbsStroke shared) -> AbsStroke {
        // The fields can be moved out only while this handle is the sole owner; a stroke still
        // shared elsewhere is copied instead, so the other holders keep their values.
        if (AbsStroke* own = shared.get_mut_if_unique()) return std::move(*own);
        return *shared;
    };
    return SharedAbsStroke::make(
        fold_stroke_fields(take(std::move(inner)), take(std::move(outer))));
}

AcceptedInput celled_sides_stroke_input_info() {
    return union_of_accepted_inputs(sides_stroke_input_info(),
                                    accepted_types({NativeTypeId::array, NativeTypeId::function}));
}

HintedMessageResult<SidesSharedStroke> cast_sides_stroke(Value value) {
    if (const Dictionary* given = value.get_if<Dictionary>()) {
        // The empty dictionary names no side, and reads back as itself.
        if (dictionary_len(*given) == 0) return SidesSharedStroke{};
        if (side_keys::has_side_key(*given)) {
            // Moving the dictionary out of `value` leaves `given` pointing at a moved-from object,
            // so only `dict` may be used from here on. It is made unique before `dictionary_take`
            // removes entries from it.
            Dictionary dict = std::get<Dictionary>(std::move(value));
            make_dictionary_unique(dict);
            return side_keys::read_sides<std::optional<SharedStroke>>(
                dict, [&](std::string_view key) -> HintedMessageResult<SideSharedStroke> {
                    // A missing key leaves the side unset, whereas a key that is present always
                    // gives a set side, even if its cast yields no stroke.
                    if (!dictionary_find(dict, key)) return SideSharedStroke();
                    Value part = *dictionary_take(dict, key);
                    return SideSharedStroke(QTRY(cast_optional_shared_stroke(std::move(part))));
                });
        }
        // Without side keys the dictionary gives the parts of one stroke.
    }
    // Also reached by a non-empty dictionary without side keys. Testing here makes the error list
    // the forms allowed for sides, not just those of a single stroke.
    if (!value.is<NoneValue>() && !stroke_accepts(value))
        return std::unexpected(describe_cast_error(sides_stroke_input_info(), value));
    return SidesSharedStroke::splat(
        SideSharedStroke(QTRY(cast_optional_shared_stroke(std::move(value)))));
}

SidesResolvedStroke resolve_cell_stroke_sides(SidesSharedStroke sides, const StyleChain& styles) {
    // Sides that share a stroke get one resolved box between them.
    std::array<std::pair<const Stroke*, SharedAbsStroke>, 4> done;
    // Counts the filled slots of `done`. Each of the four sides adds at most one, so the array
    // cannot overflow.
    std::size_t count = 0;
    auto resolve_side = [&](const SideSharedStroke& side) -> SideResolvedStroke {
        if (!side) return std::nullopt;
        if (!*side) return SideResolvedStroke(std::optional<SharedAbsStroke>());
        // The lookup goes by address, not by equality: equal strokes in separate boxes are
        // resolved separately. The addresses stay valid because `sides` is held by value until the
        // function returns.
        const Stroke* source = (*side)->get();
        for (std::size_t i = 0; i < count; ++i)
            if (done[i].first == source) return SideResolvedStroke(done[i].second);
        SharedAbsStroke resolved = SharedAbsStroke::make(resolve_stroke(*source, styles));
        done[count++] = {source, resolved};
        return SideResolvedStroke(std::move(resolved));
    };
    SidesResolvedStroke out;
    out.left = resolve_side(sides.left);
    out.top = resolve_side(sides.top);
    out.right = resolve_side(sides.right);
    out.bottom = resolve_side(sides.bottom);
    return out;
}

SidesSharedStroke fold_sides_shared_stroke(SidesSharedStroke inner, SidesSharedStroke outer) {
    return StyleFold<SidesSharedStroke>::fold(std::move(inner), std::move(outer));
}

SidesResolvedStroke fold_sides_resolved_stroke(SidesResolvedStroke inner,
                                               SidesResolvedStroke outer) {
    return StyleFold<SidesResolvedStroke>::fold(std::move(inner), std::move(outer));
}

// The sides are fed in a fixed order, left, top, right, bottom; changing it would change the hash
// of any value whose sides differ.
void hash_sides_shared_stroke(Hasher128& h, const SidesSharedStroke& sides) {
    hash_side(h, sides.left);
    hash_side(h, sides.top);
    hash_side(h, sides.right);
    hash_side(h, sides.bottom);
}

void sides_stroke_debug(std::string& out, const SidesSharedStroke& sides) {
    // Comparing with four copies of the left side tests whether all sides are equal, in which case
    // one is printed for all. Four unset sides give "Sides::splat(None)".
    if (sides_stroke_equals(sides, SidesSharedStroke::splat(sides.left))) {
        out += "Sides::splat(";
        debug_side(out, sides.left);
        out += ')';
        return;
    }
    out += "Sides { left: ";
    debug_side(out, sides.left);
    out += ", top: ";
    debug_side(out, sides.top);
    out += ", right: ";
    debug_side(out, sides.right);
    out += ", bottom: ";
    debug_side(out, sides.bottom);
    out += " }";
}

}  // namespace quorel
