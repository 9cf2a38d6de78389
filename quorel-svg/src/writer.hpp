#pragma once
// The writer of one SVG page: its XML text, the state passed down the frame
// walk, and the seven tables of shared definitions.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "quorel/diag/sink.hpp"
#include "quorel/layout/dimensions.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/layout/transform.hpp"
#include "quorel/text/text_run.hpp"
#include "quorel/utils/hash128.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/shared_string.hpp"
#include "quorel/utils/shortest_number.hpp"
#include "quorel/visualize/color.hpp"
#include "quorel/visualize/gradient.hpp"
#include "quorel/visualize/shape.hpp"
#include "quorel/visualize/tiling.hpp"

namespace quorel {
struct DocumentPage;  // layout/laid_out_document.hpp
}  // namespace quorel

namespace quorel::svg {

// Numbers are written by `quorel::format_number` (the shortest fixed form).
// Exactly `decimals` decimals.
std::string format_fixed(double value, int decimals);
// A length in points.
inline std::string format_pt(AbsoluteLength length) {
    return format_number(length.to_pt());
}
// "matrix(sx ky kx sy tx ty)", the translation in points.
std::string matrix_text(const Transform& transform);

// One element per line, four spaces per level, attributes in double quotes
// on the start tag's line.
class XmlWriter {
  public:
    void start_element(std::string_view name);
    // Only while the innermost start tag is open.
    void write_attribute(std::string_view name, std::string_view value);
    void end_element();
    // Ends every open element and the last line.
    std::string finish();

  private:
    enum class State : uint8_t { empty, after_element, in_start_tag };
    std::string out_;
    std::vector<std::string> open_;
    State state_ = State::empty;
};

// What the frame walk passes down: from the frame's coordinates to those of
// the nearest element with a transform of its own, and the size of the
// nearest hard container (what paints relative to the parent cover).
struct SvgWriteState {
    Transform transform = Transform::identity();
    Dimensions size;
};

struct DedupId {
    char32_t prefix = 0;
    Hash128 key;
    uint64_t position = 0;

    // The prefix, then the key in upper-case hexadecimal without leading zeros.
    std::string text() const;
    std::string url() const { return "url(#" + text() + ")"; }
    std::string href() const { return "#" + text(); }
};
void hash(Hasher128& hasher, const DedupId& id);

// Definitions of one kind, stored once per key in the order of their first use.
template <class Entry>
class DedupTable {
  public:
    explicit DedupTable(char32_t prefix) : prefix_(prefix) {}

    // The builder runs only for a new key.
    template <class Build>
    DedupId insert(const Hash128& key, Build&& build) {
        if (auto found = index_.find(key); found != index_.end()) return found->second;
        DedupId id{prefix_, key, uint64_t(entries_.size())};
        Entry entry = std::forward<Build>(build)();
        entries_.emplace_back(id, std::move(entry));
        index_.emplace(key, id);
        return id;
    }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    const std::vector<std::pair<DedupId, Entry>>& entries() const { return entries_; }

