#pragma once
// Font sizes an SVG asks for, bounded before librsvg sees the document: its
// text layout keeps sizes as 32-bit fixed point and aborts the process past
// about two million pixels. The scan follows `font-size` (and the `font`
// shorthand) through attributes, `style` attributes and style sheets.
#include <span>
#include <string_view>
#include <vector>

#include "quorel/loading/xml.hpp"

namespace quorel {

// The largest font size, in pixels, an SVG may reach anywhere.
inline constexpr double kMaxSvgFontSize = 100'000;

class SvgFontSizes {
  public:
    void enter(const XmlName& name, std::span<const XmlAttribute> attributes);
    void leave();
    // Text directly inside the current element (a style sheet inside `style`).
    void text(std::string_view text);
    bool too_large() const;

  private:
    struct Open {
        double size;
        bool style_sheet;
    };
    void apply(std::string_view property, std::string_view value, double& size) const;
    void declarations(std::string_view css, double& size) const;

    std::vector<Open> open_;
    // What style sheets ask for: the largest absolute size and the largest
    // factor over the inherited size. Either may apply to any element.
    double sheet_absolute_ = 0;
    double sheet_factor_ = 1;
    double largest_ = 0;
    std::size_t deepest_ = 0;
};

}  // namespace quorel
