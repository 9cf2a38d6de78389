#include "csl/readers.hpp"

namespace csl {

std::expected<Library, std::vector<BiblatexError>> read_biblatex(std::string_view) {
    return Library{};
}

}  // namespace csl
