/*
 * Holds the fixed table of native type records and hands them out by id or as a whole. The id
 * doubles as the position in the table, so a lookup is a plain index without a search. The records
 * are constants that live for the whole process, so references and spans into them stay valid, and
 * other code may use the address of a record as the identity of its type.
 */
#include "quorel/foundations/type.hpp"

#include <array>

namespace quorel {
namespace {

using Id = NativeTypeId;

// Row order must follow the values of NativeTypeId, because native_type indexes with the id and
// does not look at the id stored in the row. The compiler rejects a row too many, but it does not
// notice two swapped rows; those would give values the wrong type names.
constexpr std::array<NativeTypeRecord, native_type_count> records{{
    {Id::none, "none", "none", "None", "", {}},
    {Id::auto_, "auto", "auto", "Auto", "", {}},
    {Id::bool_, "bool", "boolean", "Boolean", "", {}},
    {Id::int_, "int", "integer", "Integer", "A whole number.", {}},
    {Id::float_, "float", "float", "Float", "A floating-point number.", {}},
    {Id::length, "length", "length", "Length", "", {}},
    {Id::angle, "angle", "angle", "Angle", "An angle describing a rotation.", {}},
    {Id::ratio, "ratio", "ratio", "Ratio", "", {}},
    {Id::relative, "relative", "relative length", "Relative Length", "", {}},
    {Id::fraction, "fraction", "fraction", "Fraction", "", {}},
    {Id::color, "color", "color", "Color", "A color in a specific color space.", {}},
    {Id::gradient, "gradient", "gradient", "Gradient", "", {}},
    {Id::tiling, "tiling", "tiling", "Tiling", "", {}},
    {Id::symbol, "symbol", "symbol", "Symbol", "", {}},
    {Id::version, "version", "version", "Version", "", {}},
    {Id::str, "str", "string", "String", "A sequence of Unicode codepoints.", {}},
    {Id::bytes, "bytes", "bytes", "Bytes", "A sequence of bytes.", {}},
    {Id::label, "label", "label", "Label", "A label for an element.", {}},
    {Id::datetime,
     "datetime",
     "datetime",
     "Datetime",
     "Represents a date, a time, or a combination of both.",
     {}},
    {Id::decimal, "decimal", "decimal", "Decimal", "", {}},
    {Id::duration,
     "duration",
     "duration",
     "Duration",
     "Represents a positive or negative span of time.",
     {}},
    {Id::content, "content", "content", "Content", "", {}},
    {Id::styles, "styles", "styles", "Styles", "", {}},
    {Id::array, "array", "array", "Array", "A sequence of values.", {}},
    {Id::dictionary,
     "dictionary",
     "dictionary",
     "Dictionary",
     "A map from string keys to values.",
     {}},
    {Id::function,
     "function",
     "function",
     "Function",
     "A mapping from argument values to a return value.",
     {}},
    {Id::arguments, "arguments", "arguments", "Arguments", "Captured arguments to a function.", {}},
    {Id::type, "type", "type", "Type", "Describes a kind of value.", {}},
    {Id::module, "module", "module", "Module", "", {}},
    {Id::alignment, "alignment", "alignment", "Alignment", "", {}},
    {Id::direction, "direction", "direction", "Direction", "", {}},
    {Id::regex, "regex", "regex", "Regex", "A regular expression.", {}},
    {Id::selector,
     "selector",
     "selector",
     "Selector",
     "A filter for selecting elements within the document.",
     {}},
    {Id::location, "location", "location", "Location", "", {}},
    {Id::counter, "counter", "counter", "Counter", "", {}},
    {Id::state, "state", "state", "State", "", {}},
    {Id::stroke, "stroke", "stroke", "Stroke", "", {}},
}};

}  // namespace

// The id must be below native_type_count, as the index is not checked. The same id yields the same
// address on each call, which dynamic_values_equal depends on when it compares records by address.
const NativeTypeRecord& native_type(NativeTypeId id) {
    return records[static_cast<std::size_t>(id)];
}

std::span<const NativeTypeRecord> native_types() {
    return records;
}

}  // namespace quorel
