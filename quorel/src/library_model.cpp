// The model section of the global scope: the document structure elements.

#include "library_sections.hpp"

#include "quorel/foundations/content_elements.hpp"
#include "quorel/layout/grid/table_elems.hpp"
#include "quorel/model/bibliography.hpp"
#include "quorel/model/cite.hpp"
#include "quorel/model/document_element.hpp"
#include "quorel/model/figure.hpp"
#include "quorel/model/footnote_elements.hpp"
#include "quorel/model/heading.hpp"
#include "quorel/model/link.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/model/numbering.hpp"
#include "quorel/model/outline.hpp"
#include "quorel/model/quote.hpp"
#include "quorel/model/reference.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/model/title_element.hpp"

namespace quorel::library_sections {

// Binds the document structure elements into the scope, from the document itself down to the
// table, and ends with the one entry that is not an element. Each element line pairs a class with
// the name documents write, and the calls add to the scope in the order written here.
void define_model(Scope& scope) {
    define_element<DocumentElem>(scope, "document");
    define_element<ParElem>(scope, "par");
    define_element<ParbreakElem>(scope, "parbreak");
    define_element<StrongElem>(scope, "strong");
    define_element<EmphElem>(scope, "emph");
    define_element<ListElem>(scope, "list");
    define_element<EnumElem>(scope, "enum");
    define_element<TermsElem>(scope, "terms");
    define_element<LinkElem>(scope, "link");
    define_element<TitleElem>(scope, "title");
    define_element<HeadingElem>(scope, "heading");
    define_element<FigureElem>(scope, "figure");
    define_element<QuoteElem>(scope, "quote");
    define_element<FootnoteElem>(scope, "footnote");
    define_element<OutlineElem>(scope, "outline");
    define_element<RefElem>(scope, "ref");
    define_element<CiteElem>(scope, "cite");
    define_element<BibliographyElem>(scope, "bibliography");
    // The header of the table element lies under layout/grid, but its name belongs to this
    // section; the grid itself is bound by define_layout.
    define_element<TableElem>(scope, "table");
    // A plain function rather than an element, so it is registered from its record and has no name
    // argument here.
    scope_define_native_func(scope, numbering_record());
}

}  // namespace quorel::library_sections
