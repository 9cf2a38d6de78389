/*
 * Collects citation requests in call order and hands them to the engine together, since numbering
 * and disambiguation depend on the whole document.
 */
#include "csl/driver.hpp"

#include "engine.hpp"

namespace csl {

void Driver::citation(CitationRequest request) {
    requests_.push_back(std::move(request));
}

std::vector<std::string> bound_warnings(const BoundsReached& reached) {
    std::vector<std::string> out;
    if (reached.macro_depth)
        out.emplace_back(
            "the CSL style's macros call one another more than 16 deep: what they would render "
            "deeper is left out");
    if (reached.steps)
        out.emplace_back(
            "a citation or bibliography entry took more than 200,000 CSL rendering steps: the "
            "rest of it is left out");
    return out;
}

// The requests stay stored, so a second call renders them again together with those added since.
Rendered Driver::finish(const BibliographyRequest& request) {
    return detail::run_engine(requests_, request);
}

}  // namespace csl
