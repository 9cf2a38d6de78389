#pragma once
// A paragraph laid out again at the place of an earlier layout (the pass
// after a footnote's number changed, whose width moves only the lines up to
// the number's) takes the earlier lines after the first of its own breaks
// that falls where the earlier layout had one, when everything those lines
// are made of is what it was. Only for paragraphs whose lines stand alone:
// there a line is fixed by where it starts, the dash of the line before
// and what follows, so from such a break on first fit chooses the lines it
// chose before, and they commit to the same frames at the same width.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/dimensions.hpp"
#include "quorel/layout/inline/collect.hpp"
#include "quorel/layout/inline/paragraph_settings.hpp"
#include "quorel/layout/inline/prepare.hpp"
#include "quorel/layout/regions.hpp"
#include "quorel/query/locator.hpp"
#include "quorel/utils/hash128.hpp"

namespace quorel::layout {

class LineReuse {
  public:
    // Whether layouts are kept and taken at all: in a one-shot process,
    // with reuse on.
    static bool wanted();

    // What is compared of the collected paragraph, taken before its
    // segments go to preparation; none outside a one-shot process, without
    // a place, or when reuse is off. The caller has checked that the lines
    // stand alone.
    static std::optional<LineReuse> begin(const ParagraphSettings& settings,
                                          const CollectedParagraph& collected,
                                          const StyleChain& styles, Dimensions region, bool expand,
                                          const Locator& locator);

    // The lines chosen in `line_width` and committed, with those taken
    // from the earlier layout wherever they are what a fresh layout gives;
    // the layout is kept at the place for the next one.
    DiagResult<Fragment> lay_out(PassContext& engine, const PreparedParagraph& prepared,
                                 AbsoluteLength line_width, Dimensions region, bool expand,
                                 const Locator& locator);

    // A segment as a later layout compares it, kept for every paragraph of
    // more than one line, so small: the digest of its text, chain or item
    // and span entries (half of it, which only spares a later layout the
    // breaking of lines it cannot take), and that digest with the break
    // opportunities inside the segment, once they are known.
    struct Segment {
        uint32_t start = 0;
        uint32_t length = 0;
        uint64_t made_of = 0;
        Hash128 with_breaks;
    };

  private:
    Hash128 key_;
    Hash128 fingerprint_;
    std::size_t text_size_ = 0;
    std::vector<Segment> segments_;
    std::vector<Hash128> made_of_;  // whole, for `with_breaks`
    // The first segment after the last one whose lines cannot be taken (a
    // frame laid out in collection, a share of the remaining width).
    std::size_t reusable_from_ = 0;
};

}  // namespace quorel::layout
