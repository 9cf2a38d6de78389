#pragma once
// The CSL engine behind the driver.

#include "csl/driver.hpp"

namespace csl::detail {

Rendered run_engine(const std::vector<CitationRequest>& requests,
                    const BibliographyRequest& request);

}  // namespace csl::detail
