/*
 * Moves paints between the Paint variant and the general Value, and compares, hashes and prints
 * them. cast_paint relies on value_paint for the test and on paint_input for the wording of its
 * error. Hashing and printing of gradients and tilings go through paint_into_value, so they agree
 * with the values themselves.
 */
#include "quorel/visualize/paint.hpp"

#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {

Value paint_into_value(Paint paint) {
    return std::visit([](auto&& payload) { return Value(std::move(payload)); }, std::move(paint));
}

// The types tested here, in is_paint_value and in paint_input must stay the same three.
std::optional<Paint> value_paint(const Value& value) {
    if (const auto* color = value.get_if<Color>()) return Paint(*color);
    if (const auto* gradient = value.get_if<Gradient>()) return Paint(*gradient);
    if (const auto* tiling = value.get_if<Tiling>()) return Paint(*tiling);
    return std::nullopt;
}

bool is_paint_value(const Value& value) {
    return value.is<Color>() || value.is<Gradient>() || value.is<Tiling>();
}

AcceptedInput paint_input() {
    return accepted_types({NativeTypeId::color, NativeTypeId::gradient, NativeTypeId::tiling});
}

HintedMessageResult<Paint> cast_paint(Value value) {
    if (auto paint = value_paint(value)) return std::move(*paint);
    return std::unexpected(describe_cast_error(paint_input(), value));
}

bool paints_equal(const Paint& a, const Paint& b) {
    // Equal indices make the std::get calls below valid, since they throw on another alternative.
    if (a.index() != b.index()) return false;
    if (const auto* color = std::get_if<Color>(&a)) return color_eq(*color, std::get<Color>(b));
    if (const auto* gradient = std::get_if<Gradient>(&a)) {
        const auto& other = std::get<Gradient>(b).record;
        // The same guard one level down, for the kind of gradient.
        if (gradient->record.index() != other.index()) return false;
        return std::visit(
            [&](const auto& rc) {
                using R = std::decay_t<decltype(rc)>;
                return ptr_eq(rc, std::get<R>(other));
            },
            gradient->record);
    }
    return ptr_eq(std::get<Tiling>(a).record, std::get<Tiling>(b).record);
}

void hash_paint(const Paint& paint, Hasher128& hasher) {
    // The index keeps the kinds apart, which makes the order of the variant's alternatives part of
    // the hash.
    hasher.write_u64(paint.index());
    if (const auto* color = std::get_if<Color>(&paint)) {
        hash_color(*color, hasher);
        return;
    }
    // Gradients and tilings hash as the values they are.
    hash_value(paint_into_value(paint), hasher);
}

std::string repr_paint(const Paint& paint) {
    return repr_value(paint_into_value(paint)).str();
}

}  // namespace quorel
