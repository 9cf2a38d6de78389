#pragma once
// The shaped text of one text item of a paragraph: its glyphs in visual
// order, with their metrics, clusters, break safety and elasticity, and the
// operations that line breaking and line building use on them: widths, safe
// cut points, reshaping a sub-range and hyphen runs.
//
// Byte offsets and ranges always address the whole paragraph text; glyph
// metrics are in em of the glyph's own size.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/styles.hpp"
#include "quorel/layout/abs.hpp"
#include "quorel/layout/dir.hpp"
#include "quorel/text/font/face_variant.hpp"
#include "quorel/text/font/font.hpp"
#include "quorel/text/lang.hpp"
#include "quorel/utils/rc.hpp"

namespace quorel::layout {

// The bytes [start, end) of the paragraph text.
struct TextRange {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t length() const { return end - start; }
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// How far each side of a glyph may stretch or shrink under justification,
// in em of the glyph's size.
struct GlyphElasticity {
    double stretch_left = 0;
    double stretch_right = 0;
    double shrink_left = 0;
    double shrink_right = 0;
};

// The fonts some glyphs are drawn with, each at an address that stays put:
// a glyph points at its font instead of holding a count on it, since a run
// has very many glyphs and few fonts. Copies share the fonts. Whatever keeps
// glyphs keeps the fonts they point at with them (a glyph list its own).
class GlyphFonts {
  public:
    // The font this holds for `font`'s face, held first when it is new.
    const Font& hold(const Font& font);
    // Holds every font `other` holds as well.
    void hold_all(const GlyphFonts& other);

  private:
    // Most glyph lists have one font: it is kept without a list.
    Rc<Font> first_;
    std::vector<Rc<Font>> more_;
};

struct RunGlyph {
    // The font must outlive the glyph: one held by the fonts of the list the
    // glyph goes into (or one that outlives that list).
    explicit RunGlyph(const Font& font) : font(&font) {}

    const Font* font;
    uint16_t glyph_id = 0;  // 0 is notdef
    double advance = 0;
    double offset_x = 0;
    double offset_y = 0;  // upwards
    // What the glyph is drawn at: the run's text size, but for synthesized
    // sub- and superscripts.
    AbsoluteLength size;
    GlyphElasticity elasticity;
    // The glyph's cluster; every glyph of a cluster has the same range.
    TextRange text_range;
    char32_t ch = 0;  // the first character of the cluster
    // Cutting just before this glyph and shaping both sides apart would give
    // the same glyphs.
    bool safe_break_before = true;
    bool justifiable = false;
    uint8_t script = 0;  // the Unicode Script of `ch` (an ICU script code)
    // Nothing the shaper did reaches across the start of this glyph's
    // cluster, so that a change of the text on one side leaves the glyphs of
    // the other side as they are. Only known for shaped glyphs.
    bool safe_to_concat_before = false;
};

// A run's glyph list: one shared glyph vector, the part of it that belongs
// to this run (all of it for a shaped run, a slice for a run cut from
// another one) and the kept window within that part. Only kept glyphs are
// measured and searched; frame building gives the others no width. Copies
// share the vector; writing copies it first when it is shared, so a run cut
// from another never sees, nor keeps alive, more than it needs to stay valid.
class GlyphView {
  public:
    GlyphView() = default;
    // A list of its own; `fonts` holds the fonts the glyphs point at.
    static GlyphView owned(std::vector<RunGlyph> glyphs, GlyphFonts fonts);

    // The glyphs of this run, kept or not. Inline: line breaking asks for
    // them for every candidate line.
    std::span<const RunGlyph> list() const {
        if (!glyphs_) return {};
        return std::span<const RunGlyph>(glyphs_->glyphs.data() + list_start_,
                                         list_end_ - list_start_);
    }
    // The fonts the glyphs point at; they live as long as the list.
    const GlyphFonts& fonts() const;
    // The kept window.
    std::span<const RunGlyph> kept() const {
        return list().subspan(keep_start_, keep_end_ - keep_start_);
    }
    std::size_t kept_start() const { return keep_start_; }
    std::size_t kept_end() const { return keep_end_; }
    // Narrows the window to [start, end) of the list (bounds-checked).
    void keep(std::size_t start, std::size_t end);
    // A view of the kept glyphs [start, end) that shares this list.
    GlyphView borrow(std::size_t start, std::size_t end) const;
    // Whether another view shares the glyph vector.
    bool is_shared() const;
    // The writable kept window; the list is copied first when it is shared
    // (the window stays where it was).
    std::span<RunGlyph> to_mut();

