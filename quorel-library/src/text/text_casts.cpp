#include "quorel/text/text_casts.hpp"

#include <string_view>
#include <utility>

#include "quorel/foundations/cast_values.hpp"

namespace quorel {

namespace {

AcceptedInput with_auto(AcceptedInput inner) {
    return union_of_accepted_inputs(std::move(inner), AcceptedInput::of_type(NativeTypeId::auto_));
}

// A fixed string choice of an auto-or cast.
template <class T>
struct Choice {
    std::string_view name;
    T value;
    std::string_view docs;
};

constexpr Choice<NumberType> kNumberTypes[] = {
    {"lining", NumberType::Lining,
     "Numbers that fit well with capital text (the OpenType `lnum`\nfont feature)."},
    {"old-style", NumberType::OldStyle,
     "Numbers that fit well into a flow of upper- and lowercase text (the\nOpenType `onum` font "
     "feature)."},
};

constexpr Choice<NumberWidth> kNumberWidths[] = {
    {"proportional", NumberWidth::Proportional,
     "Numbers with glyph-specific widths (the OpenType `pnum` font feature)."},
    {"tabular", NumberWidth::Tabular, "Numbers of equal width (the OpenType `tnum` font feature)."},
};

template <class T, std::size_t N>
AcceptedInput choices_input(const Choice<T> (&choices)[N]) {
    AcceptedInput out = AcceptedInput::empty_union();
    for (const Choice<T>& choice : choices)
        out = union_of_accepted_inputs(std::move(out),
                                       AcceptedInput::of_string(choice.name, choice.docs));
    return with_auto(std::move(out));
}

// Only a listed string reaches the choice; any other string is an error that
// names no found type, since the listed values are strings themselves.
template <class T, std::size_t N>
HintedMessageResult<Smart<T>> cast_choice_or_auto(Value value, const Choice<T> (&choices)[N],
                                                  const AcceptedInput& input) {
    if (value.is<AutoValue>()) return Smart<T>::automatic();
    if (const auto* text = value.get_if<SharedString>())
        for (const Choice<T>& choice : choices)
            if (text->view() == choice.name) return Smart<T>::of(choice.value);
    return std::unexpected(describe_cast_error(input, value));
}

}  // namespace

AcceptedInput cjk_latin_spacing_input() {
    return accepted_types({NativeTypeId::none, NativeTypeId::auto_});
}

HintedMessageResult<CjkLatinSpacing> cast_cjk_latin_spacing(Value value) {
    if (value.is<AutoValue>()) return CjkLatinSpacing::Auto;
    if (value.is<NoneValue>()) return CjkLatinSpacing::None;
    return std::unexpected(describe_cast_error(cjk_latin_spacing_input(), value));
}

AcceptedInput smart_number_type_input() {
    return choices_input(kNumberTypes);
}

HintedMessageResult<Smart<NumberType>> cast_smart_number_type(Value value) {
    return cast_choice_or_auto(std::move(value), kNumberTypes, smart_number_type_input());
}

AcceptedInput smart_number_width_input() {
    return choices_input(kNumberWidths);
}

HintedMessageResult<Smart<NumberWidth>> cast_smart_number_width(Value value) {
    return cast_choice_or_auto(std::move(value), kNumberWidths, smart_number_width_input());
}

HintedMessageResult<Smart<Length>> cast_smart_length(Value value) {
    return cast_auto_or_length(std::move(value));
}

HintedMessageResult<Smart<Stroke>> cast_smart_stroke(Value value) {
    return Castable<Smart<Stroke>>::cast_from_value(std::move(value));
}

AcceptedInput caseable_input() {
    return accepted_types({NativeTypeId::str, NativeTypeId::content});
}

HintedMessageResult<Caseable> cast_caseable(Value value) {
    if (Castable<SharedString>::can_cast(value)) {
        SharedString text = QTRY(Castable<SharedString>::cast_from_value(std::move(value)));
        return Caseable(std::move(text));
    }
    if (Castable<Content>::can_cast(value)) {
        Content content = QTRY(Castable<Content>::cast_from_value(std::move(value)));
        return Caseable(std::move(content));
    }
    return std::unexpected(describe_cast_error(caseable_input(), value));
}

Smart<Stroke> fold_smart_stroke(Smart<Stroke> inner, Smart<Stroke> outer) {
    if (inner.is_auto() || outer.is_auto()) return inner;
    return Smart<Stroke>::of(
        fold_stroke_fields(std::move(*inner.custom), std::move(*outer.custom)));
}

}  // namespace quorel
