// Interim text element, stroke and alignment values for the operators.
#include "quorel/foundations/ops_standins.hpp"

#include <string>
#include <tuple>

#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/visualize/color_repr.hpp"

namespace quorel {

namespace {

// The field type of the interim text element; local to this file, so that
// its field operations cannot meet another definition.
struct PlainText {
    SharedString text;
};

}  // namespace

template <>
struct FieldOps<PlainText> {
    static Value into(const PlainText& v) { return Value(v.text); }
    static MessageResult<PlainText> from(const Value& v) {
        if (auto* s = v.get_if<SharedString>()) return PlainText{*s};
        return std::unexpected(field_cast_error(accepts(), v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str};
        return ids;
    }
    static void hash(Hasher128& h, const PlainText& v) { h.write_str(v.text.view()); }
    static bool eq(const PlainText& a, const PlainText& b) {
        return a.text.view() == b.text.view();
    }
    static void debug(std::string& out, const PlainText& v) {
        out += repr_string(v.text.view()).view();
    }
};

namespace {

struct InterimTextElem {
    static constexpr ElementInfo info{"text", "Text", "Text in the document.", "TextElem"};
    PlainText text;
    static constexpr auto fields() {
        return std::tuple{field<&InterimTextElem::text>(
            "text", "The text.", field_flag::positional | field_flag::required)};
    }
    static std::string repr(const Content& content, const ReprHooks&) {
        std::string out(1, '[');
        out += content_as<InterimTextElem>(content)->text.text.view();
        out += ']';
        return out;
    }
    static const ElementRecord& record();
};

constexpr uint64_t kStrokeIdentity = 0x71726c2d7374726b;
constexpr uint64_t kAlignmentIdentity = 0x71726c2d616c676e;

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

class InterimAlignment final : public DynamicObject {
  public:
    explicit InterimAlignment(Alignment alignment) : alignment_(alignment) {}
    Alignment alignment() const { return alignment_; }

    void debug(std::string& out, bool) const override { out += alignment_.debug(); }
    SharedString repr() const override { return SharedString(repr_alignment(alignment_)); }
    const NativeTypeRecord& type() const override { return native_type(NativeTypeId::alignment); }
    bool equals_same_type(const DynamicObject& other) const override {
        const auto* that = dynamic_cast<const InterimAlignment*>(&other);
        return that && that->alignment_ == alignment_;
    }
    void hash(Hasher128& hasher) const override {
        hasher.write_u64(kAlignmentIdentity);
        quorel::hash(hasher, alignment_);
    }

  private:
    Alignment alignment_;
};

}  // namespace

QUOREL_DEFINE_ELEMENT(InterimTextElem)

Content text_content_from_string(SharedString text) {
    return make_content(InterimTextElem{PlainText{std::move(text)}});
}

Value stroke_into_value(StrokePaint paint, Length thickness) {
    return Value(DynamicValue::make<InterimStroke>(std::move(paint), thickness));
}

Value alignment_into_value(Alignment alignment) {
    return Value(DynamicValue::make<InterimAlignment>(alignment));
}

std::optional<Alignment> value_alignment(const Value& value) {
    const auto* dynamic = value.get_if<DynamicValue>();
    if (!dynamic) return std::nullopt;
    const auto* object = dynamic_cast<const InterimAlignment*>(&dynamic->object());
    if (!object) return std::nullopt;
    return object->alignment();
}

}  // namespace quorel
