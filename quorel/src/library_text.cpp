// The text section of the global scope: text, its decorations and the case functions.

#include "library_sections.hpp"

#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/text_constructors.hpp"
#include "quorel/text/case.hpp"
#include "quorel/text/deco.hpp"
#include "quorel/text/raw/raw.hpp"
#include "quorel/text/shift.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel::library_sections {

// Binds the text elements and then three plain functions into the scope, in the order written.
// Elements go through define_element, which takes the document's name for them from the string
// given here.
void define_text(Scope& scope) {
    define_element<TextElem>(scope, "text");
    define_element<LinebreakElem>(scope, "linebreak");
    define_element<SmartQuoteElem>(scope, "smartquote");
    define_element<SubElem>(scope, "sub");
    define_element<SuperElem>(scope, "super");
    define_element<UnderlineElem>(scope, "underline");
    define_element<OverlineElem>(scope, "overline");
    define_element<StrikeElem>(scope, "strike");
    define_element<HighlightElem>(scope, "highlight");
    define_element<SmallcapsElem>(scope, "smallcaps");
    define_element<RawElem>(scope, "raw");
    // From here on the entries are functions, not elements: each is registered from its own
    // record, with no name at the call.
    scope_define_native_func(scope, lower_record());
    scope_define_native_func(scope, upper_record());
    scope_define_native_func(scope, lorem_record());
}

}  // namespace quorel::library_sections
