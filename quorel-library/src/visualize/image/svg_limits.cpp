/*
 * Two scanners that follow a walk through an SVG's elements, one for font sizes and one for the
 * amount of text. The walker calls enter, text and leave in document order, and each scanner keeps
 * a stack of open elements to match them. The verdicts, too_large and too_long, belong after the
 * walk, because a style sheet may come after elements it applies to. Selectors are not matched: a
 * size in a sheet is taken to reach any element, so the font estimate leans upward.
 */
#include "svg_limits.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

namespace quorel {

namespace {

// What the root element inherits, and the least size that too_large starts compounding from.
constexpr double kDefaultSize = 16;

std::string_view trim(std::string_view s) {
    while (!s.empty() &&
           (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Setting bit 0x20 folds ASCII letters: "P" (0x50) and "p" (0x70) both give 0x70. "-" and "%" have
// the bit already and stay as they are.
bool ascii_iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x | 0x20) == (y | 0x20);
           });
}

// A size relative to the inherited one, or an absolute one in pixels.
struct SizeValue {
    double value;
    bool relative;
};

std::optional<SizeValue> parse_size(std::string_view text) {
    text = trim(text);
    // Cuts off "!important", which would otherwise be read as part of the unit.
    if (auto bang = text.find('!'); bang != std::string_view::npos)
        text = trim(text.substr(0, bang));
    // Keywords: the largest absolute one is 48px, the relative ones scale by 1.2.
    if (!text.empty() && !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.' ||
                           text[0] == '+' || text[0] == '-')) {
        if (ascii_iequals(text, "larger")) return SizeValue{1.2, true};
        // Any other word counts as 48 pixels, "smaller" included.
        return SizeValue{48, false};
    }
    // from_chars accepts a leading minus but no plus.
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    double number = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // A number such as 1e999 becomes infinity, which too_large then refuses; dropping it as
    // unparsable would let it through.
    if (ec == std::errc::result_out_of_range) return SizeValue{INFINITY, false};
    if (ec != std::errc() || !std::isfinite(number)) return std::nullopt;
    // A negative size counts by its magnitude, so -20px is 20.
    number = std::fabs(number);
    std::string_view unit(end, text.data() + text.size() - end);
    struct Unit {
        std::string_view name;
        double factor;
        bool relative;
    };
    // Absolute units are converted at 96 pixels to the inch: 12pt is 12 * 4 / 3 = 16 pixels. "rem"
    // is taken relative to the inherited size, like "em".
    static constexpr Unit units[] = {
        {"", 1, false},
        {"px", 1, false},
        {"pt", 4.0 / 3, false},
        {"pc", 16, false},
        {"in", 96, false},
        {"cm", 96 / 2.54, false},
        {"mm", 9.6 / 2.54, false},
        {"q", 2.4 / 2.54, false},
        {"em", 1, true},
        {"rem", 1, true},
        {"ex", 0.5, true},
        {"ch", 0.5, true},
        {"%", 0.01, true},
    };
    for (const Unit& u : units)
        if (ascii_iequals(unit, u.name)) return SizeValue{number * u.factor, u.relative};
    // Viewport units and the like: sizes of the image, never huge on their own.
    return SizeValue{number, true};
}

// The size token of a `font` shorthand: the first token that starts like a number.
std::string_view shorthand_size(std::string_view value) {
    // For "italic 12px/14px serif" the first token is passed over and the second ends at the
    // slash, giving "12px". The line height after a slash is skipped with the rest of its word.
    std::size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < value.size() && value[i] != ' ' && value[i] != '\t' && value[i] != '/') ++i;
        std::string_view token = value.substr(start, i - start);
        if (!token.empty() &&
            (std::isdigit(static_cast<unsigned char>(token[0])) || token[0] == '.'))
            return token;
        while (i < value.size() && value[i] != ' ' && value[i] != '\t') ++i;
    }
    return {};
}

}  // namespace

void SvgFontSizes::apply(std::string_view property, std::string_view value, double& size) const {
    property = trim(property);
    if (ascii_iequals(property, "font")) {
        value = shorthand_size(value);
        if (value.empty()) return;
    } else if (!ascii_iequals(property, "font-size")) {
        return;
    }
    std::optional<SizeValue> parsed = parse_size(value);
    if (!parsed) return;
    // Relative sizes build on the value reached so far, not on the parent's. An attribute of 2em
    // followed by a style of 2em takes 16 to 64.
    size = parsed->relative ? size * parsed->value : parsed->value;
}

void SvgFontSizes::declarations(std::string_view css, double& size) const {
    while (!css.empty()) {
        std::size_t end = css.find(';');
        // Without a semicolon `end` is npos, and substr then takes all that is left, so the last
        // declaration needs no terminator.
        std::string_view declaration = css.substr(0, end);
        css = end == std::string_view::npos ? std::string_view() : css.substr(end + 1);
        std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos) continue;
        apply(declaration.substr(0, colon), declaration.substr(colon + 1), size);
    }
}

