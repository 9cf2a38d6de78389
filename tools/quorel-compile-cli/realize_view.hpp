#pragma once
// The `--realize` and `--cellgrid` listings: the file evaluated and realized
// as the pages of a document, printed pair by pair or grid by grid.
#include <string>

namespace quorel {
class StandardLibrary;
}  // namespace quorel

namespace quorel_cli {

// Prints each realized pair, or with `cellgrids` the cell grids of the
// realized grids, then the warnings; 1 after an error.
int realize_file(const std::string& text, const quorel::StandardLibrary& library, bool cellgrids);

}  // namespace quorel_cli
