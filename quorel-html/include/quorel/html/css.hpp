#pragma once
// CSS declarations of one element, written in order into one text, and the
// CSS forms of colours, lengths, relative lengths and percentages that the
// HTML rules and attribute values write.
#include <string>
#include <string_view>

#include "quorel/layout/length.hpp"
#include "quorel/layout/rel.hpp"
#include "quorel/visualize/color.hpp"

namespace quorel::html {

// "name: value; name: value", nothing after the last declaration. Names and
// values are not checked, and a repeated name is written again.
class CssProperties {
  public:
    CssProperties& push(std::string_view name, std::string_view keyword);
    CssProperties& push_value(std::string_view name, const Color& color);
    CssProperties& push_value(std::string_view name, const Length& length);
    CssProperties& push_value(std::string_view name, const Relative& relative);

    bool is_empty() const noexcept { return text_.empty(); }
    const std::string& text() const noexcept { return text_; }

  private:
    void begin(std::string_view name);
    std::string text_;
};

// The shortest fixed-point text that reads back as the value: 12, 0.5,
// 0.0001, -0, and 1e21 with all its zeros.
void css_number_text(std::string& out, double value);
// Times 100, to two decimal digits, then "%".
void css_percent_text(std::string& out, float value);
// Hexadecimal when every component is a whole byte, else the space's CSS
// function; linear RGB keeps its own.
void css_color_text(std::string& out, const Color& color);
void css_length_text(std::string& out, const Length& length);
void css_relative_text(std::string& out, const Relative& relative);

}  // namespace quorel::html
