#pragma once
// The document information that top-level `set document(..)` rules give the
// whole document; it travels with the laid-out pages to the exporters.
#include <optional>
#include <vector>

#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/datetime.hpp"
#include "quorel/utils/shared_string.hpp"

namespace quorel {

struct DocumentMetadata {
    // The plain text of the title.
    std::optional<SharedString> title;
    std::vector<SharedString> author;
    std::optional<SharedString> description;
    std::vector<SharedString> keywords;
    // Automatic, none, or a date, time or date with time.
    Smart<std::optional<Datetime>> date;
};

}  // namespace quorel
