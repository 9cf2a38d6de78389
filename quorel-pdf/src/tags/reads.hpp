#pragma once
// The element fields the tagger decides structure from. Realization writes
// every style-chain value into a tagged element before its start marker, so
// a read is the element's own value, else the field's default.
#include <cstdint>
#include <optional>
#include <string>

#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/layout/grid/cell_sides.hpp"
#include "quorel/layout/sides.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel::pdf::tags {

// Each false for another element kind.
bool raw_block(const Content& raw);
bool quote_block(const Content& quote);
bool equation_block(const Content& equation);
bool place_float(const Content& place);
// Of `table.cell` and `grid.cell`.
bool cell_is_repeated(const Content& cell);

// Each none for another element kind.
std::optional<std::string> equation_alt(const Content& equation);
std::optional<std::string> image_alt(const Content& image);
std::optional<std::string> figure_alt(const Content& figure);
std::optional<std::string> link_alt(const Content& link_marker);
std::optional<std::string> table_summary(const Content& table);

// The stroke of an underline, overline or strike: its own, else auto.
Smart<Stroke> decoration_stroke(const Content& decoration);

// Whether a `context` element occurs anywhere inside, through content
// fields and arrays (nested ones too) but not dictionaries.
bool contains_context(const Content& content);

struct Rgb8 {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb8&, const Rgb8&) = default;
};
// A solid colour in 8-bit sRGB, alpha dropped; none for gradients and tilings.
std::optional<Rgb8> paint_rgb8(const Paint& paint);

// A cell's four sides with unset stroke parts from the default stroke.
Sides<std::optional<FixedStroke>> cell_border_strokes(
    const Sides<std::optional<SharedAbsStroke>>& sides);
// The solid colour of each side's stroke; none without a stroke or for a
// gradient or tiling.
Sides<std::optional<Rgb8>> cell_border_colors(const Sides<std::optional<FixedStroke>>& sides);

}  // namespace quorel::pdf::tags
