/*
 * Reads a colour theme from a property list and works out the style for a stack of scopes. Loading
 * turns each settings entry into either the defaults or an item that pairs scope selectors with
 * the changes it makes. Lookup starts from the defaults and lets the best matching items override
 * them, one property at a time. Loading is strict about colours and font styles: one invalid value
 * rejects the whole theme with a message.
 */
#include "hl/theme.hpp"

#include <plist/plist.h>

#include <memory>

namespace hl {
namespace {

// Gives -1 for anything but a hexadecimal digit, which parse_color uses as its validity test.
int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A plist_t is a plain void pointer, so a unique_ptr needs this deleter to release the tree.
struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};

// Gives nothing for a missing node and for one of another type alike, so callers treat a value
// that is not a string as absent unless they check further.
std::optional<std::string> string_of(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    char* value = nullptr;
    // The library allocates this string for the caller, so it is copied and then freed here.
    plist_get_string_val(node, &value);
    if (!value) return std::nullopt;
    std::string out(value);
    free(value);
    return out;
}

// Fills in just the properties the dictionary names. The others stay empty, which lets style_for
// take them from a different item.
std::expected<StyleModifier, std::string> read_modifier(plist_t dict) {
    StyleModifier mod;
    if (auto fg = string_of(plist_dict_get_item(dict, "foreground"))) {
        mod.foreground = parse_color(*fg);
        if (!mod.foreground) return std::unexpected("invalid color " + *fg);
    }
    if (auto bg = string_of(plist_dict_get_item(dict, "background"))) {
        mod.background = parse_color(*bg);
        if (!mod.background) return std::unexpected("invalid color " + *bg);
    }
    if (auto fs = string_of(plist_dict_get_item(dict, "fontStyle"))) {
        // An empty fontStyle still ends with the style set to 0, which overrides bold or italic
        // from elsewhere. A missing key leaves it unset and overrides nothing.
        uint8_t bits = 0;
        size_t i = 0;
        while (i < fs->size()) {
            while (i < fs->size() && (*fs)[i] == ' ') ++i;
            size_t start = i;
            while (i < fs->size() && (*fs)[i] != ' ') ++i;
            // Trailing spaces give an empty word, which is ignored. Words add up, so "bold italic"
            // sets both bits, while regular, normal and strikethrough are accepted without setting
            // one.
            std::string word = fs->substr(start, i - start);
            if (word == "bold")
                bits |= font_bold;
            else if (word == "italic")
                bits |= font_italic;
            else if (word == "underline")
                bits |= font_underline;
            else if (!word.empty() && word != "regular" && word != "normal" &&
                     word != "strikethrough")
                return std::unexpected("invalid font style " + word);
        }
        mod.font_style = bits;
    }
    return mod;
}

}  // namespace

// Takes #rgb, #rrggbb and #rrggbbaa; other lengths give no colour. Without an alpha part the
// colour is opaque, 255.
std::optional<Color> parse_color(std::string_view text) {
    if (text.empty() || text[0] != '#') return std::nullopt;
    text.remove_prefix(1);
    // All digits are checked before use, so the arithmetic below never meets the -1 of hex().
    for (char c : text)
        if (hex(c) < 0) return std::nullopt;
    auto pair = [&](size_t i) { return uint8_t(hex(text[i]) * 16 + hex(text[i + 1])); };
    // Multiplying by 17 doubles the digit, so f becomes ff. #fa0 gives 255, 170 and 0.
    if (text.size() == 3)
        return Color{uint8_t(hex(text[0]) * 17), uint8_t(hex(text[1]) * 17),
                     uint8_t(hex(text[2]) * 17), 255};
    if (text.size() == 6) return Color{pair(0), pair(2), pair(4), 255};
    if (text.size() == 8) return Color{pair(0), pair(2), pair(4), pair(6)};
    return std::nullopt;
}

std::expected<Theme, std::string> Theme::from_plist(std::string_view bytes) {
    // The library takes a 32-bit length, and a larger size would be cut short by the cast below.
    if (bytes.size() > UINT32_MAX) return std::unexpected(std::string("the theme is too large"));
    plist_t raw = nullptr;
    plist_from_memory(bytes.data(), uint32_t(bytes.size()), &raw);
    if (!raw) return std::unexpected(std::string("the file is not a property list"));
    // Owns the whole tree from here on, so the early returns release it. The nodes fetched below
    // belong to the tree and are not freed on their own.
    std::unique_ptr<void, PlistFree> root(raw);
    if (plist_get_node_type(raw) != PLIST_DICT)
        return std::unexpected(std::string("the theme is not a dictionary"));
    Theme theme;
    if (auto name = string_of(plist_dict_get_item(raw, "name"))) theme.name = *name;
    plist_t settings = plist_dict_get_item(raw, "settings");
    if (!settings || plist_get_node_type(settings) != PLIST_ARRAY)
        return std::unexpected(std::string("missing settings list"));
    bool have_defaults = false;
    for (uint32_t i = 0; i < plist_array_get_size(settings); ++i) {
        plist_t entry = plist_array_get_item(settings, i);
        if (plist_get_node_type(entry) != PLIST_DICT)
            return std::unexpected(std::string("a settings entry is not a dictionary"));
        plist_t inner = plist_dict_get_item(entry, "settings");
        if (!inner || plist_get_node_type(inner) != PLIST_DICT)
            return std::unexpected(std::string("a settings entry has no settings dictionary"));
        auto mod = read_modifier(inner);
        if (!mod) return std::unexpected(mod.error());
        plist_t scope = plist_dict_get_item(entry, "scope");
        if (!scope) {
            // The first entry without a scope holds the defaults.
            if (!have_defaults) theme.defaults = *mod;
            // Later entries without a scope are dropped, though they must still be well formed.
            have_defaults = true;
            continue;
        }
        auto text = string_of(scope);
        if (!text) return std::unexpected(std::string("a scope is not a string"));
        theme.items.push_back(ThemeItem{ScopeSelectors::parse(*text), *mod});
    }
    return theme;
}

// Foreground, background and font style are decided separately. If the best match sets just the
// font style, the foreground can still come from a weaker match or from the defaults.
Style Theme::style_for(const ScopeStack& stack) const {
    Style style;
    if (defaults.foreground) style.foreground = *defaults.foreground;
    if (defaults.background) style.background = *defaults.background;
    if (defaults.font_style) style.font_style = *defaults.font_style;
    // The score of the item that currently supplies each property. While nothing has matched, any
    // match is accepted.
    MatchScore fg, bg, fs;
    for (const ThemeItem& item : items) {
        MatchScore s = item.scope.score(stack);
        if (!s.matched) continue;
        // The comparison is strict, so of two items with equal scores the earlier one in the theme
        // keeps the property.
        if (item.style.foreground && (!fg.matched || fg < s))
            fg = s, style.foreground = *item.style.foreground;
        if (item.style.background && (!bg.matched || bg < s))
            bg = s, style.background = *item.style.background;
        if (item.style.font_style && (!fs.matched || fs < s))
            fs = s, style.font_style = *item.style.font_style;
    }
    return style;
}

}  // namespace hl
