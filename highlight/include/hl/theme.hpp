#pragma once
// tmTheme themes: scope-selected colours and font styles.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hl/scope.hpp"

namespace hl {

struct Color {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Color&) const = default;
};

// "#rgb", "#rrggbb" or "#rrggbbaa".
std::optional<Color> parse_color(std::string_view text);

enum FontStyle : uint8_t { font_bold = 1, font_italic = 2, font_underline = 4 };

struct Style {
    Color foreground{0, 0, 0, 255};
    Color background{255, 255, 255, 255};
    uint8_t font_style = 0;
    bool operator==(const Style&) const = default;
};

struct StyleModifier {
    std::optional<Color> foreground, background;
    std::optional<uint8_t> font_style;
};

struct ThemeItem {
    ScopeSelectors scope;
    StyleModifier style;
};

struct Theme {
    std::string name;
    StyleModifier defaults;
    std::vector<ThemeItem> items;

    // Reads a property list (XML or binary) holding a `settings` list.
    static std::expected<Theme, std::string> from_plist(std::string_view bytes);

    // Each attribute from the best-scoring item that sets it; on equal scores
    // the earlier item.
    Style style_for(const ScopeStack& stack) const;
};

}  // namespace hl
