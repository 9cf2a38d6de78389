/*
 * Implements the fraction and binomial elements, mainly the conversion of a fraction's style
 * between its enum and its string form. User values come in through cast_frac_style, which the
 * field operations reuse, and go out through frac_style_name. The binomial has its own constructor
 * because it takes a variable number of lower entries.
 */
#include "quorel/math/frac.hpp"

#include <string>
#include <utility>
#include <vector>

#include "math/field_cast.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/math/equation.hpp"

namespace quorel {

namespace {

// Folds the three choices into one description on the first call and keeps it. It only feeds the
// error message of cast_frac_style, so a new style must be added there as well as here.
const AcceptedInput& frac_style_input() {
    static const AcceptedInput input = [] {
        AcceptedInput out = AcceptedInput::empty_union();
        const std::pair<std::string_view, std::string_view> choices[] = {
            {"vertical", "Stacked numerator and denominator with a bar."},
            {"skewed", "Numerator and denominator separated by a slash."},
            {"horizontal",
             "Numerator and denominator placed inline and parentheses are not\nabsorbed."},
        };
        for (const auto& [name, docs] : choices)
            out = union_of_accepted_inputs(std::move(out), AcceptedInput::of_string(name, docs));
        return out;
    }();
    return input;
}

}  // namespace

// These names must match the strings cast_frac_style compares against, so that a style turned into
// a value can be read back. Vertical takes the final return, as would a value outside the
// enumerators.
std::string_view frac_style_name(FracStyle style) {
    switch (style) {
        case FracStyle::Skewed:
            return "skewed";
        case FracStyle::Horizontal:
            return "horizontal";
        case FracStyle::Vertical:
            break;
    }
    return "vertical";
}

// The match is exact, so "Vertical" with a capital is refused. Unknown strings and values of other
// types share the same error, which lists the choices.
HintedMessageResult<FracStyle> cast_frac_style(const Value& value) {
    if (const SharedString* text = value.get_if<SharedString>()) {
        const std::string_view s = text->view();
        if (s == "vertical") return FracStyle::Vertical;
        if (s == "skewed") return FracStyle::Skewed;
        if (s == "horizontal") return FracStyle::Horizontal;
    }
    return std::unexpected(describe_cast_error(frac_style_input(), value));
}

template <>
struct FieldOps<FracStyle> {
    static Value into(FracStyle v) { return Value(SharedString(frac_style_name(v))); }
    static HintedMessageResult<FracStyle> cast(const Value& v) { return cast_frac_style(v); }
    static MessageResult<FracStyle> from(const Value& v) {
        auto cast = cast_frac_style(v);
        // Keeps just the first entry of the hinted error, because this result type has no room for
        // hints. Callers that want them use cast instead.
        if (!cast) return std::unexpected(cast.error()[0]);
        return *cast;
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str};
        return ids;
    }
    static void hash(Hasher128& h, FracStyle v) { h.write_u8(static_cast<uint8_t>(v)); }
    static bool eq(FracStyle a, FracStyle b) { return a == b; }
    // Prints the enumerator's name, not the user-facing string: Skewed appears as "Skewed" here
    // but as "skewed" through into.
    static void debug(std::string& out, FracStyle v) {
        switch (v) {
            case FracStyle::Vertical:
                out += "Vertical";
                break;
            case FracStyle::Skewed:
                out += "Skewed";
                break;
            case FracStyle::Horizontal:
                out += "Horizontal";
                break;
        }
    }
};

QUOREL_DEFINE_ELEMENT(FracElem)
QUOREL_DEFINE_ELEMENT(BinomElem)

const void* FracElem::capability(CapabilityId id) {
    return math_marker_capability(id);
}
const void* BinomElem::capability(CapabilityId id) {
    return math_marker_capability(id);
}

// The first positional argument becomes upper and all the remaining ones lower, in order: n, a, b
// gives upper n and lower [a, b]. Upper has to be taken first, or the second read would collect it
// too.
DiagResult<Content> BinomElem::construct(PassContext&, Arguments& args) {
    Content upper = QTRY(expect_positional<ContentCast>(args, "upper"));
    std::vector<Content> lower = QTRY(take_all_positional<ContentCast>(args));
    // Always this message: a named `lower` is no positional entry either.
    if (lower.empty()) return error_at_span(args.span, SharedString("missing argument: lower"));
    BinomElem binom;
    binom.upper = std::move(upper);
    binom.lower = SharedVector<Content>::with_capacity(lower.size());
    for (Content& entry : lower) binom.lower.push_back(std::move(entry));
    return make_content(std::move(binom));
}

// Gives the style that applies to this fraction, combining its own field with the style chain.
FracStyle frac_style(const FracElem& frac, const StyleChain& styles) {
    return resolved_field<FracElem, element_field_id<FracElem>("style")>(frac, styles);
}

}  // namespace quorel
