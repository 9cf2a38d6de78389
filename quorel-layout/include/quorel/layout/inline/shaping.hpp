#pragma once
// Text shaping: a byte range of a paragraph cut into runs of one bidi level
// and one script, each shaped into a `ShapedRun` with font fallback along
// the families of its style, sub- and superscript glyphs, tracking, word
// spacing and the glyphs' elasticity.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/styles.hpp"
#include "quorel/layout/dir.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/layout/inline/inline_item.hpp"
#include "quorel/layout/inline/shaped_run.hpp"
#include "quorel/text/font/font.hpp"
#include "quorel/text/font/shaping_request.hpp"
#include "quorel/text/lang.hpp"
#include "quorel/utils/rc.hpp"

struct hb_shape_plan_t;

namespace quorel::layout {

// One run of a shaped range and the bytes it covers.
struct ShapedRange {
    TextRange range;
    ShapedRun run;
};

// Shapes `range` of the paragraph `text` (whose bytes each have a bidi level
// in `levels`) and appends its runs in logical order. An empty range gives
// one empty run.
void shape_runs(std::vector<ShapedRange>& out, PassContext& context, std::string_view text,
                std::span<const uint8_t> levels, TextRange range, StyleChain styles);

// Shapes one run: `text` starts at byte `base` of the paragraph text. The
// language and region choose the punctuation style of the run.
ShapedRun shape_run(PassContext& context, std::size_t base, std::string_view text,
                    StyleChain styles, Direction direction, Lang lang,
                    std::optional<Region> region);

// The script the shaper finds for `text` when the styles name none: that of
// its first character of a script other than Common, Inherited and Unknown;
// 0 when there is none.
uint32_t guessed_script(std::string_view text);

// `shape_run` with the script `script_of_text` (from `guessed_script`; 0 to
// guess) where the styles name none: a piece of a longer text shaped with
// the plan of that text.
ShapedRun shape_run_as(PassContext& context, std::size_t base, std::string_view text,
                       StyleChain styles, Direction direction, Lang lang,
                       std::optional<Region> region, uint32_t script_of_text);

// The shaper's plan for a face, direction, script and language and a list
// of features. Plans do not depend on the text, so one plan serves every
// segment with the same five inputs for the whole process.
class ShapePlan {
  public:
    ShapePlan(hb_shape_plan_t* plan, hb_face_t* face) noexcept;
    ~ShapePlan();
    ShapePlan(const ShapePlan&) = delete;
    ShapePlan& operator=(const ShapePlan&) = delete;
    hb_shape_plan_t* get() const noexcept { return plan_; }
    // The face it was made for (kept alive by the plan).
    hb_face_t* face() const noexcept { return face_; }

  private:
    hb_shape_plan_t* plan_;
    hb_face_t* face_;
};

// Memoised on the font (its data and index), the direction, the 32-bit
// script tag, the language (none or its text) and the features. Math layout
// asks with the script tag "Math", left to right.
Rc<ShapePlan> cached_shape_plan(const Font& font, Direction direction, uint32_t script,
                                std::optional<std::string_view> language,
                                std::span<const ShapingFeature> features);

// The run's extent from its baseline by the text edges of its styles:
// (up to the top, down to the bottom). A run without glyphs measures the
// first of its families that loads.
std::pair<AbsoluteLength, AbsoluteLength> measure_shaped_run(const ShapedRun& run,
                                                             PassContext& engine);

// The frame of a run on a line: one text item per stretch of glyphs sharing
// font, vertical offset and size, the line's justification (`ratio` of the
// glyphs' stretch or shrink, `extra` per justifiable glyph) folded into the
// advances, each item followed by its decorations; then the link area and
// hiding of the styles. Glyphs outside the kept window stay in the items
// with no advance.
Frame build_text_frame(const ShapedRun& run, PassContext& engine, const TextSpanTable& spans,
                       double ratio, AbsoluteLength extra);

// How many times the shaper has run in this process (for tests that check
// that reusable glyphs are reused).
uint64_t shaper_call_count();

}  // namespace quorel::layout
