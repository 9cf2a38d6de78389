/*
 * Maps a symbol's text to the name of the function it stands for when called, or to an error
 * message that quotes the text.
 */
#include "quorel/symbols/symbol_function.hpp"

#include <array>
#include <utility>

namespace quorel {

std::expected<std::string_view, SharedString> symbol_function_name(const Symbol& symbol) {
    // Keys match whole strings, so the left-right arrow needs a second row for its form with
    // U+FE0E appended. Several texts may share a name: U+22C5 and U+0307 both give "dot".
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 23> table{{
        {"\u2308", "ceil"},
        {"\u230A", "floor"},
        {"\u2013", "dash"},
        {"\u22C5", "dot"},
        {"\u0307", "dot"},
        {"\u00A8", "dot-double"},
        {"\u20DB", "dot-triple"},
        {"\u20DC", "dot-quad"},
        {"\u223C", "tilde"},
        {"\u00B4", "acute"},
        {"\u02DD", "acute-double"},
        {"\u02D8", "breve"},
        {"\u02C7", "caron"},
        {"^", "hat"},
        {"`", "grave"},
        {"\u00AF", "macron"},
        {"\u25CB", "circle"},
        {"\u2192", "arrow"},
        {"\u2190", "arrow-l"},
        {"\u2194", "arrow-l-r"},
        {"\u2194\uFE0E", "arrow-l-r"},
        {"\u21C0", "harpoon"},
        {"\u21BC", "harpoon-lt"},
    }};
    std::string_view text = symbol_text(symbol);
    for (const auto& [key, name] : table) {
        if (key == text) return name;
    }
    return std::unexpected(SharedString("symbol " + std::string(text) + " is not callable"));
}

}  // namespace quorel
