// Fuzz target for the CSL style reader: the input is the style. A style read
// cites a small fixed library (one entry of each common kind) and lists it.
// Any bytes give a style or an error that says why, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "citation_common.hpp"
#include "csl/readers.hpp"
#include "csl/style.hpp"

namespace {

constexpr std::string_view kLibrary = R"(
@article{a, author = {Jane Doe and Rob Roe and Al Poe}, title = {On Things}, journal = {J},
  year = 1999, volume = 3, number = 2, pages = {1--9}, doi = {10.1/x}}
@book{b, author = {Jane Doe}, editor = {Ed Itor}, title = {A Book}, publisher = {P},
  address = {City}, year = 2001, edition = 2}
@incollection{c, author = {{Some Committee}}, title = {Part}, booktitle = {Whole}, year = 2001}
@online{d, title = {A Page}, url = {https://example.org}, urldate = {2020-02-29}, date = {2019/2020}}
)";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const csl::Library library = *csl::read_biblatex(kLibrary);
    auto style = csl::parse_style(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!style) {
        if (style.error().empty()) __builtin_trap();
        return 0;
    }
    fuzz::cite_all(library, *style);
    return 0;
}
