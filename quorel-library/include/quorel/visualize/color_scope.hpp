#pragma once
// The language side of colours: the argument casts, the eight constructors
// (which also stand for the colour spaces), the methods, the `color.map`
// module and the scope of the type `color`.
#include <string_view>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/module.hpp"
#include "quorel/foundations/scope.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/visualize/color.hpp"
#include "quorel/visualize/color_methods.hpp"

namespace quorel {

// 0..255 as n/255, or 0%..100% as its fraction.
HintedMessageResult<double> cast_color_component(Value value);
// 0%..100% as its fraction.
HintedMessageResult<double> cast_ratio_component(Value value);
// A number unchanged, a ratio at 0.4 per 100%.
HintedMessageResult<double> cast_chroma_component(Value value);
// A number, or a ratio as its fraction.
HintedMessageResult<double> cast_mix_weight(Value value);
// A colour (weight 1) or a (colour, weight) pair.
HintedMessageResult<WeightedColor> cast_weighted_color(Value value);
// One of the eight constructor functions, by identity.
HintedMessageResult<ColorSpace> cast_color_space(Value value);

// The constructor that stands for the space: `rgb`, `luma`, `color.hsl`, …
const NativeFuncRecord& color_constructor_record(ColorSpace space);
// The function value of the space, as `space()` and gradients give it back.
Value color_space_value(ColorSpace space);
// The record of a method of `color` (`lighten`, `to-hex`, …), by name.
const NativeFuncRecord* color_method_record(std::string_view name);

// The module `map` with the fourteen preset colour maps.
Module build_color_maps();
// map, the 18 predefined colours, the constructors, then the methods.
Scope build_color_scope();

}  // namespace quorel
