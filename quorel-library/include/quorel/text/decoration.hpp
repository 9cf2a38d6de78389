#pragma once
// One decoration of a text run: a line under, over or through the text, or
// a highlight behind it, as the decoration elements hand it to text layout.
#include <optional>
#include <string>
#include <variant>

#include "quorel/layout/abs.hpp"
#include "quorel/layout/rel.hpp"
#include "quorel/layout/sides.hpp"
#include "quorel/text/text_values.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/shared_vector.hpp"
#include "quorel/visualize/paint.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel {

// Unset stroke parts take the text's fill and the font's line metrics; an
// unset offset takes the font's.
struct UnderlineDecoration {
    Stroke stroke;
    std::optional<AbsoluteLength> offset;
    bool evade = true;
    bool background = false;
};
struct StrikethroughDecoration {
    Stroke stroke;
    std::optional<AbsoluteLength> offset;
    bool background = false;
};
struct OverlineDecoration {
    Stroke stroke;
    std::optional<AbsoluteLength> offset;
    bool evade = true;
    bool background = false;
};
struct HighlightDecoration {
    std::optional<Paint> fill;
    Sides<std::optional<FixedStroke>> stroke;
    TopEdge top_edge{TopEdgeMetric::Ascender};
    BottomEdge bottom_edge{BottomEdgeMetric::Descender};
    Corners<Relative> radius;
};

using DecorationLine = std::variant<UnderlineDecoration, StrikethroughDecoration,
                                    OverlineDecoration, HighlightDecoration>;

struct Decoration {
    DecorationLine line;
    AbsoluteLength extent;
};

// The decorations of all enclosing decoration elements, the outermost first.
struct DecorationList {
    SharedVector<Decoration> items;
};

// The outer level's decorations first.
template <>
struct StyleFold<DecorationList> {
    static DecorationList fold(DecorationList inner, DecorationList outer);
};

bool decorations_equal(const Decoration& a, const Decoration& b);
void hash(Hasher128& hasher, const Decoration& decoration);
void hash(Hasher128& hasher, const DecorationList& list);
// Decoration { line: Underline { … }, extent: 0pt }
void debug_decoration(std::string& out, const Decoration& decoration);

}  // namespace quorel
