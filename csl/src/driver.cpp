#include "csl/driver.hpp"

namespace csl {

void Driver::citation(CitationRequest request) { requests_.push_back(std::move(request)); }

Rendered Driver::finish(const BibliographyRequest& request) {
    Rendered out;
    out.citations.resize(requests_.size());
    if (request.style && request.style->has_bibliography()) out.bibliography.emplace();
    return out;
}

}  // namespace csl
