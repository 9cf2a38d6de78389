#pragma once
// The clean-up of the final runs of a citation or a bibliography entry.

#include <vector>

#include "csl/output.hpp"

namespace csl::detail {

class Terms;

// Superscript characters become superscript runs of their base letters, so
// that they print in any font ("1ᵉʳ" as "1" and a raised "er").
void raise_superscript_characters(std::vector<Element>& elements);

// Doubled punctuation where runs meet prints once, and punctuation after a
// closing quote moves inside it where the locale's terms ask for it.
void tidy_punctuation(std::vector<Element>& elements, const Terms& terms);

}  // namespace csl::detail
