#pragma once
// What the document says about itself: filled while the whole document is
// realized, from its top-level `document` set rules and its first top-level
// `text` set rule that names a language or region, then carried unchanged by
// the laid-out document to the exporters.
#include <optional>
#include <vector>

#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/datetime.hpp"
#include "quorel/text/lang.hpp"
#include "quorel/utils/shared_string.hpp"

namespace quorel {

struct Styles;

struct DocumentMetadata {
    std::optional<SharedString> title;  // as plain text
    std::vector<SharedString> author;
    std::optional<SharedString> description;  // as plain text
    std::vector<SharedString> keywords;
    Smart<std::optional<Datetime>> date;  // automatic, none or a date
    Smart<Locale> locale;                 // fixed by the first rule that sets one
};

// Takes the locale from a top-level style list of `text` properties, read as
// a chain of its own, unless an earlier list fixed it: its `lang` (else "en")
// and its `region` (else none). A list setting neither changes nothing.
void document_metadata_populate_locale(DocumentMetadata& metadata, const Styles& list);

}  // namespace quorel
