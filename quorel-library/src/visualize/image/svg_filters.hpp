#pragma once
// Filter primitives whose cost librsvg pays once for every pixel it draws
// them over: counted while an SVG is read, and left out (made to pass their
// input through, turbulence to compute no octave) when the image is drawn
// too large for them. Kernels librsvg cannot take are left out as the SVG
// is read, before it sees them.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorel/loading/xml.hpp"
#include "quorel/visualize/image/svg.hpp"

namespace quorel {

inline constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";

// Adds what an element's start tag costs.
void add_svg_filter_costs(const XmlName& name, std::span<const XmlAttribute> attributes,
                          SvgFilterCosts& costs);

// The text with its own primitives of `kinds` left out, and its
// convolutions whose kernel librsvg cannot take (not those of the SVG images
// it embeds); nothing when it cannot be read.
std::optional<std::string> svg_text_without_filters(std::string_view text,
                                                    const SvgFiltersLeftOut& kinds);

// A range of a text and what replaces it.
struct SvgEdit {
    size_t from, to;
    std::string with;
};
// The text with the edits made; they may come in any order, but must not
// overlap.
std::string svg_apply_edits(std::string_view text, std::vector<SvgEdit> edits);

// Where the value of `attribute` stands in the start tag at `tag`.
std::optional<std::pair<size_t, size_t>> svg_attribute_value_in(std::string_view text, size_t tag,
                                                                size_t length,
                                                                std::string_view attribute);

}  // namespace quorel
