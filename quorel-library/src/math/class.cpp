/*
 * Converts math classes to and from their names and defines the element that assigns a class to
 * content. Writing knows fifteen names, while reading accepts ten of them, so some classes can be
 * printed but not requested by a user. The accepted names appear twice, once with docs for error
 * messages and once in the cast itself, and both lists must be kept in step.
 */
#include "quorel/math/class.hpp"

#include <array>
#include <string>

#include "quorel/foundations/element_define.hpp"
#include "quorel/math/equation.hpp"

namespace quorel {

namespace {

// Indexed by the numeric value of `MathClass`, so the order here must follow the enum.
constexpr std::array<std::string_view, 15> kNames{
    "normal",  "alphabetic",  "binary",   "closing", "diacritic", "fence", "glyph-part", "large",
    "opening", "punctuation", "relation", "space",   "unary",     "vary",  "special"};

}  // namespace

// There is no bounds check: the value must be from 0 to 14.
std::string_view math_class_name(MathClass math_class) {
    return kNames[static_cast<std::size_t>(math_class)];
}

// Folds the choices one at a time into an initially empty union, which the static keeps after the
// first call. Each choice carries its own docs.
const AcceptedInput& math_class_input() {
    static const AcceptedInput input = [] {
        AcceptedInput out = AcceptedInput::empty_union();
        const std::pair<std::string_view, std::string_view> choices[] = {
            {"normal", "The default class for non-special things."},
            {"punctuation", "Punctuation, e.g. a comma."},
            {"opening", "An opening delimiter, e.g. `(`."},
            {"closing", "A closing delimiter, e.g. `)`."},
            {"fence", "A delimiter that is the same on both sides, e.g. `|`."},
            {"large", "A large operator like `sum`."},
            {"relation", "A relation like `=` or `prec`."},
            {"unary", "A unary operator like `not`."},
            {"binary", "A binary operator like `times`."},
            {"vary", "An operator that can be both unary or binary like `+`."},
        };
        for (const auto& [name, docs] : choices)
            out = union_of_accepted_inputs(std::move(out), AcceptedInput::of_string(name, docs));
        return out;
    }();
    return input;
}

HintedMessageResult<MathClass> cast_math_class(const Value& value) {
    if (const SharedString* text = value.get_if<SharedString>()) {
        const std::string_view s = text->view();
        // Comparing lengths first leaves at most three names to test. "large" has 5 characters, so
        // it is compared with "fence" and then matches; "diacritic" has 9 and goes straight to the
        // error. A new name must go under the case for its exact length, or it will not be found.
        switch (s.size()) {
            case 4:
                if (s == "vary") return MathClass::Vary;
                break;
            case 5:
                if (s == "fence") return MathClass::Fence;
                if (s == "large") return MathClass::Large;
                if (s == "unary") return MathClass::Unary;
                break;
            case 6:
                if (s == "normal") return MathClass::Normal;
                if (s == "binary") return MathClass::Binary;
                break;
            case 7:
                if (s == "opening") return MathClass::Opening;
                if (s == "closing") return MathClass::Closing;
                break;
            case 8:
                if (s == "relation") return MathClass::Relation;
                break;
            case 11:
                if (s == "punctuation") return MathClass::Punctuation;
                break;
            default:
                break;
        }
    }
    // Reached by unknown names and by values that are not strings, so both get the error built
    // from the list of accepted names.
    return std::unexpected(describe_cast_error(math_class_input(), value));
}

// A class reads back as its name.
template <>
struct FieldOps<MathClass> {
    static Value into(MathClass v) { return Value(SharedString(math_class_name(v))); }
    static HintedMessageResult<MathClass> cast(const Value& v) { return cast_math_class(v); }
    static MessageResult<MathClass> from(const Value& v) {
        auto cast = cast_math_class(v);
        // This result type carries a single message, so the first entry of the error is kept and
        // the rest is dropped.
        if (!cast) return std::unexpected(cast.error()[0]);
        return *cast;
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str};
        return ids;
    }
    static void hash(Hasher128& h, MathClass v) { h.write_u8(static_cast<uint8_t>(v)); }
    static bool eq(MathClass a, MathClass b) { return a == b; }
    static void debug(std::string& out, MathClass v) { out += math_class_name(v); }
};

QUOREL_DEFINE_ELEMENT(ClassElem)

const void* ClassElem::capability(CapabilityId id) {
    return math_marker_capability(id);
}

}  // namespace quorel
