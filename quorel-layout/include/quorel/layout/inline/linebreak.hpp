#pragma once
// Where the lines of a paragraph may end, and the choice of line ends:
// first fit, and the optimized search that minimises the cost of the whole
// paragraph.
//
// Opportunities are handed out one by one as the text is walked; first fit
// builds no list of them, the optimized search keeps one for its two passes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/functional/function_ref.h"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/layout/abs.hpp"
#include "quorel/layout/inline/line.hpp"
#include "quorel/layout/inline/prepare.hpp"
#include "quorel/text/lang.hpp"

namespace quorel::layout {

// Calls `callback(offset, kind)` for every place a line may or must end, in
// increasing order; the last call is (text length, Mandatory), and an empty
// text gets exactly (0, Mandatory).
void for_each_break_opportunity(const PreparedParagraph& paragraph,
                                absl::FunctionRef<void(std::size_t, BreakKind)> callback);

// How much of a line that ends at an opportunity of `kind` is laid out and
// how much is shaped; `line_text` is the text from `start` to the
// opportunity.
LineTrim trim_before_break(BreakKind kind, std::size_t start, std::string_view line_text);

// The extra opportunities inside a link text, as offsets from its start.
void link_break_opportunities(std::string_view link, absl::FunctionRef<void(std::size_t)> report);

// The byte offsets inside `word` (lower-cased first) after which the
// patterns of the two-letter language allow a break; empty when the
// language has no patterns.
std::vector<std::size_t> hyphenation_points(std::string_view lang, std::string_view word);
// The same points, remembered per thread for words met before; the list
// stays valid until the next call on the same thread.
std::span<const std::size_t> cached_hyphenation_points(std::string_view lang,
                                                       std::string_view word);
// Whether patterns exist for the two-letter language.
bool has_hyphenation_patterns(std::string_view lang);

// --- Choosing the line ends --------------------------------------------------------

std::vector<ParagraphLine> break_lines(PassContext& engine, const PreparedParagraph& paragraph,
                                       AbsoluteLength width);
std::vector<ParagraphLine> linebreak_simple(PassContext& engine, const PreparedParagraph& paragraph,
                                            AbsoluteLength width);

struct BreakOpportunity {
    std::size_t offset = 0;
    BreakKind kind;
};

// First fit that hands every opportunity to `opportunities` (all of them,
// to the text's end) and asks `stop_after(end, line)` once each line is
// taken; once it answers true no further line is chosen, and the lines
// returned end there.
std::vector<ParagraphLine> linebreak_simple(
    PassContext& engine, const PreparedParagraph& paragraph, AbsoluteLength width,
    std::vector<BreakOpportunity>& opportunities,
    absl::FunctionRef<bool(std::size_t, const ParagraphLine&)> stop_after);
std::vector<ParagraphLine> linebreak_optimized(PassContext& engine,
                                               const PreparedParagraph& paragraph,
                                               AbsoluteLength width);

struct CostParameters {
    double overfull_limit = 0;
    double approximate_overfull_limit = 0;
    AbsoluteLength approximate_hyphen_width;
    double hyphenation_cost = 135;
    double runt_cost = 100;
};

CostParameters cost_parameters(const ParagraphSettings& settings);

// How far the line's elasticity must be used to fill the width: 0 fits as
// it is, 1 uses all stretch, −1 all shrink; beyond the stretch each
// justifiable glyph takes half font sizes more. Clamped to −2 … 10.
double adjustment_ratio(const ParagraphSettings& settings, AbsoluteLength available,
                        AbsoluteLength line_width, AbsoluteLength stretch, AbsoluteLength shrink,
                        std::size_t justifiables);

// The cost of one line: (base + penalties)².
double line_cost(const CostParameters& parameters, double limit, double ratio, BreakKind kind,
                 bool justify, bool single_segment, bool consecutive_dash);

// The ratio and cost of a built line.
std::pair<double, double> exact_line_cost(const ParagraphSettings& settings,
                                          const CostParameters& parameters,
                                          AbsoluteLength available, const ParagraphLine& line,
                                          BreakKind kind, bool single_segment, bool previous_dash);

// The cost of the layout that the search on estimated metrics finds,
// measured on built lines; infinite when one of them is overfull.
double linebreak_optimized_approximate(PassContext& engine, const PreparedParagraph& paragraph,
                                       AbsoluteLength width, const CostParameters& parameters);
std::vector<ParagraphLine> linebreak_optimized_bounded(PassContext& engine,
                                                       const PreparedParagraph& paragraph,
                                                       AbsoluteLength width,
                                                       const CostParameters& parameters,
                                                       double bound);

}  // namespace quorel::layout
