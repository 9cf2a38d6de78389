/*
 * Defines the math operator element and fills a scope with ready-made operators such as `sin` and
 * `lim`, plus the differentials `dif` and `Dif`. A constant table supplies the name, the shown
 * text and the limits flag, and `define_text_operators` turns every row into an element value
 * rather than a function. The differentials are not operators: they are sequences of a weak space
 * and an upright letter.
 */
#include "quorel/math/op.hpp"

#include <string_view>
#include <utility>
#include <vector>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/layout/layout_field_types.hpp"
#include "quorel/layout/spacing_elements.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/math/style.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(OpElem)

const void* OpElem::capability(CapabilityId id) {
    return math_marker_capability(id);
}

namespace {

// `name` is what the scope binds and `text` is what is shown. They differ only for `liminf` and
// `limsup`, whose text has a thin space (U+2009) after "lim".
struct Operator {
    std::string_view name;
    std::string_view text;
    bool limits;
};

constexpr Operator kOperators[] = {
    {"arccos", "arccos", false},
    {"arcsin", "arcsin", false},
    {"arctan", "arctan", false},
    {"arg", "arg", false},
    {"cos", "cos", false},
    {"cosh", "cosh", false},
    {"cot", "cot", false},
    {"coth", "coth", false},
    {"csc", "csc", false},
    {"csch", "csch", false},
    {"ctg", "ctg", false},
    {"deg", "deg", false},
    {"det", "det", true},
    {"dim", "dim", false},
    {"exp", "exp", false},
    {"gcd", "gcd", true},
    {"lcm", "lcm", true},
    {"hom", "hom", false},
    {"id", "id", false},
    {"im", "im", false},
    {"inf", "inf", true},
    {"ker", "ker", false},
    {"lg", "lg", false},
    {"lim", "lim", true},
    {"liminf", "lim\u2009inf", true},
    {"limsup", "lim\u2009sup", true},
    {"ln", "ln", false},
    {"log", "log", false},
    {"max", "max", true},
    {"min", "min", true},
    {"mod", "mod", false},
    {"Pr", "Pr", true},
    {"sec", "sec", false},
    {"sech", "sech", false},
    {"sin", "sin", false},
    {"sinc", "sinc", false},
    {"sinh", "sinh", false},
    {"sup", "sup", true},
    {"tan", "tan", false},
    {"tanh", "tanh", false},
    {"tg", "tg", false},
    {"tr", "tr", false},
};
// Must change together with the table, so that a row added or lost by accident stops the build.
static_assert(std::size(kOperators) == 42);

// A weak sixth of an em, then the upright letter.
Content differential(std::string_view letter) {
    HElem space{Spacing::rel(Relative::from_length(Length::ems(1.0 / 6.0))), {}};
    // Set explicitly, so that this space does not depend on the styles for its weakness.
    space.weak.set(true);
    Styles upright;
    // Italic is switched off because roman letters are italic by default in math.
    push_style_equation_math_italic(upright, false);
    std::vector<Content> pieces;
    pieces.reserve(2);
    pieces.push_back(make_content(std::move(space)));
    pieces.push_back(
        content_with_styles(text_content_from_string(SharedString(letter)), std::move(upright)));
    return sequence_from_items(std::move(pieces));
}

}  // namespace

void define_text_operators(Scope& scope) {
    for (const Operator& op : kOperators) {
        OpElem elem;
        elem.text = text_content_from_string(SharedString(op.text));
        // Set for every row, false included, so the element carries its own value: `sin` gets
        // false and `lim` gets true.
        elem.limits.set(op.limits);
        scope_define_value(scope, op.name, Value(make_content(std::move(elem))));
    }
    scope_define_value(scope, "dif", Value(differential("d")));
    scope_define_value(scope, "Dif", Value(differential("D")));
}

}  // namespace quorel

// The field readers that other files call.
namespace quorel {
QUOREL_FIELD_READER(OpElem, "limits");
}  // namespace quorel