  private:
    std::vector<std::pair<DedupId, Entry>> entries_;
    std::unordered_map<Hash128, DedupId> index_;
    char32_t prefix_;
};

// A glyph's outline as path data, or a picture placed by a transform whose
// translation is in raw units; width and height are in the picture's own
// units.
struct GlyphPath {
    SharedString path;
};
struct GlyphImage {
    SharedString url;
    double width = 0;
    double height = 0;
    Transform transform;
};
using GlyphDefinition = std::variant<GlyphPath, GlyphImage>;

// A gradient in the unit square, with the aspect ratio of the box it paints.
struct GradientEntry {
    Gradient gradient;
    double ratio = 0;
};
// A gradient or tiling placed by a paint transform.
struct GradientReference {
    Transform transform;
    DedupId gradient;
    GradientKind kind = GradientKind::linear;
};
struct TilingReference {
    Transform transform;
    double ratio_x = 0;
    double ratio_y = 0;
    DedupId tiling;
};
// One wedge of a conic gradient.
struct Subgradient {
    double center_x = 0;
    double center_y = 0;
    double start_angle = 0;
    double end_angle = 0;
    Color start_color;
    Color end_color;
};

struct SvgPageWriter {
    XmlWriter xml;
    // What the page leaves out, each once per item.
    DiagnosticSink warnings;
    DedupTable<GlyphDefinition> glyphs{U'g'};
    DedupTable<SharedString> clip_paths{U'c'};
    DedupTable<GradientReference> gradient_refs{U'g'};
    DedupTable<TilingReference> tiling_refs{U'p'};
    DedupTable<GradientEntry> gradients{U'f'};
    DedupTable<Tiling> tilings{U't'};
    DedupTable<Subgradient> subgradients{U's'};
};

// The 128-bit hash of the values `feed` writes (keys of the tables and of
// the memoised conversions).
template <class Feed>
Hash128 key_hash(Feed&& feed) {
    Hasher128 hasher;
    feed(hasher);
    return hasher.finish128();
}

// --- The page (svg.cpp) ------------------------------------------------------

void write_svg_root(SvgPageWriter& writer, AbsoluteLength width, AbsoluteLength height);
void write_page_frame(SvgPageWriter& writer, const SvgWriteState& state, const DocumentPage& page);
void write_frame(SvgPageWriter& writer, const SvgWriteState& state, const Frame& frame);
// Writes the definitions and returns the document.
std::string finish_svg_defs(SvgPageWriter& writer);

// --- Shapes and paints (shape.cpp) --------------------------------------------

void write_shape(SvgPageWriter& writer, const SvgWriteState& state, const Shape& shape);
void write_fill(SvgPageWriter& writer, const Paint& paint, FillRuleMode rule, AbsoluteLength width,
                AbsoluteLength height, const Transform& paint_transform);
void write_stroke(SvgPageWriter& writer, const FixedStroke& stroke, AbsoluteLength width,
                  AbsoluteLength height, const Transform& paint_transform);
Transform shape_paint_transform(const SvgWriteState& state, const Paint& paint, const Shape& shape);
Transform text_paint_transform(const SvgWriteState& state, const Paint& paint);
DedupId gradient_reference(SvgPageWriter& writer, const Gradient& gradient, AbsoluteLength width,
                           AbsoluteLength height, const Transform& transform);
DedupId tiling_reference(SvgPageWriter& writer, const Tiling& tiling, AbsoluteLength width,
                         AbsoluteLength height, const Transform& transform);
std::string svg_color_text(const Color& color);

// Relative path data. Points are in points (as 32-bit floats) and are
// multiplied by the scale; the current point is kept in raw units.
class SvgPathBuilder {
  public:
    // Starts with "M x y" at the origin (in points).
    static SvgPathBuilder at(double x, double y, double scale = 1.0);
    // Starts with no move at all.
    static SvgPathBuilder empty();

    void move_to(float x, float y);
    void line_to(float x, float y);
    void quad_to(float x1, float y1, float x, float y);
    void curve_to(float x1, float y1, float x2, float y2, float x, float y);
    void arc(float rx, float ry, float rotation, unsigned large_arc, unsigned sweep, float x,
             float y);
    void close();

    const std::string& text() const { return path_; }
    std::string take() { return std::move(path_); }

  private:
    struct Target {
        float x, y, dx, dy;
    };
    Target target(float x, float y) const;
    void set_current(float x, float y);
    void relative(float x, float y);

    std::string path_;
    double start_x_ = 0, start_y_ = 0;  // raw units
    double current_x_ = 0, current_y_ = 0;
    double scale_ = 1.0;
};

// "M ox oy" and the curve's segments.
std::string curve_to_path(Point origin, const Curve& curve);
// Memoised by the geometry.
SharedString geometry_to_path(const ShapeGeometry& geometry);

// --- Definitions of paints (paint.cpp) ----------------------------------------

void write_gradient_defs(SvgPageWriter& writer);
void write_gradient_ref_defs(SvgPageWriter& writer);
void write_subgradient_defs(SvgPageWriter& writer);
void write_tiling_defs(SvgPageWriter& writer);
void write_tiling_ref_defs(SvgPageWriter& writer);

// --- Text (text.cpp) ------------------------------------------------------------

void write_text(SvgPageWriter& writer, const SvgWriteState& state, const TextRun& run);

}  // namespace quorel::svg