void SvgFontSizes::enter(const XmlName& name, std::span<const XmlAttribute> attributes) {
    double size = open_.empty() ? kDefaultSize : open_.back().size;
    const double inherited = size;
    for (const XmlAttribute& a : attributes) {
        // Attributes in a namespace are not presentation attributes.
        if (!a.name.ns.empty()) continue;
        if (a.name.local == "style")
            declarations(a.value, size);
        else
            apply(a.name.local, a.value, size);
    }
    // Any sheet rule may match this element too.
    size = std::max({size, sheet_absolute_, inherited * sheet_factor_});
    // One push for each enter, whatever the element, so that leave can pop without knowing the
    // name.
    open_.push_back(Open{size, name.local == "style"});
    largest_ = std::max(largest_, size);
    deepest_ = std::max(deepest_, open_.size());
}

void SvgFontSizes::leave() {
    if (!open_.empty()) open_.pop_back();
}

void SvgFontSizes::text(std::string_view text) {
    if (open_.empty() || !open_.back().style_sheet) return;
    // Declarations sit between braces; selectors and at-rules are skipped.
    std::size_t at = 0;
    while ((at = text.find('{', at)) != std::string_view::npos) {
        std::size_t close = text.find('}', at);
        std::string_view block = text.substr(
            at + 1, close == std::string_view::npos ? std::string_view::npos : close - at - 1);
        // In "@media print { a { font-size: 9px }" the block runs from the first brace, so only
        // what follows the last opening brace is kept.
        if (std::size_t nested = block.rfind('{'); nested != std::string_view::npos)
            block = block.substr(nested + 1);
        // The block is run from 0 and from 1 to tell the two kinds apart. 20px gives 20 both times
        // and is absolute; 2em gives 0 and 2 and is a factor of 2. A block without a font size
        // gives 0 and 1, which changes nothing.
        double absolute = 0;
        declarations(block, absolute);
        double relative = 1;
        declarations(block, relative);
        // A relative size leaves `absolute` at 0 times its factor; an absolute one
        // makes both equal.
        if (absolute > 0 && absolute == relative)
            sheet_absolute_ = std::max(sheet_absolute_, absolute);
        else
            sheet_factor_ = std::max(sheet_factor_, relative);
        // A last block that is never closed has been counted by now.
        if (close == std::string_view::npos) break;
        at = close + 1;
    }
}

bool SvgFontSizes::too_large() const {
    // The negated comparisons also catch NaN.
    if (!(largest_ <= kMaxSvgFontSize) || !(sheet_absolute_ <= kMaxSvgFontSize)) return true;
    // A sheet's factor can compound once per level of nesting.
    if (sheet_factor_ > 1) {
        // Assumes the sheet's factor applies at every level. From 16 with a factor of 2, twelve
        // levels reach 65536 and pass, thirteen reach 131072 and fail. The loop stops once past
        // the limit, so deep documents cost little.
        double reach = std::max({largest_, sheet_absolute_, kDefaultSize});
        for (std::size_t level = 0; level < deepest_ && reach <= kMaxSvgFontSize; ++level)
            reach *= sheet_factor_;
        if (!(reach <= kMaxSvgFontSize)) return true;
    }
    return false;
}

void SvgTextLength::enter(const XmlName& name) {
    const bool text = name.local == "text";
    open_.push_back(text);
    // Only the outermost text element resets the count; one nested in it adds to the same total.
    if (text && inside_++ == 0) element_ = 0;
}

void SvgTextLength::leave() {
    if (open_.empty()) return;
    if (open_.back() && --inside_ == 0) longest_ = std::max(longest_, element_);
    open_.pop_back();
}

void SvgTextLength::text(std::string_view text) {
    // inside_ stays above zero in the children of a text element, so their characters count as
    // well.
    if (inside_ == 0) return;
    std::size_t characters = 0;
    // Counts code points: UTF-8 continuation bytes (10xxxxxx) are left out, so a two-byte "é" is
    // one.
    for (char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    element_ += characters;
    total_ += characters;
    // Updated here and not just in leave, so a text element left open still counts.
    longest_ = std::max(longest_, element_);
}

std::optional<std::string_view> SvgTextLength::too_long() const {
    // The messages spell the limits out and must change together with the constants.
    if (longest_ > kMaxSvgTextElementCharacters)
        return "a text element holds more than 5000 characters";
    if (total_ > kMaxSvgTextCharacters) return "the text holds more than 100000 characters";
    return std::nullopt;
}

}  // namespace quorel
