// The interim stroke value of the operators; text and alignment forward to their own code.
#include "quorel/foundations/ops_standins.hpp"

#include <string>
#include <tuple>

#include "quorel/layout/geometry_scope.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/visualize/color_repr.hpp"

namespace quorel {

namespace {

constexpr uint64_t kStrokeIdentity = 0x71726c2d7374726b;

class InterimStroke final : public DynamicObject {
  public:
    InterimStroke(StrokePaint paint, Length thickness)
        : paint_(std::move(paint)), thickness_(thickness) {}

    void debug(std::string& out, bool) const override { out += repr().view(); }
    SharedString repr() const override {
        std::string out = repr_length(thickness_) + " + ";
        if (const Color* color = std::get_if<Color>(&paint_))
            out += repr_color(*color);
        else if (std::holds_alternative<Gradient>(paint_))
            out += "gradient";
        else
            out += "tiling";
        return SharedString(out);
    }
    const NativeTypeRecord& type() const override { return native_type(NativeTypeId::stroke); }
    bool equals_same_type(const DynamicObject& other) const override {
        const auto* that = dynamic_cast<const InterimStroke*>(&other);
        if (!that || !lengths_equal(thickness_, that->thickness_)) return false;
        const Color* a = std::get_if<Color>(&paint_);
        const Color* b = std::get_if<Color>(&that->paint_);
        // Gradients and tilings equal nothing, so neither do their strokes.
        return a && b && color_eq(*a, *b);
    }
    void hash(Hasher128& hasher) const override {
        hasher.write_u64(kStrokeIdentity);
        hasher.write_u64(paint_.index());
        if (const Color* color = std::get_if<Color>(&paint_)) hash_color(*color, hasher);
        hasher.write_f64(thickness_.abs.to_raw());
        hasher.write_f64(thickness_.em.get());
    }

  private:
    StrokePaint paint_;
    Length thickness_;
};

}  // namespace

Value stroke_into_value(StrokePaint paint, Length thickness) {
    return Value(DynamicValue::make<InterimStroke>(std::move(paint), thickness));
}

Value alignment_into_value(Alignment alignment) {
    return alignment_value(alignment);
}

std::optional<Alignment> value_alignment(const Value& value) {
    return alignment_of(value);
}

}  // namespace quorel
