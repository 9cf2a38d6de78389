#pragma once
// What the bibliography and style fuzz targets share: citing a library's
// entries with a style, as a document does, and checking that the output
// covers every citation.
#include <algorithm>
#include <cstddef>

#include "csl/driver.hpp"
#include "csl/entry.hpp"
#include "csl/style.hpp"

namespace fuzz {

// Cites the first entries one by one (the first with a locator, the second
// as prose, the third twice), then formats the bibliography.
inline void cite_all(const csl::Library& library, const csl::Style& style) {
    constexpr std::size_t kCited = 8;
    csl::Driver driver;
    std::size_t requests = 0;
    const std::size_t count = std::min(library.entries.size(), kCited);
    for (std::size_t i = 0; i < count; ++i) {
        csl::CitationRequest request;
        request.style = &style;
        request.locale = "en-US";
        csl::CitationItem item;
        item.entry = &library.entries[i];
        if (i == 0) item.locator = csl::Locator{csl::Locator::Kind::Term, "page", "12-14"};
        if (i == 1) item.purpose = csl::Purpose::Prose;
        request.items.push_back(item);
        if (i == 2) request.items.push_back(item);
        driver.citation(std::move(request));
        ++requests;
    }
    csl::BibliographyRequest bibliography;
    bibliography.style = &style;
    bibliography.locale = "de-DE";
    csl::Rendered rendered = driver.finish(bibliography);
    if (rendered.citations.size() != requests) __builtin_trap();
}

}  // namespace fuzz
