#pragma once
// Math styling: the size a formula is set at, its alphabet, weight and
// slant, whether its scripts are cramped. These are style properties of
// the equation element past its field table; only math code sets them, and
// documents reach them through the style functions of the math module.
#include <cstdint>
#include <optional>
#include <span>

#include "quorel/foundations/element.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/foundations/styles.hpp"
#include "quorel/symbols/math_alphabet.hpp"
#include "quorel/utils/math_class.hpp"

namespace quorel {

// Smallest first: a script of a script, a script, inline, display.
enum class MathSize : uint8_t { ScriptScript, Script, Text, Display };

// How much smaller scripts and scripts of scripts are set, in percent.
struct ScriptPercents {
    int16_t script = 70;
    int16_t script_script = 50;
    friend constexpr bool operator==(const ScriptPercents&, const ScriptPercents&) = default;
};

// Indices of the style-only properties of the equation element.
namespace math_style {
inline constexpr FieldId size = 6;
inline constexpr FieldId variant = 7;
inline constexpr FieldId cramped = 8;
inline constexpr FieldId bold = 9;
inline constexpr FieldId italic = 10;
inline constexpr FieldId forced_class = 11;
inline constexpr FieldId script_percents = 12;
}  // namespace math_style

void push_style_equation_math_size(Styles& styles, MathSize size);
void push_style_equation_math_variant(Styles& styles, MathVariant variant);
void push_style_equation_math_cramped(Styles& styles, bool cramped);
void push_style_equation_math_bold(Styles& styles, bool bold);
void push_style_equation_math_italic(Styles& styles, bool italic);
void push_style_equation_forced_class(Styles& styles, MathClass forced);
void push_style_equation_script_percents(Styles& styles, ScriptPercents percents);

// The innermost value under the chain, else what holds without one: text
// size, the letter's own alphabet (none), not cramped, not bold, the default
// slant rules (none), no forced class, 70 and 50 percent.
MathSize style_get_equation_math_size(const StyleChain& chain);
std::optional<MathVariant> style_get_equation_math_variant(const StyleChain& chain);
bool style_get_equation_math_cramped(const StyleChain& chain);
bool style_get_equation_math_bold(const StyleChain& chain);
std::optional<bool> style_get_equation_math_italic(const StyleChain& chain);
std::optional<MathClass> style_get_equation_forced_class(const StyleChain& chain);
ScriptPercents style_get_equation_script_percents(const StyleChain& chain);

// The fourteen style functions in the math module's order: `upright`,
// `bold`, `italic`, `serif`, `sans`, `scr`, `cal`, `frak`, `mono`, `bb`,
// `display`, `inline`, `script`, `sscript`.
std::span<const NativeFuncRecord> math_style_records();

}  // namespace quorel
