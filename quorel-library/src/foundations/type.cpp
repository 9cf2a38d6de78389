#include "quorel/foundations/type.hpp"

#include <array>

namespace quorel {
namespace {

using Id = NativeTypeId;

constexpr std::array<NativeTypeRecord, native_type_count> records{{
    {Id::none, "none", "none", "None", "", {}},
    {Id::auto_, "auto", "auto", "Auto", "", {}},
    {Id::bool_, "bool", "boolean", "Boolean", "", {}},
    {Id::int_, "int", "integer", "Integer", "", {}},
    {Id::float_, "float", "float", "Float", "", {}},
    {Id::length, "length", "length", "Length", "", {}},
    {Id::angle, "angle", "angle", "Angle", "", {}},
    {Id::ratio, "ratio", "ratio", "Ratio", "", {}},
    {Id::relative, "relative", "relative length", "Relative Length", "", {}},
    {Id::fraction, "fraction", "fraction", "Fraction", "", {}},
    {Id::color, "color", "color", "Color", "", {}},
    {Id::gradient, "gradient", "gradient", "Gradient", "", {}},
    {Id::tiling, "tiling", "tiling", "Tiling", "", {}},
    {Id::symbol, "symbol", "symbol", "Symbol", "", {}},
    {Id::version, "version", "version", "Version", "", {}},
    {Id::str, "str", "string", "String", "", {}},
    {Id::bytes, "bytes", "bytes", "Bytes", "", {}},
    {Id::label, "label", "label", "Label", "", {}},
    {Id::datetime, "datetime", "datetime", "Datetime", "", {}},
    {Id::decimal, "decimal", "decimal", "Decimal", "", {}},
    {Id::duration, "duration", "duration", "Duration", "", {}},
    {Id::content, "content", "content", "Content", "", {}},
    {Id::styles, "styles", "styles", "Styles", "", {}},
    {Id::array, "array", "array", "Array", "", {}},
    {Id::dictionary, "dictionary", "dictionary", "Dictionary", "", {}},
    {Id::function, "function", "function", "Function", "", {}},
    {Id::arguments, "arguments", "arguments", "Arguments", "", {}},
    {Id::type, "type", "type", "Type", "", {}},
    {Id::module, "module", "module", "Module", "", {}},
    {Id::alignment, "alignment", "alignment", "Alignment", "", {}},
    {Id::direction, "direction", "direction", "Direction", "", {}},
    {Id::regex, "regex", "regex", "Regex", "", {}},
    {Id::selector, "selector", "selector", "Selector", "", {}},
    {Id::location, "location", "location", "Location", "", {}},
    {Id::counter, "counter", "counter", "Counter", "", {}},
    {Id::state, "state", "state", "State", "", {}},
    {Id::stroke, "stroke", "stroke", "Stroke", "", {}},
}};

}  // namespace

const NativeTypeRecord& native_type(NativeTypeId id) {
    return records[static_cast<std::size_t>(id)];
}

std::span<const NativeTypeRecord> native_types() {
    return records;
}

}  // namespace quorel