  private:
    struct Store {
        std::vector<RunGlyph> glyphs;
        GlyphFonts fonts;
    };
    Rc<Store> glyphs_;
    std::size_t list_start_ = 0, list_end_ = 0;  // into the vector
    std::size_t keep_start_ = 0, keep_end_ = 0;  // into the list
};

struct ShapedRun {
    GlyphView glyphs;  // left to right on the page
    // The run's text, a slice of the paragraph text (which outlives the run),
    // starting at byte `base` of it.
    std::string_view text;
    std::size_t base = 0;
    StyleChain styles;
    Lang lang;
    std::optional<Region> region;
    FaceVariant variant;
    Direction direction = Direction::LTR;

    TextRange range() const { return {base, base + text.size()}; }
};

// A run over other glyphs and text, with `model`'s styles, language, region,
// variant and direction.
ShapedRun shaped_run_like(const ShapedRun& model, GlyphView glyphs, std::string_view text,
                          std::size_t base);

// Sums over the kept glyphs: advance × size, (stretch left + right) × size
// and (shrink left + right) × size. Products and totals that are not finite
// count as zero.
AbsoluteLength run_width(const ShapedRun& run);
AbsoluteLength run_stretchability(const ShapedRun& run);
AbsoluteLength run_shrinkability(const ShapedRun& run);

// The kept-glyph index where the run may be cut at byte `offset` (a
// character boundary within the run), or none when no cut there keeps the
// glyphs of both sides.
std::optional<std::size_t> safe_glyph_boundary(const ShapedRun& run, std::size_t offset);
// The kept glyphs [first, second) that make up `range` exactly, when both
// ends are safe cuts.
std::optional<std::pair<std::size_t, std::size_t>> safe_glyph_slice(const ShapedRun& run,
                                                                    TextRange range);

// Pieces of runs shaped anew next to cuts that are not safe, kept while the
// lines of one paragraph are broken: the piece shaped for one line end
// serves every candidate line that ends there. The runs it is asked about
// must outlive it.
class ReshapeCache {
  public:
    // The glyphs `shape_run_as` gives for [start, end) of the run's text.
    const ShapedRun& piece(PassContext& context, const ShapedRun& run, std::size_t start,
                           std::size_t end, uint32_t script);
    // Whether pieces of the run may join its own glyphs at all (worked out
    // once per run).
    bool spliceable(const ShapedRun& run);

  private:
    struct Piece {
        const ShapedRun* run;
        std::size_t start, end;
        uint32_t script;
        ShapedRun shaped;
    };
    std::vector<std::unique_ptr<Piece>> pieces_;
    std::vector<std::pair<const ShapedRun*, bool>> runs_;
};

// What a range of a run shaped anew consists of when it need not all be
// shaped: the glyphs of a piece shaped for its start, the run's own kept
// glyphs [from, to), then those of a piece shaped for its end.
struct RunSplice {
    std::span<const RunGlyph> head;
    std::size_t from = 0, to = 0;
    std::span<const RunGlyph> tail;
    // The fonts of the pieces' glyphs, when there are pieces.
    const GlyphFonts* head_fonts = nullptr;
    const GlyphFonts* tail_fonts = nullptr;
};

// The splice for `range` of the run when some end of it is not a safe cut
// and the shaper's flags show that shaping only a piece next to that end
// gives what shaping the whole range would: the piece is shaped alone
// (through the cache), and both the run's glyphs and the piece must be free
// to concatenate where they meet. None when that does not hold; the range
// must then be shaped whole.
std::optional<RunSplice> splice_range(const ShapedRun& run, PassContext& context, TextRange range,
                                      ReshapeCache& cache);

// The run for `range` (within the run): the same glyphs when both ends are
// safe cuts (shared, no shaping), else shaped anew (with a cache, only as
// much of it as `splice_range` allows).
ShapedRun reshape_range(const ShapedRun& run, PassContext& context, TextRange range,
                        ReshapeCache* cache = nullptr);

// A run of one hyphen glyph at byte `pos`, from the first family of the base
// run's styles (or the fallback face when `fallback`) that has one; none
// when no face has it. A soft one stands for U+00AD (two bytes) and still
// draws "-".
std::optional<ShapedRun> hyphen_run(PassContext& context, bool fallback, const ShapedRun& base,
                                    std::size_t pos, bool soft);

// The writable kept window of the run's glyphs, copied first when shared.
std::span<RunGlyph> glyph_view_to_mut(ShapedRun& run);

}  // namespace quorel::layout
