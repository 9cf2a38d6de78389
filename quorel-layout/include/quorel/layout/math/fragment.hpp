#pragma once
// Math fragments: what every math element lays out into before the run
// layout spaces them and turns them into frames. A glyph fragment still
// knows its font's math metrics (so that it can be kerned, stretched,
// centred on the axis or given attachments); a frame fragment carries the
// metrics its producer chose; the rest are markers.
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/abs.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/layout/math/finite.hpp"
#include "quorel/layout/shapes/decoration.hpp"
#include "quorel/math/style.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/text/font/math_table.hpp"
#include "quorel/text/text_run.hpp"
#include "quorel/utils/math_class.hpp"

namespace quorel::layout {

using MathSizeStyle = MathSize;

// Where the attachments of a fragment go: always scripts, limits only at
// display size, or always limits.
enum class LimitsMode : uint8_t { Never = 0, DisplayOnly = 1, Always = 2 };

// The link destination and hiding a fragment's frame gets.
using LinkAndHide = FrameModifierSet;

struct MathGlyphFragment {
    explicit MathGlyphFragment(TextRun run) : run(std::move(run)) {}

    // From the top; absent means at the bottom.
    std::optional<AbsoluteLength> baseline;
    LinkAndHide link_and_hide;
    AbsoluteLength width;
    AbsoluteLength height;
    AbsoluteLength accent_attach_top;
    AbsoluteLength accent_attach_bottom;
    // One glyph, or the parts of an assembly.
    TextRun run;
    // The glyph as first shaped: every stretch starts again from it.
    PlacedGlyph base_glyph;
    GlyphShift base_shift;
    syntax::NodeSpan base_span;
    AbsoluteLength italics_correction;
    // Of the drawn glyph from the text baseline setting.
    AbsoluteLength shift;
    // Keeps the glyph drawn where it was when its baseline moves to the axis.
    AbsoluteLength axis_offset;
    bool extended_shape = false;
    LimitsMode limits = LimitsMode::Never;
    // False for a glyph of `mid`, true once its `lr` has stretched it.
    std::optional<bool> mid_stretch;
    MathSizeStyle math_size = MathSizeStyle::Text;
    MathClass math_class = MathClass::Normal;
};

struct MathFrameFragment {
    explicit MathFrameFragment(Frame frame) : frame(std::move(frame)) {}

    Frame frame;
    AbsoluteLength font_size;
    // Of the base the frame stands for, when it wraps one.
    AbsoluteLength base_ascent;
    AbsoluteLength base_descent;
    AbsoluteLength italics_correction;
    AbsoluteLength accent_attach_top;
    AbsoluteLength accent_attach_bottom;
    // Asks for word spacing beside it (for classes normal and alphabetic).
    bool word_spaced = false;
    bool text_like = false;
    // Ignored by class spacing and by the delimiter search of `lr`.
    bool transparent = false;
    LimitsMode limits = LimitsMode::Never;
    MathSizeStyle math_size = MathSizeStyle::Text;
    MathClass math_class = MathClass::Normal;
};

// Horizontal spacing; weak spacing may merge with its weak neighbours or
// be dropped by the run layout.
struct MathSpacing {
    AbsoluteLength amount;
    bool weak = false;
};
struct MathSpace {
    AbsoluteLength width;
};
struct MathLinebreak {};
struct MathAlignmentPoint {};

class MathFragment {
  public:
    // In this order: Glyph, Frame, Spacing, Space, Linebreak,
    // AlignmentPoint, Tag.
    using Repr = std::variant<MathGlyphFragment, MathFrameFragment, MathSpacing, MathSpace,
                              MathLinebreak, MathAlignmentPoint, Tag>;
    enum class Kind : uint8_t { glyph, frame, spacing, space, linebreak, alignment_point, tag };

    MathFragment(MathGlyphFragment glyph) : repr_(std::move(glyph)) {}  // NOLINT
    MathFragment(MathFrameFragment frame) : repr_(std::move(frame)) {}  // NOLINT
    MathFragment(MathSpacing spacing) : repr_(spacing) {}               // NOLINT
    MathFragment(MathSpace space) : repr_(space) {}                     // NOLINT
    MathFragment(MathLinebreak br) : repr_(br) {}                       // NOLINT
    MathFragment(MathAlignmentPoint point) : repr_(point) {}            // NOLINT
    MathFragment(Tag tag) : repr_(std::move(tag)) {}                    // NOLINT

    Kind kind() const noexcept { return static_cast<Kind>(repr_.index()); }
    const Repr& repr() const noexcept { return repr_; }
    Repr& repr_mut() noexcept { return repr_; }
    MathGlyphFragment* glyph() noexcept { return std::get_if<MathGlyphFragment>(&repr_); }
    const MathGlyphFragment* glyph() const noexcept {
        return std::get_if<MathGlyphFragment>(&repr_);
    }
    MathFrameFragment* frame() noexcept { return std::get_if<MathFrameFragment>(&repr_); }
    const MathFrameFragment* frame() const noexcept {
        return std::get_if<MathFrameFragment>(&repr_);
    }

    AbsoluteLength width() const noexcept;
    AbsoluteLength height() const noexcept;
    // The baseline (the height without one); 0 for markers.
    AbsoluteLength ascent() const noexcept;
    AbsoluteLength descent() const noexcept;
    MathClass math_class() const noexcept;
    // Glyphs and frames take it; markers keep theirs.
    void set_math_class(MathClass math_class) noexcept;
    // None for everything but glyphs and frames.
    std::optional<MathSizeStyle> math_size() const noexcept;
    // None for everything but glyphs and frames: callers then use the scaled
    // text size of their styles.
    std::optional<AbsoluteLength> font_size() const noexcept;
    AbsoluteLength italics_correction() const noexcept;
    // Top, then bottom.
    std::pair<AbsoluteLength, AbsoluteLength> accent_attach() const noexcept;
    LimitsMode limits() const noexcept;
    bool is_spaced() const noexcept;
    // None for the fragments a run's "all text-like" question skips.
    std::optional<bool> is_text_like() const noexcept;
    bool is_transparent() const noexcept;

  private:
    Repr repr_;
};

// Recomputes the metrics of a glyph fragment from the first glyph of its
// run: the italics correction (added to the advance unless the glyph is an
// extended shape), the accent attachments, ascent and descent from the
// glyph's outline. Missing math data degrades to zero corrections and
// centred attachments; nothing non-finite survives.
void glyph_fragment_update_metrics(MathGlyphFragment& glyph);

// Moves the baseline so that the glyph is centred on the math axis,
// keeping the drawn glyph in place.
void center_on_axis(MathGlyphFragment& glyph);

// The font's kern at a corner of a glyph fragment at `height`; 0 for any
// other fragment or without kern data.
AbsoluteLength math_fragment_kern_at_height(const MathFragment& fragment, Corner corner,
                                            AbsoluteLength height);
AbsoluteLength glyph_fragment_kern_at_height(const MathGlyphFragment& glyph, Corner corner,
                                             AbsoluteLength height);

// The frame that stands for the fragment.
Frame math_fragment_into_frame(MathFragment fragment);

// Integral signs take scripts, other large operators limits at display
// size, relations always limits.
LimitsMode limits_for_char(char32_t c);

// A frame fragment of a laid-out frame, with the link and hiding of the
// styles applied and the class, math size and font size they give.
MathFrameFragment frame_fragment_new(const StyleChain& styles, Frame frame);

}  // namespace quorel::layout
