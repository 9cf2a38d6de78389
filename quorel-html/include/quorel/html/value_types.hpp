#pragma once
// The value types of HTML attributes: how an attribute's accepted input is
// described, which values it takes, and the text an accepted value becomes
// (or that it leaves the attribute out). The descriptors are static data.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel::html {

enum class HtmlValueKind : uint8_t {
    Flag = 0,
    NoneAsNone = 1,
    NoneAsBlank = 2,
    NoneAsUndefined = 3,
    AutoAsAuto = 4,
    BoolAsTrueFalse = 5,
    BoolAsYesNo = 6,
    BoolAsOnOff = 7,
    DirectionAsLtrRtl = 8,
    PlainText = 9,
    SingleCharacter = 10,
    AnyInteger = 11,
    IntegerAtLeastZero = 12,
    IntegerAboveZero = 13,
    AnyNumber = 14,
    NumberAboveZero = 15,
    DateOrTime = 16,
    TimeSpan = 17,
    ColorValue = 18,
    PixelPair = 19,
    SrcsetCandidate = 20,
    SizesEntry = 21,
    KeywordRange = 22,
    AnyOf = 23,
    ListOf = 24,
};

struct HtmlKeywordEntry {
    std::string_view keyword;
    std::string_view docs;
};

struct HtmlValueType {
    HtmlValueKind kind = HtmlValueKind::PlainText;
    // KeywordRange: its run of keywords, in the order descriptions use.
    std::span<const HtmlKeywordEntry> keywords = {};
    // AnyOf: the alternatives, tried in order.
    std::span<const HtmlValueType> alternatives = {};
    // ListOf: the item type, the separator and whether a single item may
    // stand for the array.
    const HtmlValueType* item = nullptr;
    char32_t separator = U' ';
    bool single = false;

    static constexpr HtmlValueType of(HtmlValueKind kind) { return HtmlValueType{kind}; }
    static constexpr HtmlValueType keyword_range(std::span<const HtmlKeywordEntry> keywords) {
        return HtmlValueType{HtmlValueKind::KeywordRange, keywords};
    }
    static constexpr HtmlValueType any_of(std::span<const HtmlValueType> alternatives) {
        return HtmlValueType{HtmlValueKind::AnyOf, {}, alternatives};
    }
    static constexpr HtmlValueType list_of(const HtmlValueType* item, char32_t separator,
                                           bool single) {
        return HtmlValueType{HtmlValueKind::ListOf, {}, {}, item, separator, single};
    }
};

// The attribute's text; nothing leaves the attribute out.
using HtmlValueCast = HintedMessageResult<std::optional<SharedString>>;

AcceptedInput html_value_describe_input(const HtmlValueType& type);
// A quick test of the value's type (for keywords, of the exact text) that
// picks an alternative or lets a single item stand for a list; the cast
// checks everything again.
bool html_value_accepts(const HtmlValueType& type, const Value& value);
HtmlValueCast html_value_cast(const HtmlValueType& type, Value value);

}  // namespace quorel::html
