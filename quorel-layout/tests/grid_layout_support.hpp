/*
 * Plain numbers and blocks become size specs and grid entries, which a test lists in a GridSpec.
 * make_grid assembles that into a shared CellGrid, and run_grid hands the grid to a fresh layouter
 * state and runs it to a fragment or diagnostics. heights_of then reduces the fragment to numbers
 * a test can compare. Nothing is kept between runs, so one spec can be laid out in several regions
 * by passing copies.
 */
#pragma once
// What the grid layouter's tests share: track sizes, cells of fixed-size
// blocks, a grid assembled from a spec, one region, and a run of the layouter.
#include <optional>
#include <utility>
#include <vector>

#include "flow_support.hpp"
#include "quorel/layout/grid/grid_layout.hpp"

namespace quorel::layout::test {

inline SizeSpec fr(double n) {
    return SizeSpec::fr(Fraction::from(n));
}

inline SizeSpec abs_pt(double v) {
    return SizeSpec::rel(Relative::from_length(Length::pt(v)));
}

inline const SizeSpec kAuto = SizeSpec::automatic();

inline GridEntry cell(Content body, std::size_t colspan = 1) {
    Cell c = cell_from_body(std::move(body));
    c.colspan = colspan;
    return GridEntry{std::move(c)};
}

inline GridEntry block(double w, double h, std::size_t colspan = 1) {
    return cell(sized_block(w, h), colspan);
}

// parent is the index in entries of the cell that covers this position: in {block(100, 5, 2),
// merged(0)} the second slot belongs to entry 0.
inline GridEntry merged(std::size_t parent) {
    return GridEntry{GridMerged{parent}};
}

// Tests fill this by position in braces, so reordering the fields would change what their lists
// mean.
struct GridSpec {
    std::vector<SizeSpec> cols;
    std::vector<SizeSpec> rows = {};
    std::vector<GridEntry> entries = {};
    std::vector<SizeSpec> row_gutter = {};
    std::vector<Repeatable<Header>> headers = {};
    std::optional<Repeatable<Footer>> footer = std::nullopt;
};

inline Rc<CellGrid> make_grid(GridSpec spec) {
    CellGridParts parts;
    parts.columns = spec.cols;
    parts.rows = spec.rows;
    parts.row_gutter = spec.row_gutter;
    parts.headers = std::move(spec.headers);
    parts.footer = spec.footer;
    parts.entries = std::move(spec.entries);
    return Rc<CellGrid>::make(assemble_cellgrid(std::move(parts)));
}

// full equals the region's own height, so a 50% row in a 600pt region asks for 300pt.
inline LayoutRegions one_region(double w, double h, Axes<bool> expand = {false, false}) {
    LayoutRegions r;
    r.size = {pt(w), pt(h)};
    r.full = r.size.height;
    r.expand = expand;
    return r;
}

inline DiagResult<Fragment> run_grid(PassContext& engine, GridSpec spec, LayoutRegions regions,
                                     StyleChain styles = {}, NodeSpan span = {}) {
    return grid_layouter_run(
        grid_layouter_new(make_grid(std::move(spec)), regions, styles, Locator{}, span), engine);
}

inline std::vector<double> heights_of(const Fragment& fragment) {
    std::vector<double> out;
    for (std::size_t i = 0; i < fragment.size(); ++i) out.push_back(fragment[i].height().to_pt());
    return out;
}

}  // namespace quorel::layout::test
