#pragma once
// Resolving a grid into its cell grid: every cell placed at its column and
// row with its spans, the holes filled, each cell's settings worked out for
// its position, the lines, headers and footer gathered; and keeping the
// result in the element, where layout reads it.
#include <cstdint>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/layout/grid/cellgrid.hpp"

namespace quorel {

struct PassContext;
struct StyleChain;

// Which columns or rows a header cell names.
enum class HeaderCellScope : uint8_t { Both, Column, Row };

// The part of the grid a cell belongs to. Table cells keep it for tagging;
// grid cells ignore it. `None` is for the filler cells of holes.
struct CellRole {
    enum class Kind : uint8_t { None, Header, Footer, Body };
    Kind kind = Kind::None;
    uint32_t level = 1;  // of a header
    HeaderCellScope scope = HeaderCellScope::Column;

    static CellRole header(uint32_t level) {
        return {Kind::Header, level, HeaderCellScope::Column};
    }
    static CellRole footer() { return {Kind::Footer}; }
    static CellRole body() { return {Kind::Body}; }
};

// A document may ask for any position or number of rows; a grid holds at
// most this many slots (columns × rows).
inline constexpr std::size_t kMaxCellGridSlots = std::size_t{1} << 20;

// The grid's cell grid under `styles`, or the first error (with a "grid"
// trace entry where it lies outside the grid's own source).
DiagResult<CellGrid> grid_to_cellgrid(const Content& grid, PassContext& engine,
                                      const StyleChain& styles);

// Resolves the grid afresh and stores the shared result in its `grid`
// field (the element is made unique first). On failure the element is left
// as it was.
DiagResult<void> cellgrid_for_grid(Content& grid, PassContext& engine, const StyleChain& styles);
const SynthesizeCapability& grid_synthesis();

// An empty cell that spans one column and one row and sets nothing else.
Content default_grid_cell();

// The cell grid a grid element keeps once prepared; null before.
const CellGrid* grid_kept_cellgrid(const Content& grid);

}  // namespace quorel
