#include "csl/driver.hpp"

#include "engine.hpp"

namespace csl {

void Driver::citation(CitationRequest request) {
    requests_.push_back(std::move(request));
}

Rendered Driver::finish(const BibliographyRequest& request) {
    return detail::run_engine(requests_, request);
}

}  // namespace csl
